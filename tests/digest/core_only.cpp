// The hash core linked from its own objects alone, without the file layer, the MD5 class or a
// thread library: RFC 1321's suite through Hasher, DigestMany and a LaneSet. A core source
// that came to need a file or thread function of the library would fail to link here.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "md5digest/hasher.h"
#include "md5digest/lanes.h"
#include "rfc1321_suite.h"

namespace {

int Check(const char* what, std::string_view message, const md5digest::Digest& digest,
          std::string_view expected) {
  if (md5digest::ToHex(digest) == expected) return 0;
  std::fprintf(stderr, "%s of \"%.*s\": %s, expected %.*s\n", what,
               static_cast<int>(message.size()), message.data(), md5digest::ToHex(digest).c_str(),
               static_cast<int>(expected.size()), expected.data());
  return 1;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

int main() {
  int failures = 0;
  std::vector<std::span<const std::uint8_t>> messages;
  for (const auto& v : md5digest::kRfc1321Suite) {
    failures +=
        Check("Hasher", v.message, md5digest::Hasher().Update(v.message).Finish(), v.digest);
    messages.push_back(Bytes(v.message));
  }
  const auto many = md5digest::DigestMany(messages);
  for (std::size_t i = 0; i < many.size(); ++i) {
    const auto& v = md5digest::kRfc1321Suite[i];
    failures += Check("DigestMany", v.message, many[i], v.digest);
  }
  md5digest::LaneSet set(1);
  for (const auto& v : md5digest::kRfc1321Suite) {
    set.Start(0);
    set.Feed(0, Bytes(v.message));
    set.End(0);
    while (set.Status(0) != md5digest::LaneStatus::Done) set.Run();
    failures += Check("LaneSet", v.message, set.Take(0), v.digest);
  }
  return failures == 0 ? 0 : 1;
}
