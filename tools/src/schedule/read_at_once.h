// Reading an input that may keep its reader waiting (a FIFO, a terminal, a device) as its
// writer expects a reader to: from the moment it is open, and closed the moment its end is
// read. A writer may open a FIFO again as soon as it has closed it, for the next name of it:
// a reader that still held it then would take those bytes too, or close on them and leave the
// next read waiting for a writer that has been and gone.
#ifndef MD5DIGEST_TOOLS_READ_AT_ONCE_H
#define MD5DIGEST_TOOLS_READ_AT_ONCE_H

#include <atomic>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

#include "base/pool_task.h"
#include "schedule/descriptor_budget.h"

namespace md5tool {

// The MD5 of the named file's bytes, read into buffer, which the caller allocates before (so
// that nothing comes between the open and the first read) and keeps for the next input. The
// file is closed before its last bytes are hashed; bytes_done counts the bytes read.
Outcome ReadAtOnce(const std::string& name, std::span<std::uint8_t> buffer,
                   std::atomic<std::uint64_t>& bytes_done);

// An input that may keep its reader waiting, read in its turn under the budget: a named one
// for its MD5 through ReadAtOnce, into buffer or, if that is empty, one of its own (64 KiB,
// what a pipe holds); standard input and an ETag's parts as ReadWhole reads them.
Outcome ReadInTurn(DescriptorBudget& budget, const InputTask& task,
                   std::atomic<std::uint64_t>& bytes_done, const std::stop_token& stop,
                   std::span<std::uint8_t> buffer = {});

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_READ_AT_ONCE_H
