#include "schedule/default_jobs.h"

#include <algorithm>

#include "allowed_cpus.h"

namespace md5tool {

namespace {

unsigned DefaultFor(unsigned cpus) { return std::min(cpus, 8u); }

// The CPUs less one in five: see Workers.
unsigned MostFor(unsigned cpus) { return std::max(cpus - cpus / 5, 1u); }

}  // namespace

unsigned DefaultJobs() { return DefaultFor(md5digest::detail::AllowedCpus()); }

unsigned Workers(unsigned asked) {
  const unsigned cpus = md5digest::detail::AllowedCpus();  // the affinity and cgroup files, once
  return std::min(asked != 0 ? asked : DefaultFor(cpus), MostFor(cpus));
}

}  // namespace md5tool
