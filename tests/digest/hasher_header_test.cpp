// <md5digest/file_digest.h> is all a caller includes to digest a file and catch what
// DigestFile throws: nothing else from the library is included here.
#include "md5digest/file_digest.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace md5digest {
namespace {

TEST(HasherHeader, DigestFileErrorsAreCaughtWithThisHeaderAlone) {
  const char* const missing = "md5digest-hasher-header-test-missing";
  try {
    DigestFile(missing);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), ENOENT);
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace md5digest
