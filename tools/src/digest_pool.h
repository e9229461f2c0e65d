// Digests a list of inputs on several threads and hands the results back in input order.
#ifndef MD5DIGEST_TOOLS_DIGEST_POOL_H
#define MD5DIGEST_TOOLS_DIGEST_POOL_H

#include <md5digest/hasher.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace md5tool {

struct Outcome {
  bool ok = false;
  md5digest::Digest digest{};
  std::uint64_t size = 0;  // bytes read
  std::error_code error;   // when !ok
};

struct Task {
  std::string name;               // as given or found; "-" is standard input
  std::optional<Outcome> preset;  // an outcome known without reading (a directory walk error)
};

// Runs tasks on `jobs` worker threads (at least one) and calls sink(index, outcome) for each
// in index order on the calling thread, while the workers go on. idle() is called on the
// calling thread at least every 100 ms while it waits. bytes_done counts the bytes read.
// Workers never run more than a bounded number of tasks ahead of the sink, so memory stays
// bounded however many tasks there are.
void DigestInOrder(const std::vector<Task>& tasks, unsigned jobs,
                   std::atomic<std::uint64_t>& bytes_done,
                   const std::function<void(std::size_t, const Outcome&)>& sink,
                   const std::function<void()>& idle);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DIGEST_POOL_H
