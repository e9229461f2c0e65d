/*
 * Hashes an input as it is read, with the descriptor released before the final hash update.
 * ReadInTurn picks the route: a named file without parts goes through ReadAtOnce under the budget,
 * the rest through ReadWholeWithin. Exceptions inside ReadAtOnce come back as a failed Outcome.
 */
#include "schedule/read_at_once.h"

#include <memory>
#include <optional>
#include <system_error>

#include <md5digest/file_reader.h>
#include <md5digest/hasher.h>

#include "base/paths.h"
#include "input/read_input.h"

namespace md5tool {

Outcome ReadAtOnce(const std::string& name, std::span<std::uint8_t> buffer,
                   std::atomic<std::uint64_t>& bytes_done) {
  try {
    std::error_code error;
    const auto path = PathFromName(name, error);
    if (error) return Outcome::Failure(error);  // a name no path can have
    md5digest::Hasher hasher;
    std::uint64_t size = 0;
    std::optional<md5digest::FileReader> file(std::in_place, path);
    while (file) {
      const std::size_t n = file->Read(buffer);
      // Resetting the optional closes the file and also ends the loop; the n bytes just read are
      // in the caller's buffer, so they are still hashed below.
      if (file->AtEnd()) file.reset();
      hasher.Update(buffer.first(n));
      // Summed from the reads, since a pipe has no size to ask for beforehand.
      size += n;
      bytes_done.fetch_add(n, std::memory_order_relaxed);
    }
    return Outcome::Success(hasher.Finish(), size);
  } catch (...) {
    return Outcome::Failure(InputError());
  }
}

Outcome ReadInTurn(DescriptorBudget& budget, const InputTask& task,
                   std::atomic<std::uint64_t>& bytes_done, const std::stop_token& stop,
                   std::span<std::uint8_t> buffer) {
  if (task.reads != Reads::File || task.part_size != 0) {
    return ReadWholeWithin(budget, task, bytes_done, stop);
  }
  constexpr std::size_t kBuffer = 64 * 1024;
  // Declared outside the if, so that the memory outlives the span pointing into it until the read
  // returns.
  std::unique_ptr<std::uint8_t[]> own;
  if (buffer.empty()) {
    own = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
    buffer = {own.get(), kBuffer};
  }
  return ReadWithin(budget, stop, [&] { return ReadAtOnce(task.name, buffer, bytes_done); });
}

}  // namespace md5tool
