// Reads a checksum list line by line as it arrives, holding only the line being read.
#ifndef MD5DIGEST_TOOLS_LINE_READER_H
#define MD5DIGEST_TOOLS_LINE_READER_H

#include <cstdio>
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

 private:
  void Fill();
  void SkipByteOrderMark();

  int fd_;
  char delimiter_;
  bool mark_pending_;  // a byte order mark may still be skipped
  std::string buffer_;
  std::size_t begin_ = 0;    // of the unread bytes
  std::size_t scanned_ = 0;  // from begin_: bytes known to hold no delimiter
  std::size_t end_ = 0;      // of the bytes read
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_LINE_READER_H
