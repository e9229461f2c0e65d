// The names --files-from and --files0-from read from a list: taken one at a time as they
// arrive, never held together, so that `find / -print0 | md5digest --files0-from=-` starts at
// once and its memory does not grow with the number of names.
#ifndef MD5DIGEST_TOOLS_FILES_FROM_H
#define MD5DIGEST_TOOLS_FILES_FROM_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/line_reader.h"

namespace md5tool {

class NameList {
 public:
  // list names the file ("-": standard input); zero: names end with NUL, not newline. Names
  // are taken literally (no escapes), except that on Windows a line's CR before its newline
  // and a UTF-8 byte order mark before the first line are dropped.
  NameList(std::string list, bool zero);
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  ~NameList();

  struct Item {
    std::string name;     // the name, when message is empty
    std::string message;  // otherwise what is wrong with this entry, or with the list
  };

  // The next name, or a message for an entry that names no file (a zero-length name, or "-"
  // in a list read from standard input, as GNU du and wc have it; a name too long for the
  // memory left) or for a list that cannot be opened or read; nothing at the end.
  std::optional<Item> Next();

  // Whether Next may wait for the list's writer: no whole entry, nor the end, has arrived.
  bool MayWait() const { return !ended_ && (!reader_ || !reader_->LineReady()); }

 private:
  std::string list_;
  bool zero_;
  std::FILE* file_ = nullptr;  // when not standard input
  std::unique_ptr<LineReader> reader_;
  std::uintmax_t number_ = 0;  // of the entry read last
  bool ended_ = false;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_FILES_FROM_H
