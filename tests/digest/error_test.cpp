/*
 * Checks that an Error holds a code from the library's own category that still equals the matching
 * std::errc conditions, and that what() joins the given context to the category's message. The
 * second test catches a thrown error as std::system_error, so a handler need not name the
 * library's type.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "md5digest/md5.h"
#include "test_util.h"

namespace md5digest {
namespace {

TEST(Error, CodesCompareWithTheLibrarysEnumAndTheGenericConditions) {
  const Error e(Errc::Overflow, "MD5Final: too long");
  EXPECT_EQ(e.number(), 6);
  EXPECT_EQ(e.code(), Errc::Overflow);
  EXPECT_NE(e.code(), Errc::IndexOutOfRange);
  EXPECT_EQ(&e.code().category(), &category());
  EXPECT_STREQ(e.code().category().name(), "md5digest");
  EXPECT_EQ(e.code(), std::errc::value_too_large);
  EXPECT_EQ(std::error_code(Errc::IndexOutOfRange), std::errc::argument_out_of_domain);
  EXPECT_EQ(std::error_code(Errc::InvalidArgument), std::errc::invalid_argument);
  EXPECT_EQ(std::string(e.what()), "MD5Final: too long: overflow");
  EXPECT_EQ(category().message(9), "index out of range");
}

TEST(Error, TheLibraryThrowsItsOwnCodes) {
  MD5 md5;
  try {
    // An empty span is shorter than the 64-byte block, so the bounds check throws.
    md5.MD5Transform({});
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), Errc::IndexOutOfRange);
  }
}

}  // namespace
}  // namespace md5digest
