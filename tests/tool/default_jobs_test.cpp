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

}  // namespace
}  // namespace md5tool
