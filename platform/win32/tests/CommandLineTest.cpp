// A command line split into words as Windows splits it for a new process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/processes.h"

namespace {

TEST(CommandLineTest, SplitsAsWindowsSplits) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> words;
  };
  const Case cases[] = {
      {u"program", {u"program"}},
      {u"  program   a\tb  ", {u"program", u"a", u"b"}},
      {u"\"C:\\Program Files\\Zarn\\app.exe\" -x", {u"C:\\Program Files\\Zarn\\app.exe", u"-x"}},
      // The program's name keeps its backslashes, even before a quote.
      {u"C:\\dir\\\"x\" y", {u"C:\\dir\\x", u"y"}},
      {u"p \"two words\" three", {u"p", u"two words", u"three"}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},
      {u"p a\\\"b", {u"p", u"a\"b"}},
      {u"p \"say \"\"hi\"\"\"", {u"p", u"say \"hi\""}},
      {u"p \"\"", {u"p", u""}},
      {u"p \"open", {u"p", u"open"}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.words)
        << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
