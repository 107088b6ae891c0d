// glob_test.cpp: the Name patterns of "mvdat list --only" and "mvdat unpack --only".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/glob.h"

namespace mv {
namespace {

TEST(Glob, Matches) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // Without a separator: the file part, at any depth.
      {"*.dds", "sky.dds", true},
      {"*.dds", "SKY.DDS", true},
      {"*.dds", "tex\\sky.dds", true},
      {"*.mo", "locale\\de\\LC_MESSAGES\\app.mo", true},
      {"*.dds", "tex.dds\\sky.png", false},
      {"sky*", "tex\\sky.dds", true},
      {"tex*", "tex\\sky.dds", false},
      {"**.dds", "tex\\sky.dds", true},
      {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},
      {"a?b", "a\\b", false},
      // With a separator: the whole Name; "*" stays within a level, "**" does not.
      {"tex/*.dds", "tex\\sky.dds", true},
      {"tex/*.dds", "tex\\a\\sky.dds", false},
      {"tex/**.dds", "tex\\a\\sky.dds", true},
      {"tex/*.dds", "old\\tex\\sky.dds", false},
      {"tex\\*", "TEX/a", true},
      {"**/a", "a", true},
      {"**/a", "x\\y\\a", true},
      {"**/a", "xa", false},
      {"a/**/b", "a\\b", true},
      {"a/**/b", "a\\x\\y\\b", true},
      {"a/?/b", "a\\\\b", false},
      {"__unknown\\*", "__Unknown\\0000ABCD", true},
      // Sets.
      {"[abc]*", "b.txt", true},
      {"[abc]*", "d.txt", false},
      {"[a-c]*", "B.txt", true},
      {"[A-C]*", "b.txt", true},
      {"[a-c]*", "d.txt", false},
      {"[!x]*", "y.txt", true},
      {"[!x]*", "X.txt", false},
      {"[^x]*", "x.txt", false},
      {"[]x]", "]", true},
      {"[a-]", "-", true},
      {"a[/]b", "a\\b", false},
      {"a[!b]c", "a/c", false},
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      // Groups.
      {"{de,fr}\\*.mo", "de\\a.mo", true},
      {"{de,fr}\\*.mo", "FR\\a.mo", true},
      {"{de,fr}\\*.mo", "it\\a.mo", false},
      {"*.{dds,png}", "a\\b.png", true},
      {"*.{dds,png}", "a\\b.tga", false},
      {"a{,b}c", "ac", true},
      {"a{,b}c", "abc", true},
      {"{a,{b,c}d}", "cd", true},
      {"{a,{b,c}d}", "c", false},
      {"{a,[}]}", "}", true},
      {"{a", "{a", true},
      {"a}", "a}", true},
      {"a,b", "a,b", true},
      {"{tex/**,*.ogg}", "tex\\a\\b.dds", true},
      {"{tex/**,*.ogg}", "music\\a.ogg", false},
      // Edges.
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"***", "a\\b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Glob(c.pattern).Matches(c.name), c.match) << c.pattern << " ~ " << c.name;
}

// Patterns that drive a backtracking matcher into exponential time are matched all the same
// (the time is a benchmark's; here the answers).
TEST(Glob, ManyStarsGiveTheRightAnswer) {
  std::string name(60, 'a');
  EXPECT_FALSE(Glob("*a*a*a*a*a*a*a*b").Matches(name));
  EXPECT_TRUE(Glob("*a*a*a*a*a*a*a*a").Matches(name));
  std::string stars;
  for (int i = 0; i < 30000; ++i) stars += "*a";
  const std::string long_name(30000, 'a');
  EXPECT_FALSE(Glob(stars + "b").Matches(long_name));
  EXPECT_TRUE(Glob(stars).Matches(long_name));
  EXPECT_FALSE(Glob(stars).Matches(std::string(29999, 'a')));
  // Past 64 levels, groups stand for themselves.
  const std::string nested = std::string(5000, '{') + "a" + std::string(5000, '}');
  EXPECT_TRUE(Glob(nested).Matches(std::string(5000 - 64, '{') + "a" + std::string(5000 - 64, '}')));
  EXPECT_TRUE(Glob(std::string(60000, '{') + "a").Matches(std::string(60000, '{') + "a"));
  EXPECT_TRUE(Glob(std::string(60000, '[')).Matches(std::string(60000, '[')));
}

// A plain backtracking reading of the same rules, for patterns of the tokens below, which
// the automaton must agree with on every pair: it checks the live states that are dropped.
bool Reference(const std::vector<std::string>& p, std::size_t i, std::string_view n) {
  if (i == p.size()) return n.empty();
  const std::string& t = p[i];
  if (t == "**/" && Reference(p, i + 1, n)) return true;
  if (t == "*" || t == "**" || t == "**/") {
    for (std::size_t k = 0; k <= n.size(); ++k) {
      if (t == "**/" ? k < n.size() && n[k] == '/' && Reference(p, i + 1, n.substr(k + 1))
                     : Reference(p, i + 1, n.substr(k)))
        return true;
      if (t == "*" && k < n.size() && n[k] == '/') break;
    }
    return false;
  }
  if (t == "{a,b*}") {
    std::vector<std::string> a = p, b = p;
    a[i] = "a";
    b[i] = "b";
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(i) + 1, "*");
    return Reference(a, i, n) || Reference(b, i, n);
  }
  if (n.empty()) return false;
  const bool one = t == "?" ? n[0] != '/' : t == "[!a]" ? n[0] != '/' && n[0] != 'a' : t[0] == n[0];
  return one && Reference(p, i + 1, n.substr(1));
}

