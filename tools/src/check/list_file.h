// The checksum list that --check and --audit read: standard input for "-", else the named file,
// opened and named in messages as md5sum -c does.
#ifndef MD5DIGEST_TOOLS_LIST_FILE_H
#define MD5DIGEST_TOOLS_LIST_FILE_H

#include <cstdio>
#include <memory>
#include <string>

#include "text/output.h"

namespace md5tool {

class ListFile {
 public:
  // Opens list ("-": standard input, noted as read). If it cannot be opened, says why on out
  // ("NAME: reason") and Stream() is nullptr.
  ListFile(const std::string& list, Output& out);

  // What to read; nullptr if the list could not be opened.
  std::FILE* Stream() const noexcept { return stream_; }
  bool StandardInput() const noexcept { return standard_input_; }
  // The list's name as messages show it: 'standard input', or the name quoted.
  const std::string& Shown() const noexcept { return shown_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
  };
  bool standard_input_;
  std::string shown_;
  std::unique_ptr<std::FILE, Closer> file_;  // when not standard input
  std::FILE* stream_ = nullptr;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LIST_FILE_H
