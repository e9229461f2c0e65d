// The fuzzers' check of a property.
#ifndef MD5DIGEST_FUZZ_REQUIRE_H
#define MD5DIGEST_FUZZ_REQUIRE_H

#include <cstdio>
#include <cstdlib>

// Reports which property failed, then stops for libFuzzer to keep the input.
#define Require(ok) \
  ((ok) ? (void)0 : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #ok), std::abort()))

#endif  // MD5DIGEST_FUZZ_REQUIRE_H
