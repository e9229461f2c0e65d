#include "schedule/digest_pool.h"

namespace md5tool {

namespace detail {

std::stop_source NewStopSource() { return {}; }

}  // namespace detail

}  // namespace md5tool
