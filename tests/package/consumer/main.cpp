/*
 * Hashes abc as text, as bytes and as a batch of one message, and exits 0 only if all three
 * results equal the known MD5 digest.
 */
#include <md5digest/hasher.h>
#include <md5digest/lanes.h>
#include <md5digest/md5.h>

#include <cstdio>

int main() {
  md5digest::MD5 md5;
  const std::string a = md5.DigestStrToHexStr(u"abc");
  const std::string b = md5digest::ToHex(md5digest::DigestBytes("abc"));
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  const std::span<const std::uint8_t> messages[] = {abc};
  const std::string c = md5digest::ToHex(md5digest::DigestMany(messages).at(0));
  std::printf("%s\n", a.c_str());
  return a == "900150983CD24FB0D6963F7D28E17F72" && a == b && a == c ? 0 : 1;
}
