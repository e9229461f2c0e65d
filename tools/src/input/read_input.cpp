/*
 * Reads one input to its end on the calling thread's request and turns what goes wrong into an
 * Outcome. ReadWhole picks standard input or a named file, and a plain MD5 or an ETag, and its
 * single catch block leaves the error to InputError.
 */
#include "input/read_input.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include <md5digest/error.h>
#include <md5digest/file_digest.h>
#include <md5digest/file_reader.h>

#include "base/paths.h"
#include "input/etag_input.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace md5tool {

std::error_code InputError() {
  try {
    // Rethrows the exception being handled to sort it by type; with none in flight this would end
    // the program.
    throw;
  } catch (const md5digest::Error& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

bool OutOfDescriptors(std::error_code error) {
  return error == std::errc::too_many_files_open ||
         error == std::errc::too_many_files_open_in_system;
}

Outcome ReadWhole(Reads reads, const std::string& name, std::atomic<std::uint64_t>& bytes_done,
                  std::uint64_t part_size, std::uint64_t threshold) {
  if (reads == Reads::Nothing) return {};
  // Relaxed is enough for a running total that orders no other data.
  const auto observe = [&](std::size_t n) { bytes_done.fetch_add(n, std::memory_order_relaxed); };
  InputTask etag;
  etag.part_size = part_size;
  etag.threshold = threshold;
  try {
    std::uint64_t size = 0;
    if (reads == Reads::StandardInput) {
      if (part_size != 0) return ETagOfStandardInput(etag, observe);
      const md5digest::Digest sum = md5digest::DigestStream(stdin, "-", &size, observe);
      return Outcome::Success(sum, size);
    }
    std::error_code error;
    const auto path = PathFromName(name, error);
    if (error) return Outcome::Failure(error);  // a name no path can have
    if (part_size != 0) {
      md5digest::FileReader file(path);
      return ETagOf(file, etag, 1, observe);
    }
    const md5digest::Digest sum = md5digest::DigestFile(path, &size, observe);
    return Outcome::Success(sum, size);
  } catch (...) {
    // InputError throws again for a type it does not map, and that exception leaves ReadWhole.
    return Outcome::Failure(InputError());
  }
}

#ifdef _WIN32
bool MayWait(const std::string&) { return false; }
#else
bool MayWait(const std::string& name) {
  struct stat st;
  std::error_code ignored;  // every name is a path here
  // stat follows symbolic links, so a link to a FIFO counts as one; a failed stat gives false.
  return ::stat(PathFromName(name, ignored).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}
#endif

}  // namespace md5tool
