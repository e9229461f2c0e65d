#include "digest_pool.h"

#include <algorithm>
#include <thread>

namespace md5tool {

unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

namespace detail {

std::stop_source NewStopSource() { return {}; }

}  // namespace detail

}  // namespace md5tool
