// The default number of jobs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "schedule/default_jobs.h"

namespace md5tool {
namespace {

// CTest runs this under `taskset -c 0,1` with MD5DIGEST_EXPECTED_JOBS=2 (see CMakeLists.txt):
// the default is the CPUs allowed, not the machine's.
TEST(DefaultJobs, IsTheCpusTheProcessMayRunOn) {
  const char* expected = std::getenv("MD5DIGEST_EXPECTED_JOBS");
  if (!expected) GTEST_SKIP() << "run by CTest under taskset";
  EXPECT_EQ(DefaultJobs(), static_cast<unsigned>(std::atoi(expected)));
}

// Never fewer than the CPUs up to 8, whatever the load; more only for CPUs idle, and never more
// than the CPUs less one in five (12 of 15) nor than 16.
TEST(DefaultJobs, GrowsPastEightOnlyIntoIdleCpus) {
  struct Case {
    unsigned cpus;
    double load;
    unsigned jobs;
  };
  const Case cases[] = {
      {1, 0.0, 1},   {2, 0.0, 2},   {4, 3.5, 4},    {8, 0.0, 8},   {8, 40.0, 8},  {15, 0.0, 12},
      {15, 2.2, 12}, {15, 3.5, 11}, {15, 6.0, 9},   {15, 7.0, 8},  {15, 14.9, 8}, {15, 15.0, 8},
      {15, -1.0, 8}, {64, 1.0, 16}, {64, 50.0, 14}, {64, 60.0, 8}, {10, 0.5, 8},  {16, 0.0, 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultFor(c.cpus, c.load), c.jobs) << c.cpus << " CPUs at load " << c.load;
  }
}

}  // namespace
}  // namespace md5tool
