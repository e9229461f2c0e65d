#ifndef MD5DIGEST_TESTS_TEMP_DIR_H
#define MD5DIGEST_TESTS_TEMP_DIR_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace md5digest::test {

// A fresh directory for one test, removed with everything in it afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("md5digest-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
  }

  // A file of the given size that takes no disk space where the file system allows.
  std::filesystem::path Sparse(const std::string& name, std::uintmax_t size) {
    const auto path = Write(name, {});
    std::filesystem::resize_file(path, size);
    return path;
  }

  std::filesystem::path dir_;
};

}  // namespace md5digest::test

#endif  // MD5DIGEST_TESTS_TEMP_DIR_H
