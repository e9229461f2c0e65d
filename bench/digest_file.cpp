// Prints md5sum's line for each file, through the Hasher's DigestFile (reading ahead): the
// program bench/large_file.sh times against md5sum.
#include <cstdio>

#include "md5digest/file_digest.h"
#include "md5digest/hasher.h"
#include "md5digest/md5.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    try {
      const std::string hex =
          md5digest::ToHex(md5digest::DigestFile(argv[i]), md5digest::HexCase::Lower);
      std::printf("%s  %s\n", hex.c_str(), argv[i]);
    } catch (const md5digest::Error& e) {
      std::fprintf(stderr, "md5digest-digest-file: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}
