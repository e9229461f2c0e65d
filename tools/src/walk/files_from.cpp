#include "walk/files_from.h"

#include <cerrno>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/paths.h"
#include "text/names.h"

namespace md5tool {

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// The list's name as GNU du and wc give it in "cannot open ... for reading": quoted even when
// plain.
std::string QuotedAlways(std::string_view name) {
  std::string quoted = Quote(name);
  if (quoted.starts_with('\'') || quoted.starts_with('"')) return quoted;
  return '\'' + quoted + '\'';
}

}  // namespace

NameList::NameList(std::string list, bool zero) : list_(std::move(list)), zero_(zero) {}

NameList::~NameList() {
  if (file_) std::fclose(file_);
}

std::optional<NameList::Item> NameList::Next() {
  if (ended_) return std::nullopt;
  const bool standard_input = list_ == "-";
  if (!reader_) {
    if (!standard_input) {
      errno = 0;
      file_ = OpenForReading(list_);
      if (!file_) {
        ended_ = true;
        return Item{{},
                    "cannot open " + QuotedAlways(list_) +
                        " for reading: " + std::generic_category().message(errno ? errno : EIO)};
      }
    }
    // Lists written on Windows (dir /b, Notepad, PowerShell) end their lines with CR LF and
    // may start with a byte order mark: no Windows name ends with CR, and the mark is no part
    // of the first name.
    reader_ = std::make_unique<LineReader>(
        standard_input ? stdin : file_, zero_ ? '\0' : '\n',
        kWindows && !zero_ ? LineReader::ByteOrderMark::Skip : LineReader::ByteOrderMark::Keep);
  }
  std::string_view line;
  if (!reader_->Next(line)) {
    ended_ = true;
    if (reader_->Error() == 0) return std::nullopt;
    return Item{
        {}, Quote(list_) + ": read error: " + std::generic_category().message(reader_->Error())};
  }
  if (kWindows && !zero_ && line.ends_with('\r')) line.remove_suffix(1);
  ++number_;
  bool dropped = reader_->Dropped();
  std::string name;
  try {
    if (!dropped) name.assign(line);
  } catch (const std::bad_alloc&) {
    dropped = true;  // a name too long to copy: that entry fails, the others go on
  }
  if (dropped) {
    reader_->Trim();
    return Item{{}, Quote(list_) + ":" + std::to_string(number_) + ": memory exhausted"};
  }
  if (line.empty()) {
    return Item{{},
                Quote(list_) + ":" + std::to_string(number_) + ": invalid zero-length file name"};
  }
  // GNU du's and wc's words, which give no line number here.
  if (standard_input && line == "-") {
    return Item{{}, "when reading file names from stdin, no file name of '-' allowed"};
  }
  reader_->Trim();  // the name holds what it needs of a long line
  return Item{std::move(name), {}};
}

}  // namespace md5tool
