/*
 * Hashes the same three bytes through the MD5 class, DigestBytes and DigestMany, and the running
 * executable through both file calls, and exits with 0 only if the results agree.
 */
#include <md5digest/file_digest.h>
#include <md5digest/hasher.h>
#include <md5digest/lanes.h>
#include <md5digest/md5.h>

#include <cstdio>
#include <filesystem>

int main(int, char** argv) {
  md5digest::MD5 md5;
  // This equals b only if the UTF-16 text is hashed as the three bytes a, b, c and not as six.
  const std::string a = md5.DigestStrToHexStr(u"abc");
  const std::string b = md5digest::ToHex(md5digest::DigestBytes("abc"));
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  const std::span<const std::uint8_t> messages[] = {abc};
  const std::string c = md5digest::ToHex(md5digest::DigestMany(messages).at(0));
  // The file layer and its read-ahead thread link too: this program's own file, two ways.
  const std::filesystem::path self(argv[0]);
  const bool files = md5digest::ToHex(md5digest::DigestFile(self)) == md5.DigestFileToHexStr(self);
  std::printf("%s\n", a.c_str());
  return a == "900150983CD24FB0D6963F7D28E17F72" && a == b && a == c && files ? 0 : 1;
}
