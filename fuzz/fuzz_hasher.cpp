// The byte-oriented API at arbitrary split points against OpenSSL, with Finish() mid-way.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <span>
#include <vector>

#include "md5digest/hasher.h"
#include "openssl_oracle.h"
#include "require.h"

using md5digest::test::OpenSslDigest;

// Repeats one chunk into a message of up to 64 * 4096 = 262,144 bytes and feeds it to a Hasher in
// pieces of input-chosen size, checking prefixes and the whole against OpenSSL. Finish() runs
// between updates, so it must leave the hasher able to absorb more.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t repeat = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::vector<std::uint8_t> chunk =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
  std::vector<std::uint8_t> message;
  for (std::size_t r = 0; r < repeat; ++r)
    message.insert(message.end(), chunk.begin(), chunk.end());

  md5digest::Hasher h;
  std::size_t at = 0;
  while (at < message.size()) {
    const std::size_t n =
        std::min(message.size() - at, in.ConsumeIntegralInRange<std::size_t>(0, 200000));
    h.Update(std::span(message).subspan(at, n));
    at += n;
    if (in.ConsumeBool()) Require(h.Finish() == OpenSslDigest(std::span(message).first(at)));
    // A drained provider returns the range's minimum, 0, so without this exit at would stop
    // advancing and the loop never end.
    if (in.remaining_bytes() == 0) break;
  }
  if (at < message.size()) h.Update(std::span(message).subspan(at));
  Require(h.Finish() == OpenSslDigest(message));
  Require(md5digest::DigestBytes(message) == h.Finish());
  Require(h.Size() == message.size());
  return 0;
}
