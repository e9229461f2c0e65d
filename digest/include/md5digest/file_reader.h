// md5digest: reading a file in chunks with the platform's own calls (POSIX open and read,
// Windows CreateFileW and ReadFile), no C library stream in between.
#ifndef MD5DIGEST_FILE_READER_H
#define MD5DIGEST_FILE_READER_H

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "md5digest/file_name.h"

namespace md5digest {

// An open file read from start to end. It reads no further than the size the file had when
// opened, then once more to confirm the end: a file that grew meanwhile is read on to its new
// end, and one whose size is not known beforehand (a FIFO, a /proc file) until a read returns
// nothing. So a file that fits one buffer takes two reads.
class FileReader {
 public:
  // Throws Error with the platform's error code (errno), naming the file, if it cannot be
  // opened; Error (InvalidArgument) for a null name or one holding a NUL.
  explicit FileReader(const NativeChar* name);
  explicit FileReader(const std::filesystem::path& name)
      : FileReader(TerminatedName(name.native())) {}
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  ~FileReader();

  // Reads the file's next bytes into buffer and returns their number: all of buffer, or fewer
  // where the reads reach the size the file had when opened (or the file ends); 0 once the end
  // is confirmed, and from then on. Throws Error (errno, naming the file) on a read error.
  std::size_t Read(std::span<std::uint8_t> buffer);
  // Reads on until buffer is full or the end is confirmed; returns the bytes read, fewer than
  // the buffer's size only at the end.
  std::size_t ReadFull(std::span<std::uint8_t> buffer);

  // Reads the bytes at offset into buffer and returns their number: all of buffer, or fewer
  // where the file ends. For parts of one file read side by side; Read may not be used after
  // it. Throws Error (errno, naming the file) on a read error.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer);

  // Whether a read has confirmed the end.
  bool AtEnd() const noexcept { return at_end_; }
  // Whether it is a file on a disk (Windows: FILE_TYPE_DISK; POSIX: a regular file), not a
  // device, pipe, socket or console, whose reads may block for ever or never end. The library
  // reads either kind; callers that take names from strangers may refuse the others.
  bool OnDisk() const noexcept { return on_disk_; }
  // The size the file had when opened, 0 where it has none (a FIFO).
  std::uint64_t OpenedSize() const noexcept { return opened_size_; }
  // The name it was opened by.
  std::filesystem::path Name() const { return name_; }

 private:
  void Close() noexcept;

  std::basic_string<NativeChar> name_;
#ifdef _WIN32
  void* handle_;
#else
  int fd_;
#endif
  std::uint64_t opened_size_ = 0;
  std::uint64_t read_ = 0;
  bool at_end_ = false;
  bool on_disk_ = false;
};

}  // namespace md5digest

#endif  // MD5DIGEST_FILE_READER_H
