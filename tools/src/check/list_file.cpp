/*
 * Resolves a list operand to a stream: stdin is only borrowed, while an opened file is closed with
 * the object.
 */
#include "check/list_file.h"

#include <cerrno>
#include <system_error>

#include "base/paths.h"
#include "text/names.h"
#include "text/standard_streams.h"

namespace md5tool {

ListFile::ListFile(const std::string& list, Output& out)
    : standard_input_(list == "-"), shown_(standard_input_ ? "'standard input'" : Quote(list)) {
  if (standard_input_) {
    NoteStandardInputRead();
    stream_ = stdin;
    return;
  }
  // Cleared so that an open that fails without setting errno reports EIO, not a stale code.
  errno = 0;
  file_.reset(OpenForReading(list));
  if (!file_) {
    out.Error(shown_ + ": " + std::generic_category().message(errno ? errno : EIO));
    return;
  }
  stream_ = file_.get();
}

}  // namespace md5tool
