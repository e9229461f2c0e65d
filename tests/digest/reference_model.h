// A slow, literal model of the MD5 object's documented behaviour, independent of the library's
// code: a textbook block function with constants derived from the sine, and MD5Update copying
// byte by byte with every offset, bound and counter held in a checked 16-bit integer. Tests
// and fuzzers run it side by side with the library, comparing errors through ErrorOf.
#ifndef MD5DIGEST_TESTS_REFERENCE_MODEL_H
#define MD5DIGEST_TESTS_REFERENCE_MODEL_H

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "md5digest/error.h"

namespace md5digest::test {

// Thrown with 5 for a negative length, 6 for a value out of range or a character without a byte,
// and 9 for an index outside the buffer.
struct ModelError {
  int number;
};

// Nothing is rolled back when a method throws: counts, block bytes and registers changed before
// the error stay changed, and later calls build on them.
class ReferenceModel {
 public:
  std::array<std::uint32_t, 4> state{};
  // Bytes counted so far, padding included; total % 64 is the number of bytes pending in block.
  std::int32_t total = 0;
  // Init leaves these bytes alone, so stale ones can still be hashed after an Update that counted
  // bytes but failed to copy them.
  std::array<std::uint8_t, 64> block{};

  void Init() {
    total = 0;
    state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  }

  void Update(std::int32_t len, std::span<const std::uint8_t> in) {
    if (len < 0) throw ModelError{5};
    const std::int32_t buffered = total % 64;
    const std::int32_t room = 64 - buffered;
    // Counted before any byte is read, so a short buffer fails with the count already raised.
    total = CheckedAdd(total, len);
    std::int16_t next = 0;
    std::int32_t at = buffered;
    // With 60 bytes pending and len 70, room is 4: bytes 0-3 complete the block, bytes 4-67 are
    // hashed as a whole block, and bytes 68-69 go to the start of block.
    if (len >= room) {
      for (std::int32_t k = 0; k < room; ++k) block[buffered + k] = At(in, k);
      Transform(block);
      // Negative when no whole block can follow, as in len 10. It stops fitting 16 bits from len
      // 32832 on, and that error comes after the first block is hashed.
      const std::int16_t bound = Narrow16(len - 64);
      std::int16_t i = Narrow16(room);
      while (i <= bound) {
        for (std::int16_t k = 0; k < 64; ++k) block[k] = At(in, Narrow16(i + k));
        Transform(block);
        // The step past the last block must fit as well. A len of 32768 with nothing pending
        // hashes up to byte 32767 and then fails on 32768; with 1 to 63 bytes pending, the same
        // len succeeds.
        i = Narrow16(i + 64);
      }
      next = i;
      at = 0;
    }
    const std::int16_t last = Narrow16(len - 1);
    // j is 32 bits wide so that it can pass a last of 32767 and end the loop. A len of 0 gives
    // last -1 and copies nothing.
    for (std::int32_t j = next; j <= last; ++j) block[at + j - next] = At(in, j);
  }

