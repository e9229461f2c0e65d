// The MD5 class against the literal model of its documented behaviour, on operation sequences
// the input spells out: every call must fail alike (same error number) and leave the same
// registers and hidden state; a message absorbed without error must digest as OpenSSL says.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "md5digest/md5.h"
#include "openssl_oracle.h"
#include "reference_model.h"
#include "require.h"

namespace {

using md5digest::test::ErrorOf;
using md5digest::test::OpenSslHex;
using md5digest::test::ReferenceModel;

// Applies up to 48 input-chosen operations to an MD5 object and the reference model in step,
// comparing error numbers, digests and register A after each. A message absorbed from MD5Init to
// MD5Final without an error or a bare transform is also checked against OpenSSL. Update and
// transform buffers are slices of one fixed pseudo-random pool, so input bytes go to choosing
// operations, not to content.
const std::vector<std::uint8_t>& Pool() {
  static const std::vector<std::uint8_t> pool = [] {
    // Must cover the furthest slice taken below: offset 20000 plus size 40000 ends at 60000.
    std::vector<std::uint8_t> v(70000);
    std::uint32_t x = 12345;
    // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods. The
    // fixed seed keeps replays identical.
    for (auto& b : v) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return v;
  }();
  return pool;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  md5digest::MD5 md5;
  ReferenceModel model;
  std::vector<std::uint8_t> message;  // absorbed since MD5Init, while the digest is plain MD5
  // False until the first MD5Init, so up to then the model is the only judge.
  bool plain = false;

  static const bool trace = std::getenv("MD5DIGEST_FUZZ_TRACE") != nullptr;  // to replay a finding
  for (int op = 0; op < 48 && in.remaining_bytes() > 0; ++op) {
    int got = 0, want = 0;
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        md5.MD5Init();
        model.Init();
        if (trace) std::fprintf(stderr, "MD5Init()\n");
        message.clear();
        plain = true;
        break;
      case 1:
      case 2: {
        static constexpr std::int32_t kEdges[] = {32767, 32768, 32769,  32831,     32832,
                                                  65535, -1,    -32768, INT32_MIN, INT32_MAX};
        const std::int32_t len = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(0, 300)
                                 : in.ConsumeBool() ? in.PickValueInArray(kEdges)
                                                    : in.ConsumeIntegral<std::int32_t>();
        // A length past 40000 gets a shorter buffer (65535 gets 40000 bytes) and a negative one
        // gets none; the next line may pick a size unrelated to len.
        std::size_t buffer_size = len < 0 ? 0 : std::min<std::size_t>(len, 40000);
        if (in.ConsumeBool()) buffer_size = in.ConsumeIntegralInRange<std::size_t>(0, 40000);
        const std::size_t offset = in.ConsumeIntegralInRange<std::size_t>(0, 20000);
        const std::span<const std::uint8_t> buffer(Pool().data() + offset, buffer_size);
        got = ErrorOf([&] { md5.MD5Update(len, buffer); });
        want = ErrorOf([&] { model.Update(len, buffer); });
        if (trace)
          std::fprintf(stderr, "MD5Update(%d, [%zu]) -> %d/%d\n", len, buffer_size, got, want);
        // Only the first len bytes count as message, even when the buffer is longer.
        if (got == 0 && plain) {
          message.insert(message.end(), buffer.begin(), buffer.begin() + len);
        } else if (got != 0) {
          // After a failure message may no longer match what was absorbed, so OpenSSL is left out
          // until the next MD5Init.
          plain = false;
        }
        break;
      }
      case 3: {
        const std::size_t n = in.ConsumeBool() ? 64 : in.ConsumeIntegralInRange<std::size_t>(0, 80);
        const std::span<const std::uint8_t> buffer(
            Pool().data() + in.ConsumeIntegral<std::uint8_t>(), n);
        got = ErrorOf([&] { md5.MD5Transform(buffer); });
        want = ErrorOf([&] { model.Transform(buffer); });
        if (trace) std::fprintf(stderr, "MD5Transform([%zu]) -> %d/%d\n", n, got, want);
        // A bare transform changes the registers without adding to message.
        plain = false;
        break;
      }
      case 4: {
        got = ErrorOf([&] { md5.MD5Final(); });
        want = ErrorOf([&] { model.Final(); });
        if (trace) std::fprintf(stderr, "MD5Final() -> %d/%d\n", got, want);
        if (got == 0 && plain) Require(md5.GetValues() == OpenSslHex(message));
        plain = false;
        break;
      }
      default: {
        std::u16string text;
        // The long range straddles 32767, the length kEdges also clusters around.
        const std::size_t n = in.ConsumeBool()
                                  ? in.ConsumeIntegralInRange<std::size_t>(0, 200)
                                  : in.ConsumeIntegralInRange<std::size_t>(32700, 33000);
        const bool ascii = in.ConsumeBool();
        for (std::size_t i = 0; i < n; ++i) {
          // Once the input runs out the text is padded with 'a', so a short input can still reach
          // the long lengths.
          const auto c = in.remaining_bytes() ? in.ConsumeIntegral<std::uint16_t>() : 'a';
          text += static_cast<char16_t>(ascii ? c % 128 : c);
        }
        std::string digest;
        got = ErrorOf([&] { digest = md5.DigestStrToHexStr(text); });
        want = ErrorOf([&] { model.DigestString(text); });
        if (trace) std::fprintf(stderr, "DigestStrToHexStr([%zu]) -> %d/%d\n", n, got, want);
        if (got == 0) Require(digest == model.Hex());
        plain = false;
        break;
      }
    }
    // Both stay 0 for MD5Init, which therefore passes here.
    Require(got == want);
    Require(md5.GetValues() == model.Hex());
    // The register is text of a signed number: 0xEFCDAB89 would read -271733879.
    Require(md5.RegisterA() == std::to_string(static_cast<std::int32_t>(model.state[0])));
    // The hidden state (TotalBytes, the waiting bytes), seen by finishing copies of both.
    md5digest::MD5 md5_copy = md5;
    ReferenceModel model_copy = model;
    // MD5Final alters the object it runs on, so finishing the originals would disturb the
    // operations that follow.
    Require(ErrorOf([&] { md5_copy.MD5Final(); }) == ErrorOf([&] { model_copy.Final(); }));
    Require(md5_copy.GetValues() == model_copy.Hex());
  }
  return 0;
}
