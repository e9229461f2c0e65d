// Reads a checksum list line by line as it arrives, holding only the line being read.
#ifndef MD5DIGEST_TOOLS_LINE_READER_H
#define MD5DIGEST_TOOLS_LINE_READER_H

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace md5tool {

class LineReader {
 public:
  // A UTF-8 byte order mark at the start of a stream, which Notepad and PowerShell write, is
  // no part of its first line: Skip drops it, Keep reads it as it stands.
  enum class ByteOrderMark { Skip, Keep };

  // Reads the stream's descriptor directly: a line that has arrived is returned at once, not
  // when a chunk is full, so that a list fed slowly is checked as it comes.
  // Lines end with delimiter: a newline, or NUL for lists of names.
  explicit LineReader(std::FILE* stream, char delimiter = '\n',
                      ByteOrderMark mark = ByteOrderMark::Skip);

  // The next line, without its delimiter, valid until the next call; the last line need not
  // end with one. False at the end or on a read error.
  bool Next(std::string_view& line);

  // Whether Next would return without reading: a whole line, or the end, has arrived.
  bool LineReady() const;

  // The errno of the read that failed, or 0.
  int Error() const { return error_; }

  // Whether the line Next returned last was too long for the memory left: it was read to its
  // end and dropped, and Next gave it as empty. The lines after it are read as before.
  bool Dropped() const { return dropped_; }

  // Gives back the memory a long line took, once the caller is done with it: the line Next
  // returned is no longer valid.
  void Trim();

 private:
  // The bytes read, grown by realloc: a large block's pages are moved, not copied, and those
  // not read into yet are never touched (where std::string zeroes them all).
  class Buffer {
   public:
    char* data() noexcept { return data_.get(); }
    const char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    // Throws std::bad_alloc, and leaves the buffer as it was.
    void Resize(std::size_t size);

   private:
    struct Free {
      void operator()(char* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<char, Free> data_;
    std::size_t size_ = 0;
  };

  void Fill();
  void SkipByteOrderMark();
  // The unread bytes moved to the front; the buffer made small again if a long line grew it.
  void Compact();
  // Drops the bytes of a line that cannot be held, up to its delimiter or the end; false if a
  // read error comes first (a line cut short is no line).
  bool DropLine();

  int fd_;
  char delimiter_;
  bool mark_pending_;  // a byte order mark may still be skipped
  Buffer buffer_;
  std::size_t begin_ = 0;    // of the unread bytes
  std::size_t scanned_ = 0;  // from begin_: bytes known to hold no delimiter
  std::size_t end_ = 0;      // of the bytes read
  bool ended_ = false;
  bool dropped_ = false;
  int error_ = 0;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LINE_READER_H
