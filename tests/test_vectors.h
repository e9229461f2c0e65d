// The shared MD5 test vectors (tests/vectors/md5.txt), read for the C++ tests; the Python and
// COM tests read the same file.
#ifndef MD5DIGEST_TESTS_TEST_VECTORS_H
#define MD5DIGEST_TESTS_TEST_VECTORS_H

#include <cstddef>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace md5digest::test {

struct Vector {
  std::string digest;   // upper case
  std::string message;  // its bytes, ASCII
};

// MD5DIGEST_TEST_VECTORS is the file's path, set by tests/CMakeLists.txt.
inline std::vector<Vector> ReadVectors(const char* path = MD5DIGEST_TEST_VECTORS) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::vector<Vector> vectors;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Vector v;
    std::size_t length = 0;
    fields >> v.digest >> length;
    const std::size_t text_at = line.find(' ', line.find(' ') + 1);
    const std::string text = text_at == std::string::npos ? "" : line.substr(text_at + 1);
    if (!fields || v.digest.size() != 32 || (length != 0 && text.empty())) {
      throw std::runtime_error("malformed vector: " + line);
    }
    while (v.message.size() < length) v.message += text;
    v.message.resize(length);
    vectors.push_back(std::move(v));
  }
  if (vectors.empty()) throw std::runtime_error(std::string("no vectors in ") + path);
  return vectors;
}

}  // namespace md5digest::test

#endif  // MD5DIGEST_TESTS_TEST_VECTORS_H
