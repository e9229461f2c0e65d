// Where the tool writes: results to standard output, messages to standard error, both clear
// of the progress line.
#ifndef MD5DIGEST_TOOLS_OUTPUT_H
#define MD5DIGEST_TOOLS_OUTPUT_H

#include <cstdio>
#include <string>
#include <string_view>

#include "progress.h"

namespace md5tool {

class Output {
 public:
  void Line(std::string_view text) {
    ClearProgress();
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // "md5digest: " + text + "\n" on standard error.
  void Error(std::string_view text) {
    ClearProgress();
    std::fflush(stdout);  // keep results and messages in order where both go to one place
    std::string line = "md5digest: ";
    line.append(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void SetProgress(ProgressLine* progress) { progress_ = progress; }

 private:
  void ClearProgress() {
    if (progress_) progress_->Clear();
  }
  ProgressLine* progress_ = nullptr;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_OUTPUT_H
