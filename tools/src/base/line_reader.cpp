/*
 * Splits a descriptor's bytes into lines inside one growing buffer, where begin_ and end_ bound
 * the unread bytes and scanned_ counts those already searched. Next looks for a delimiter and,
 * finding none, has Fill compact the buffer and read once more before it looks again. The line
 * handed out is a view into that buffer, so Fill and Trim may move or free its bytes. End of input
 * and a failed read both set ended_; only error_ tells them apart.
 */
#include "base/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace md5tool {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

#ifdef _WIN32
LineReader::LineReader(std::FILE* stream, char delimiter, ByteOrderMark mark)
    : fd_(_fileno(stream)), delimiter_(delimiter), mark_pending_(mark == ByteOrderMark::Skip) {}
#else
LineReader::LineReader(std::FILE* stream, char delimiter, ByteOrderMark mark)
    : fd_(fileno(stream)), delimiter_(delimiter), mark_pending_(mark == ByteOrderMark::Skip) {}
#endif

void LineReader::SkipByteOrderMark() {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  // Bytes that arrive one at a time are waited for only while they may still be the mark.
  for (;;) {
    const std::string_view unread(buffer_.data() + begin_, end_ - begin_);
    const std::size_t n = std::min(unread.size(), kMark.size());
    if (unread.substr(0, n) != kMark.substr(0, n)) break;
    if (n == kMark.size()) {
      begin_ += n;
      break;
    }
    // A stream that ends partway through the mark, after EF BB say, keeps those bytes as data.
    if (ended_) break;
    Fill();
  }
  mark_pending_ = false;
}

void LineReader::Buffer::Resize(std::size_t size) {
  char* const grown = static_cast<char*>(std::realloc(data_.get(), std::max<std::size_t>(size, 1)));
  if (!grown) throw std::bad_alloc();
  (void)data_.release();
  // realloc has already disposed of the old block, so data_ had to let go of it without freeing;
  // on failure data_ still owns it.
  data_.reset(grown);
  size_ = size;
}

void LineReader::Compact() {
  const std::size_t unread = end_ - begin_;
  if (unread != 0) std::memmove(buffer_.data(), buffer_.data() + begin_, unread);
  end_ = unread;
  begin_ = 0;
  // Past 1 MiB with under 64 KiB unread, 128 KiB holds the rest and leaves Fill room for a chunk.
  if (buffer_.size() > 16 * kChunk && unread < kChunk) buffer_.Resize(2 * kChunk);
}

void LineReader::Trim() {
  if (buffer_.size() > 16 * kChunk && end_ - begin_ < kChunk) Compact();
}

bool LineReader::DropLine() {
  dropped_ = true;
  // With nothing unread, the Compact in Fill can shrink a large buffer before reading on.
  begin_ = end_ = scanned_ = 0;
  while (!ended_) {
    Fill();
    const std::string_view unread(buffer_.data(), end_);
    const std::size_t delimiter = unread.find(delimiter_);
    if (delimiter != std::string_view::npos) {
      begin_ = delimiter + 1;
      return true;
    }
    begin_ = end_ = 0;  // still the dropped line
  }
  // A dropped last line without a delimiter still counts as a line.
  return error_ == 0;
}

bool LineReader::Next(std::string_view& line) {
  if (mark_pending_) SkipByteOrderMark();
  dropped_ = false;
  for (;;) {
    const std::string_view unread(buffer_.data() + begin_, end_ - begin_);
    // Resuming at scanned_ keeps a long line from being searched again from its start after each
    // read.
    const std::size_t newline = unread.find(delimiter_, scanned_);
    if (newline != std::string_view::npos) {
      line = unread.substr(0, newline);
      begin_ += newline + 1;
      scanned_ = 0;
      return true;
    }
    scanned_ = unread.size();
    if (ended_) {
      // A line cut short by a read error is not a line.
      if (error_ != 0 || unread.empty()) return false;
      line = unread;
      begin_ = end_;
      scanned_ = 0;
      return true;
    }
    try {
      Fill();
    } catch (const std::bad_alloc&) {
      line = {};
      return DropLine();  // with the memory the line took given back
    }
  }
}

bool LineReader::LineReady() const {
  const std::string_view unscanned(buffer_.data() + begin_ + scanned_, end_ - begin_ - scanned_);
  return ended_ || unscanned.find(delimiter_) != std::string_view::npos;
}

void LineReader::Fill() {
  // The unread part moves to the front, with room for a chunk after it; a buffer grown for
  // one huge line is given back.
  Compact();
  // Sizes go 0, 64 KiB, 128 KiB and so on; doubling keeps the number of reallocations small.
  if (buffer_.size() - end_ < kChunk) buffer_.Resize(std::max(2 * buffer_.size(), end_ + kChunk));
  for (;;) {
#ifdef _WIN32
    const int n =
        _read(fd_, buffer_.data() + end_,
              static_cast<unsigned>(std::min<std::size_t>(buffer_.size() - end_, 1 << 30)));
#else
    const ssize_t n = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno ? errno : EIO;
    if (n <= 0) {
      ended_ = true;
    } else {
      end_ += static_cast<std::size_t>(n);
    }
    return;
  }
}

}  // namespace md5tool
