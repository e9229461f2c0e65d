/*
 * Derives worker counts from the CPUs allowed, which cap even an explicit request.
 */
#include "default_jobs.h"

#include <algorithm>

#include "allowed_cpus.h"

namespace md5tool {

unsigned DefaultJobs() { return std::min(md5digest::detail::AllowedCpus(), 8u); }

unsigned MostWorkers() {
  const unsigned cpus = md5digest::detail::AllowedCpus();
  // Integer division: 10 CPUs give 8 workers, 4 give all 4.
  return std::max(cpus - cpus / 5, 1u);
}

unsigned Workers(unsigned asked) {
  return std::min(asked != 0 ? asked : DefaultJobs(), MostWorkers());
}

}  // namespace md5tool