TEST(Glob, AgreesWithBacktracking) {
  const std::vector<std::string> tokens = {"a", "b", "/", "*", "**", "**/", "?", "[!a]", "{a,b*}"};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> pattern;
    std::string text = "/";  // a separator first: the whole Name is matched
    for (int k = std::uniform_int_distribution<int>(0, 6)(random); k > 0; --k) {
      const std::string& token = tokens[random() % tokens.size()];
      // Stars in a row are one run, and "**" before a separator is "**/".
      if (text.back() == '*' && (token[0] == '*' || token[0] == '/')) continue;
      pattern.push_back(token);
      text += token;
    }
    std::string name = "/";
    for (int k = std::uniform_int_distribution<int>(0, 8)(random); k > 0; --k) name += "ab/"[random() % 3];
    pattern.insert(pattern.begin(), "/");
    EXPECT_EQ(Glob(text).Matches(name), Reference(pattern, 0, name)) << text << " ~ " << name;
  }
}

// The filter of a run's --only and its report, which mvdat and the Python module share: a Name
// is taken when any pattern matches it, and each pattern that matched none has its error.
TEST(GlobSet, FiltersARunAndNamesThePatternsThatMatchedNothing) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> names;
    std::string taken;  // the Names the filter took, each followed by "|"
    std::vector<std::string> errors;
  } cases[] = {
      {{"*.dds"}, {"a\\sky.dds", "b.ogg"}, "a\\sky.dds|", {}},
      {{"*.dds", "*.none", "b.*"}, {"a.dds", "b.ogg"}, "a.dds|b.ogg|", {"--only \"*.none\" matched no entry"}},
      // A Name that a first pattern took still counts for a later one that has not matched yet.
      {{"*", "a.*"}, {"a.dds"}, "a.dds|", {}},
      {{"x", "y"}, {}, "", {"--only \"x\" matched no entry", "--only \"y\" matched no entry"}},
  };
  for (const Case& c : cases) {
    GlobSet globs(c.patterns);
    const std::function<bool(std::string_view)> filter = globs.Filter();
    ASSERT_TRUE(filter);
    std::string taken;
    for (const std::string& name : c.names)
      if (filter(name)) taken += name + "|";
    EXPECT_EQ(taken, c.taken) << c.patterns[0];
    EXPECT_EQ(globs.UnmatchedErrors(), c.errors) << c.patterns[0];
  }
  // No pattern: no filter at all, every Name is taken, and nothing is reported.
  GlobSet none({});
  EXPECT_FALSE(none.Filter());
  EXPECT_TRUE(none.UnmatchedErrors().empty());
}

}  // namespace
}  // namespace mv
