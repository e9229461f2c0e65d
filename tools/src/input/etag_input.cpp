#include "input/etag_input.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <md5digest/etag.h>

#include "input/etag_option.h"
#include "input/read_input.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#endif

namespace md5tool {

namespace {

std::uint64_t Threshold(const InputTask& task) {
  return task.threshold != 0 ? task.threshold : md5digest::kETagPartSize;
}

// The part size for an input of size bytes; nothing when even the largest parts S3 takes are
// too few (a file of more than 48.8 TiB).
std::optional<std::uint64_t> PartSizeFor(std::uint64_t size, const InputTask& task) {
  if (size < Threshold(task)) return task.part_size;
  const std::uint64_t part = md5digest::ETagPartSize(size, task.part_size);
  if (part > kLargestPart) return std::nullopt;
  return part;
}

// A size as the messages give it.
std::string SizeWords(std::uint64_t bytes) {
  for (const auto& [shift, unit] : {std::pair{30, " GiB"}, {20, " MiB"}, {10, " KiB"}}) {
    if (bytes % (std::uint64_t{1} << shift) == 0) return std::to_string(bytes >> shift) + unit;
  }
  return std::to_string(bytes) + " bytes";
}

// As s3transfer does, the part size is held to S3's limits after it is doubled for a known
// size; but a part size S3 does not take is refused, not changed.
Outcome TooSmall(std::uint64_t part_size) {
  return Outcome::Failure(
      std::make_error_code(std::errc::invalid_argument),
      "parts of " + SizeWords(part_size) + ", smaller than S3 takes (5 MiB to 5 GiB)");
}

// An ETag read as a stream, with the part size as given: parts S3 would not take are no ETag.
Outcome Within(Outcome outcome, std::uint64_t part_size) {
  if (outcome.Digested() && outcome.Parts() != 0 && part_size < kSmallestPart)
    return TooSmall(part_size);
  return outcome;
}

Outcome TooLarge() {
  return Outcome::Failure(std::make_error_code(std::errc::file_too_large),
                          "more than 10,000 parts of 5 GiB, the largest S3 takes");
}

template <typename Digest>
Outcome Parts(const Digest& digest) {
  try {
    const md5digest::MultipartDigest m = digest();
    return Outcome::Success(m.digest, m.size, m.parts.size());
  } catch (const md5digest::PartsError& e) {
    return Outcome::Failure(e.code(), e.words());
  } catch (...) {
    return Outcome::Failure(InputError());
  }
}

// The bytes left of standard input when it is a regular file; nothing otherwise.
std::optional<std::uint64_t> StandardInputSize() {
#ifdef _WIN32
  struct _stat64 st;
  if (_fstat64(_fileno(stdin), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return {};
  const long long at = _ftelli64(stdin);
#else
  struct stat st;
  if (::fstat(fileno(stdin), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const off_t at = ftello(stdin);
#endif
  if (st.st_size <= 0 || at < 0 || at > st.st_size) return {};
  return static_cast<std::uint64_t>(st.st_size - at);
}

}  // namespace

bool MayHaveParts(const InputTask& task, bool opened, std::uint64_t size) {
  return task.part_size != 0 && opened && (size == 0 || size >= Threshold(task));
}

Outcome NoPartsChecked(const InputTask& task, Outcome outcome) {
  if (task.part_size == 0 || !outcome.Digested() || outcome.Size() < Threshold(task))
    return outcome;
  return Outcome::Failure(std::make_error_code(std::errc::io_error),
                          "the file grew while it was read");
}

Outcome ETagOf(md5digest::FileReader& file, const InputTask& task, unsigned threads,
               const md5digest::ReadObserver& observer) {
  const std::uint64_t size = file.OpenedSize();
  const bool sized = file.OnDisk() && size != 0;
  if (sized && size >= Threshold(task)) {
    const std::optional<std::uint64_t> part = PartSizeFor(size, task);
    if (!part) return TooLarge();
    if (*part < kSmallestPart) return TooSmall(*part);
  }
  const md5digest::PartLayout layout{task.part_size, Threshold(task), threads};
  Outcome outcome = Parts([&] { return md5digest::DigestParts(file, layout, observer); });
  return sized ? outcome : Within(std::move(outcome), task.part_size);
}

Outcome ETagOfStandardInput(const InputTask& task, const md5digest::ReadObserver& observer) {
  const std::optional<std::uint64_t> size = StandardInputSize();
  std::uint64_t part_size = task.part_size;
  if (size) {
    const std::optional<std::uint64_t> part = PartSizeFor(*size, task);
    if (!part) return TooLarge();
    if (*size >= Threshold(task) && *part < kSmallestPart) return TooSmall(*part);
    part_size = *part;
  }
  const md5digest::PartLayout layout{part_size, Threshold(task), 1};
  Outcome outcome =
      Parts([&] { return md5digest::DigestPartsOfStream(stdin, "-", layout, observer); });
  // The parts were laid out for the size it had: one that changed meanwhile has no ETag.
  if (size && outcome.Digested() && outcome.Size() != *size) {
    return Outcome::Failure(std::make_error_code(std::errc::io_error),
                            outcome.Size() < *size ? "the file shrank while it was read"
                                                   : "the file grew while it was read");
  }
  return Within(std::move(outcome), part_size);
}

}  // namespace md5tool
