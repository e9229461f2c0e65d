// Digests its arguments as strings, or RFC 1321's "abc" when there are none.
#include <iostream>
#include <string>

#include <md5digest/md5.h>

int main(int argc, char** argv) {
  md5digest::MD5 md5;
  try {
    if (argc < 2) {
      std::cout << md5.DigestStrToHexStr(u"abc") << "  \"abc\"\n";
      return 0;
    }
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      std::u16string text(arg.begin(), arg.end());  // ASCII arguments; see the tool for UTF-8
      std::cout << md5.DigestStrToHexStr(text) << "  \"" << arg << "\"\n";
    }
  } catch (const md5digest::Error& e) {
    std::cerr << "md5digest-example: error " << e.number() << ": " << e.what() << '\n';
    return 1;
  }
}
