// FileReader over the platform's own calls: on POSIX open, fstat, read, close; on Windows
// CreateFileW (wide names), GetFileSizeEx, ReadFile, CloseHandle, with Windows' errors told
// as the C runtime's errno values, as the rest of the library reports them, and carried beside
// them (Error::system_code) for callers that speak Windows' own numbers.
#include "md5digest/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "file_error.h"
#include "md5digest/error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace md5digest {

namespace {

const NativeChar* Checked(const NativeChar* name) {
  if (!name) throw Error(Errc::InvalidArgument, "FileReader: no file name");
  return name;
}

#ifdef _WIN32

// The C runtime's mapping of the errors opening and reading can give.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EINVAL;
  }
}

// Throws the file error for Windows error `error`, told as errno `number`.
[[noreturn]] void ThrowWindowsError(const NativeChar* name, int number, DWORD error) {
  detail::ThrowFileError(name, number,
                         std::error_code(static_cast<int>(error), std::system_category()));
}

#endif

}  // namespace

std::string detail::DisplayName(const NativeChar* name) {
#ifdef _WIN32
  const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, -1, text.data(), n, nullptr, nullptr);
  text.pop_back();  // the NUL, counted in n
  return text;
#else
  return name;
#endif
}

void detail::ThrowFileError(const NativeChar* name, int number, std::error_code system) {
  if (number == 0) number = EIO;  // a failure must never read as success
  throw Error(std::error_code(number, std::generic_category()), DisplayName(name), system);
}

#ifdef _WIN32

FileReader::FileReader(const NativeChar* name) : name_(Checked(name)) {
  // Others may go on writing, renaming or deleting the file, as they may while stdio reads it.
  handle_ = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    int number = ErrnoOf(error);
    // Windows refuses to open a directory with "access denied"; say what POSIX says.
    if (number == EACCES) {
      const DWORD attributes = GetFileAttributesW(name);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        number = EISDIR;
      }
    }
    ThrowWindowsError(name, number, error);
  }
  LARGE_INTEGER size;
  on_disk_ = GetFileType(handle_) == FILE_TYPE_DISK;
  if (on_disk_ && GetFileSizeEx(handle_, &size)) {
    opened_size_ = static_cast<std::uint64_t>(size.QuadPart);
  }
}

void FileReader::Close() noexcept {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

FileReader::FileReader(FileReader&& other) noexcept
    : name_(std::move(other.name_)),
      handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      opened_size_(other.opened_size_),
      read_(other.read_),
      at_end_(other.at_end_),
      on_disk_(other.on_disk_) {}

#else

FileReader::FileReader(const NativeChar* name) : name_(Checked(name)) {
  do fd_ = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) detail::ThrowFileError(name, errno);
  struct stat st;
  on_disk_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (on_disk_) {
    opened_size_ = static_cast<std::uint64_t>(st.st_size);
  }
}

void FileReader::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileReader::FileReader(FileReader&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      opened_size_(other.opened_size_),
      read_(other.read_),
      at_end_(other.at_end_),
      on_disk_(other.on_disk_) {}

#endif

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    Close();
    name_ = std::move(other.name_);
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
    opened_size_ = other.opened_size_;
    read_ = other.read_;
    at_end_ = other.at_end_;
    on_disk_ = other.on_disk_;
  }
  return *this;
}

FileReader::~FileReader() { Close(); }

std::size_t FileReader::Read(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size() && !at_end_) {
    // Past the size the file had when opened, stop after this read: the next call's first
    // read confirms the end (or finds that the file grew).
    const bool reaches_size = read_ < opened_size_;
#ifdef _WIN32
    constexpr std::size_t kMaxRead = std::numeric_limits<DWORD>::max() / 2;
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(buffer.size() - got, kMaxRead));
    if (!ReadFile(handle_, buffer.data() + got, want, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {  // a pipe's writer closed
        ThrowWindowsError(name_.c_str(), error == ERROR_ACCESS_DENIED ? EACCES : EIO, error);
      }
      n = 0;
    }
#else
    constexpr std::size_t kMaxRead = std::numeric_limits<ssize_t>::max() / 2;
    const ssize_t n = ::read(fd_, buffer.data() + got, std::min(buffer.size() - got, kMaxRead));
    if (n < 0) {
      if (errno == EINTR) continue;
      detail::ThrowFileError(name_.c_str(), errno);
    }
#endif
    if (n == 0) {
      at_end_ = true;
      break;
    }
    got += static_cast<std::size_t>(n);
    read_ += static_cast<std::uint64_t>(n);
    if (reaches_size && read_ >= opened_size_) break;
  }
  return got;
}

std::size_t FileReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
#ifdef _WIN32
    constexpr std::size_t kMaxRead = std::numeric_limits<DWORD>::max() / 2;
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(buffer.size() - got, kMaxRead));
    if (!ReadFile(handle_, buffer.data() + got, want, &n, &where)) {
      const DWORD error = GetLastError();
      if (error != ERROR_HANDLE_EOF) {
        ThrowWindowsError(name_.c_str(), error == ERROR_ACCESS_DENIED ? EACCES : EIO, error);
      }
      n = 0;
    }
#else
    constexpr std::size_t kMaxRead = std::numeric_limits<ssize_t>::max() / 2;
    const ssize_t n = ::pread(fd_, buffer.data() + got, std::min(buffer.size() - got, kMaxRead),
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      detail::ThrowFileError(name_.c_str(), errno);
    }
#endif
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t FileReader::ReadFull(std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::size_t n = Read(buffer.subspan(got));
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace md5digest
