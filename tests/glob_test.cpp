// glob_test.cpp: the Name patterns of "mvdat unpack --only".
#include <gtest/gtest.h>

#include "glob.h"

namespace mv {
namespace {

TEST(Glob, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dds", "sky.dds", true},          {"*.dds", "SKY.DDS", true},
      {"*.dds", "tex\\sky.dds", false},    {"**.dds", "tex\\sky.dds", true},
      {"tex/*.dds", "tex\\sky.dds", true}, {"tex\\*", "TEX/a", true},
      {"**/a", "a", true},                 {"**/a", "x\\y\\a", true},
      {"**/a", "xa", false},               {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},          {"a?b", "a\\b", false},
      {"*", "", true},                     {"", "", true},
      {"", "a", false},                    {"__unknown\\*", "__Unknown\\0000ABCD", true},
      {"a*b*c", "aXbYc", true},            {"a*b*c", "aXbY", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchGlob(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

}  // namespace
}  // namespace mv