  void Transform(std::span<const std::uint8_t> buffer) {
    std::uint32_t x[16];
    for (int j = 0; j < 16; ++j) {
      x[j] = 0;
      // Little-endian: bytes 01 02 03 04 become 0x04030201. All 16 words are read before state
      // changes, so a short buffer fails with the registers intact.
      for (int b = 3; b >= 0; --b) x[j] = x[j] << 8 | At(buffer, 4 * j + b);
    }
    static const int kShift[4][4] = {
        {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t r[4] = {state[0], state[1], state[2], state[3]};
    for (int i = 0; i < 64; ++i) {
      // The roles rotate instead of the values: at step 1, a is r[3] and b, c, d are r[0], r[1],
      // r[2].
      std::uint32_t& a = r[(64 - i) % 4];
      const std::uint32_t b = r[(65 - i) % 4], c = r[(66 - i) % 4], d = r[(67 - i) % 4];
      std::uint32_t f;
      int k;
      switch (i / 16) {
        case 0:
          f = (b & c) | (~b & d);
          k = i;
          break;
        case 1:
          f = (b & d) | (c & ~d);
          // Steps 16, 17 and 18 take words 1, 6 and 11.
          k = (1 + 5 * i) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          k = (5 + 3 * i) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          k = (7 * i) % 16;
          break;
      }
      // The sine takes radians, and its absolute value stays below 1, so the product fits 32 bits.
      // Step 0 gives 0xd76aa478.
      const auto constant =
          static_cast<std::uint32_t>(std::floor(4294967296.0 * std::fabs(std::sin(i + 1.0))));
      a = std::rotl(a + f + x[k] + constant, kShift[i / 16][i % 4]) + b;
    }
    for (int j = 0; j < 4; ++j) state[j] += r[j];
  }

  void Final() {
    // 2^28 bytes are 2^31 bits, the first count beyond a signed 32-bit integer. Checked before
    // padding, so this failure changes nothing.
    if (total >= 268435456) throw ModelError{6};
    // Taken now because the padding below goes through Update, which adds to total.
    const std::uint32_t bits = static_cast<std::uint32_t>(total) * 8;
    const std::int32_t buffered = total % 64;
    // Brings the pending count to 56, always with at least one byte: 55 pending needs 1, 56 needs
    // 64, 63 needs 57.
    const std::int32_t pad = buffered < 56 ? 56 - buffered : 120 - buffered;
    std::uint8_t scratch[73] = {0x80};
    Update(pad, scratch);
    // Overwrites the 0x80 too; scratch[4] to scratch[7] are still zero and serve as the high half
    // of the 64-bit length.
    for (int i = 0; i < 4; ++i) scratch[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Update(8, scratch);
  }

  // The string digest: positions counted in 16 bits, one Windows-1252 byte per character.
  // The code page is spelled out here as a switch, apart from the library's table.
  void DigestString(std::u16string_view s) {
    // Runs before the checks, so a string that is too long or has an unmappable character leaves a
    // freshly initialised object.
    Init();
    if (s.size() > 32767) throw ModelError{6};
    std::vector<std::uint8_t> bytes(s.size() + 1, 0);
    // Converts the whole string before Update sees any of it.
    for (std::size_t i = 0; i < s.size(); ++i) bytes[i] = Ansi(s[i]);
    Update(static_cast<std::int32_t>(s.size()), bytes);
    Final();
  }

  // Codes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to themselves; the other code units from 0x80 to
  // 0x9F, such as 0x80 itself, fail.
  static std::uint8_t Ansi(char16_t c) {
    if (c <= 0x7F || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    switch (c) {
      case 0x20AC:
        return 0x80;
      case 0x0081:
        return 0x81;
      case 0x201A:
        return 0x82;
      case 0x0192:
        return 0x83;
      case 0x201E:
        return 0x84;
      case 0x2026:
        return 0x85;
      case 0x2020:
        return 0x86;
      case 0x2021:
        return 0x87;
      case 0x02C6:
        return 0x88;
      case 0x2030:
        return 0x89;
      case 0x0160:
        return 0x8A;
      case 0x2039:
        return 0x8B;
      case 0x0152:
        return 0x8C;
      case 0x008D:
        return 0x8D;
      case 0x017D:
        return 0x8E;
      case 0x008F:
        return 0x8F;
      case 0x0090:
        return 0x90;
      case 0x2018:
        return 0x91;
      case 0x2019:
        return 0x92;
      case 0x201C:
        return 0x93;
      case 0x201D:
        return 0x94;
      case 0x2022:
        return 0x95;
      case 0x2013:
        return 0x96;
      case 0x2014:
        return 0x97;
      case 0x02DC:
        return 0x98;
      case 0x2122:
        return 0x99;
      case 0x0161:
        return 0x9A;
      case 0x203A:
        return 0x9B;
      case 0x0153:
        return 0x9C;
      case 0x009D:
        return 0x9D;
      case 0x017E:
        return 0x9E;
      case 0x0178:
        return 0x9F;
      default:
        throw ModelError{6};
    }
  }

  std::string Hex() const {
    std::string s;
    for (std::uint32_t w : state) {
      for (int i = 0; i < 4; ++i) {
        // Low byte first: 0x67452301 prints as 01234567.
        const unsigned byte = (w >> (8 * i)) & 0xff;
        s += "0123456789ABCDEF"[byte >> 4];
        s += "0123456789ABCDEF"[byte & 15];
      }
    }
    return s;
  }

 private:
  static std::int16_t Narrow16(std::int32_t v) {
    if (v < std::numeric_limits<std::int16_t>::min() ||
        v > std::numeric_limits<std::int16_t>::max())
      throw ModelError{6};
    return static_cast<std::int16_t>(v);
  }
  static std::int32_t CheckedAdd(std::int32_t x, std::int32_t y) {
    // Added in 64 bits, because signed 32-bit overflow is undefined.
    const std::int64_t sum = std::int64_t{x} + y;
    if (sum > std::numeric_limits<std::int32_t>::max() ||
        sum < std::numeric_limits<std::int32_t>::min())
      throw ModelError{6};
    return static_cast<std::int32_t>(sum);
  }
  static std::uint8_t At(std::span<const std::uint8_t> in, std::int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= in.size()) throw ModelError{9};
    return in[static_cast<std::size_t>(i)];
  }
};

// The model's digest of a whole message, given to its MD5Update at most 32,767 bytes a call.
inline std::string ModelDigest(const std::vector<std::uint8_t>& message) {
  ReferenceModel model;
  model.Init();
  // 32767 leaves 63 bytes over a whole number of blocks, so the second call starts with a partly
  // filled block.
  for (std::size_t at = 0; at < message.size(); at += 32767) {
    const std::size_t n = std::min<std::size_t>(32767, message.size() - at);
    model.Update(static_cast<std::int32_t>(n), std::span(message).subspan(at, n));
  }
  model.Final();
  return model.Hex();
}

// The error number f fails with, the library's or the model's; 0 if it succeeds.
template <typename F>
int ErrorOf(F&& f) {
  // Other exception types pass through to the caller.
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  } catch (const ModelError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace md5digest::test

#endif  // MD5DIGEST_TESTS_REFERENCE_MODEL_H
