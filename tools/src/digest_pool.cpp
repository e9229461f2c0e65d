#include "digest_pool.h"

#include <cstdio>
#include <new>

#include <md5digest/error.h>
#include <md5digest/etag.h>
#include <md5digest/md5.h>

#include "paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace md5tool {

namespace {

// Called in a catch block: the error of the one input that failed to open or read; anything
// else is no input's own failure and goes on up.
std::error_code InputError() {
  try {
    throw;
  } catch (const md5digest::Error& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  }
}

}  // namespace

Outcome ReadAndDigest(Input input, const std::string& name, std::atomic<std::uint64_t>& bytes_done,
                      std::uint64_t part_size) {
  Outcome o;
  if (input == Input::Nothing) return o;
  const auto observe = [&](std::size_t n) { bytes_done.fetch_add(n, std::memory_order_relaxed); };
  try {
    std::filesystem::path path;
    if (input != Input::StandardInput) {
      std::error_code error;
      path = PathFromName(name, error);
      if (error) {  // a name no path can have
        o.error = error;
        return o;
      }
    }
    if (part_size != 0) {
      const md5digest::MultipartDigest m =
          input == Input::StandardInput
              ? md5digest::DigestPartsOfStream(stdin, "-", part_size, observe)
              : md5digest::DigestParts(path, part_size, observe);
      o.digest = m.digest;
      o.size = m.size;
      o.parts = m.parts.size();
    } else if (input == Input::StandardInput) {
      o.digest = md5digest::DigestStream(stdin, "-", &o.size, observe);
    } else {
      o.digest = md5digest::DigestFile(path, &o.size, observe);
    }
    o.ok = true;
  } catch (...) {
    o.error = InputError();
  }
  return o;
}

#ifdef _WIN32
bool MayWait(const std::string&) { return false; }
#else
bool MayWait(const std::string& name) {
  struct stat st;
  std::error_code ignored;  // every name is a path here
  return ::stat(PathFromName(name, ignored).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}
#endif

namespace detail {

namespace {

// Each lane's read buffer: the memory of a worker's 16 lanes stays small, and 32 KiB reads cost
// little more a byte than larger ones.
constexpr std::size_t kChunk = 32 * 1024;
// Buffers kChunk apart would all map to the same cache sets; a few lines more keep the lanes'
// blocks, read together, from evicting each other.
constexpr std::size_t kStride = kChunk + 5 * 64;

}  // namespace

FileLanes::FileLanes(std::atomic<std::uint64_t>& bytes_done)
    : files_(set_.Lanes()), buffers_(set_.Lanes() * kStride), bytes_(bytes_done) {}

void FileLanes::Open(std::size_t lane, const std::string& name) {
  File& f = files_[lane];
  ++used_;
  std::error_code error;
  const auto path = PathFromName(name, error);
  if (error) return Fail(lane, error);  // a name no path can have
  try {
    f.reader.emplace(path);
  } catch (...) {
    return Fail(lane, InputError());
  }
  set_.Start(lane);
  f.hashing = true;
}

std::uint64_t FileLanes::OpenedSize(std::size_t lane) const {
  const File& f = files_[lane];
  return f.reader ? f.reader->OpenedSize() : 0;
}

void FileLanes::Close(std::size_t lane) {
  File& f = files_[lane];
  if (f.hashing) set_.Drop(lane);
  f.reader.reset();
  f.hashing = false;
  --used_;
}

Outcome FileLanes::Take(std::size_t lane) {
  File& f = files_[lane];
  f.done = false;
  --used_;
  return std::move(f.outcome);
}

void FileLanes::Step(const std::atomic<std::size_t>* queued) {
  for (;;) {
    bool any_done = false;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      File& f = files_[i];
      if (f.hashing) {
        switch (set_.Status(i)) {
          case md5digest::LaneStatus::Done:
            f.outcome = {true, {}, set_.Size(i), 0, {}};
            f.outcome.digest = set_.Take(i);
            f.hashing = false;
            f.done = true;
            break;
          case md5digest::LaneStatus::Input:
            Fill(i);
            break;
          default:
            break;
        }
      }
      any_done |= f.done;
    }
    if (any_done || used_ == 0) return;
    set_.Run();
    // Lanes fill up as files are queued, not only as others end: a worker that started with
    // one file of many megabytes would otherwise hash it alone.
    if (queued && used_ < files_.size() && queued->load(std::memory_order_relaxed) != 0) return;
  }
}

// The lane's next chunk, read to the end of the chunk or of the file, so that a file that
// fits is fed and ended at once.
void FileLanes::Fill(std::size_t lane) {
  File& f = files_[lane];
  const std::span buffer(buffers_.data() + lane * kStride, kChunk);
  std::size_t got = 0;
  try {
    while (got < buffer.size() && !f.reader->AtEnd()) got += f.reader->Read(buffer.subspan(got));
  } catch (const md5digest::Error& e) {
    return Fail(lane, e.code());
  }
  if (got != 0) {
    bytes_.fetch_add(got, std::memory_order_relaxed);
    set_.Feed(lane, buffer.first(got));
  }
  if (f.reader->AtEnd()) {
    f.reader.reset();  // the file's handle goes back at once
    set_.End(lane);
  }
}

void FileLanes::Fail(std::size_t lane, std::error_code error) {
  File& f = files_[lane];
  if (f.hashing) set_.Drop(lane);
  f.reader.reset();
  f.hashing = false;
  f.done = true;
  f.outcome = {};
  f.outcome.error = error;
}

}  // namespace detail

}  // namespace md5tool
