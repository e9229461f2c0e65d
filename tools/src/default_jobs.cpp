#include "default_jobs.h"

#include <algorithm>

#include "allowed_cpus.h"

namespace md5tool {

unsigned DefaultJobs() { return std::min(md5digest::detail::AllowedCpus(), 8u); }

}  // namespace md5tool
