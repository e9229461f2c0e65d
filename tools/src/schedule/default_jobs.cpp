#include "schedule/default_jobs.h"

#include <algorithm>
#include <cmath>

#if !defined(_WIN32)
#include <cstdlib>  // getloadavg
#endif

#include "allowed_cpus.h"

namespace md5tool {

namespace {

// The CPUs less one in five: see Workers.
unsigned MostFor(unsigned cpus) { return std::max(cpus - cpus / 5, 1u); }

// The processes that were running or ready to run, on average over the last minute; nothing
// where the system does not say (Windows).
double RecentLoad() {
#if defined(_WIN32)
  return -1;
#else
  double load = -1;
  return ::getloadavg(&load, 1) == 1 ? load : -1;
#endif
}

}  // namespace

unsigned DefaultFor(unsigned cpus, double load) {
  const unsigned base = std::min(cpus, 8u);
  if (!(load >= 0) || load >= cpus) return base;
  const auto idle = static_cast<unsigned>(cpus - std::ceil(load));
  return std::max(base, std::min({idle, MostFor(cpus), 16u}));
}

unsigned DefaultJobs() { return DefaultFor(md5digest::detail::AllowedCpus(), RecentLoad()); }

unsigned Workers(unsigned asked) {
  const unsigned cpus = md5digest::detail::AllowedCpus();  // the affinity and cgroup files, once
  return std::min(asked != 0 ? asked : DefaultFor(cpus, RecentLoad()), MostFor(cpus));
}

}  // namespace md5tool
