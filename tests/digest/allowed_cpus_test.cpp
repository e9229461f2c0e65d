// The CPU count that sizes the tool's workers and the read-ahead: the cgroup v2 quota as the
// kernel writes it, and the affinity as taskset sets it.
#include "allowed_cpus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace md5digest {
namespace {

TEST(CpuMaxLimit, IsTheQuotaOverThePeriodRoundedUp) {
  const struct {
    const char* text;
    std::optional<unsigned> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt},
      {"150000 100000\n", 2},
      {"200000 100000\n", 2},
      {"50000 100000\n", 1},
      {"1000 100000", 1},
      {"1600000 100000\n", 16},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"150000\n", std::nullopt},
      {"150000 0\n", std::nullopt},
      {"0 100000\n", std::nullopt},
      {"-5 100000\n", std::nullopt},
      {"15x0 100000\n", std::nullopt},
      {"150000 100000 7\n", std::nullopt},
      {"max\n", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detail::CpuMaxLimit(c.text), c.cpus) << '"' << c.text << '"';
}

#ifdef __linux__  // cgroups are Linux's
class CgroupCpuLimit : public test::TempDir {
 protected:
  void CpuMax(const std::string& group, const std::string& text) {
    std::filesystem::create_directories(dir_ / group);
    std::ofstream(dir_ / group / "cpu.max", std::ios::binary) << text;  // as the kernel writes it
  }
};

TEST_F(CgroupCpuLimit, IsTheSmallestOfTheGroupAndThoseAboveIt) {
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/"), std::nullopt);  // no files at all
  CpuMax("a", "max 100000\n");
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/a"), std::nullopt);
  CpuMax("a/b", "150000 100000\n");
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/a/b"), 2u);
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/a"),
            std::nullopt);  // a child's quota binds no parent
  CpuMax("a/b/c", "not a quota\n");
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/a/b/c"), 2u);  // a malformed file sets nothing
  CpuMax("a/b/c/d", "800000 100000\n");
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/a/b/c/d"), 2u);  // the parent's quota binds
  CpuMax("a/b/c/d/e", "50000 100000\n");
  EXPECT_EQ(detail::CgroupCpuLimit(dir_.string(), "/a/b/c/d/e"), 1u);
}
#endif

// CTest runs this under `taskset -c 0,1` with MD5DIGEST_EXPECTED_CPUS=2 (see CMakeLists.txt).
TEST(AllowedCpus, CountsTheAffinityThatTasksetSets) {
  const char* expected = std::getenv("MD5DIGEST_EXPECTED_CPUS");
  if (!expected) GTEST_SKIP() << "run by CTest under taskset";
  EXPECT_EQ(detail::AllowedCpus(), static_cast<unsigned>(std::atoi(expected)));
}

}  // namespace
}  // namespace md5digest
