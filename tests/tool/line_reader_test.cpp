#include "base/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// A line that has arrived whole is ready whatever the delimiter: a NUL-ended list's names were
// taken for ones still to come, and handed to the workers one at a time.
TEST(LineReader, AWholeLineIsReadyWhateverTheDelimiter) {
  for (const char delimiter : {'\n', '\0'}) {
    SCOPED_TRACE(testing::Message() << "delimiter " << int{delimiter});
    const std::unique_ptr<std::FILE, FileClose> file(std::tmpfile());
    ASSERT_TRUE(file);
    std::string text = "first|second|third|last";
    for (char& c : text) {
      if (c == '|') c = delimiter;
    }
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
    ASSERT_EQ(std::fflush(file.get()), 0);
    std::rewind(file.get());

    md5tool::LineReader reader(file.get(), delimiter);
    std::string_view line;
    for (const std::string_view expected : {"first", "second"}) {
      ASSERT_TRUE(reader.Next(line));
      EXPECT_EQ(line, expected);
      EXPECT_TRUE(reader.LineReady()) << "after " << expected;
    }
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "third");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(reader.Next(line));
    EXPECT_TRUE(reader.LineReady());
    EXPECT_EQ(reader.Error(), 0);
  }
}

}  // namespace
