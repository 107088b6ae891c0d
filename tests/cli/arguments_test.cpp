// arguments_test.cpp: mvdat's option parser: the spellings of an option, flags together, "--",
// repeated options in order, and errors that name the option.
#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace mv::cli {
namespace {

// Each row gives the short letter ('\0' for none), the long name and the placeholder of the value;
// a null placeholder makes the option a flag. The last test takes rows by position, so new ones
// belong at the end.
const std::vector<Option> kOptions = {
    {'o', "output", "DIR", ""}, {'\0', "names", "FILE", ""}, {'v', "verbose", nullptr, ""},
    {'q', "quiet", nullptr, ""}, {'\0', "dry-run", nullptr, ""},
};

// Splits at every single space, so two spaces in a row, or one at the end, give an empty word, and
// a value can't hold a space. An empty line gives no words. For "a.dat -o", start goes from 0 to 6
// to 9, which is past the size of 8 and ends the loop.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= line.size() && !line.empty()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Operands and options as one text: "operand|--option=value|--flag|".
std::string Shown(const ParsedArguments& args) {
  // An option without values shows as a bare name and one with an empty value as "--output=", so
  // the two can be told apart. Options follow the order of args.values, not of the line: "-vq"
  // shows quiet before verbose.
  std::string out;
  for (const std::string& operand : args.operands) out += operand + "|";
  for (const auto& [option, values] : args.values) {
    if (values.empty()) out += option + "|";
    for (const std::string& value : values) out += option + "=" + value + "|";
  }
  return out + (args.help ? "help" : "");
}

TEST(Arguments, EverySpellingOfAnOption) {
  struct Case {
    const char* line;
    const char* parsed;
  } cases[] = {
      {"a.dat -o out", "a.dat|--output=out|"},
      {"a.dat -oout", "a.dat|--output=out|"},
      {"a.dat --output=out", "a.dat|--output=out|"},
      {"a.dat --output out", "a.dat|--output=out|"},
      {"--output= a.dat", "a.dat|--output=|"},
      {"-o -v a.dat", "a.dat|--output=-v|"},  // a value may start with "-"
      {"-vq a.dat", "a.dat|--quiet|--verbose|"},
      {"-vqo out", "--output=out|--quiet|--verbose|"},
      {"--dry-run -- -o --names", "-o|--names|--dry-run|"},
      {"- a.dat", "-|a.dat|"},
      {"--names 1.list --names=2.list -o x -o y", "--names=1.list|--names=2.list|--output=x|--output=y|"},
      {"a.dat --help", "a.dat|help"},
      {"-h", "help"},
  };
  // In "-vqo out", v and q are flags and o, the last letter, takes the next word; in "-oout" the
  // value is the rest of the word itself. After "--" even "-o" is an operand, and so is a lone
  // "-".
  for (const Case& c : cases) EXPECT_EQ(Shown(ParseArguments(Words(c.line), kOptions)), c.parsed) << c.line;
}

TEST(Arguments, ErrorsNameTheOption) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"--bogus", "unknown option --bogus"},
      {"--bogus=1", "unknown option --bogus"},
      {"-x", "unknown option -x"},
      {"-vx", "unknown option -x"},
      {"a.dat -o", "option -o/--output needs a value (DIR)"},
      {"--names", "option --names needs a value (FILE)"},
      {"--verbose=yes", "option -v/--verbose takes no value"},
      {"--dry-run=", "option --dry-run takes no value"},
      {"--out x", "unknown option --out"},  // no abbreviations: a later option could make one ambiguous
  };
  for (const Case& c : cases) {
    try {
      ParseArguments(Words(c.line), kOptions);
      // Reached when the parser accepts the line. An exception of another type isn't caught here
      // and fails the test as well.
      ADD_FAILURE() << c.line << " parsed";
    } catch (const UsageError& e) {
      // The whole text is compared. "-vx" must blame x alone, and a missing value must show both
      // spellings and the placeholder: "-o/--output" and "(DIR)".
      EXPECT_STREQ(e.what(), c.error) << c.line;
    }
  }
}

// A command reads what was given through the entries of its table; an option of no table the
// line was parsed against is the program's fault, never a quiet "not given".
TEST(Arguments, ACommandReadsItsOptionsThroughItsTable) {
  // Bound by position to the rows of the table above.
  const Option& output = kOptions[0];
  const Option& names = kOptions[1];
  const Option& verbose = kOptions[2];
  struct Case {
    const char* line;
    bool verbose;
    const char* last_output;
    std::vector<std::string> names;
  } cases[] = {
      {"a.dat", false, "fallback", {}},
      {"-v -o x -o y", true, "y", {}},
      {"--output= --names 1 --names=2", false, "", {"1", "2"}},
      {"-- -v", false, "fallback", {}},
  };
  for (const Case& c : cases) {
    const ParsedArguments args = ParseArguments(Words(c.line), kOptions);
    EXPECT_EQ(args.Has(verbose), c.verbose) << c.line;
    // The last of several values wins, so "-o x -o y" gives "y". The fallback stands in when the
    // option is absent, not when its value is empty: "--output=" gives "".
    EXPECT_EQ(args.Last(output, "fallback"), c.last_output) << c.line;
    EXPECT_EQ(args.All(names), c.names) << c.line;
  }
  // A well-formed option that kOptions lacks. Asking for it must throw even though the line gives
  // no options at all, so a command that uses the wrong table fails on its first run.
  const Option other_table = {'\0', "overwrite", nullptr, ""};
  const ParsedArguments args = ParseArguments(Words("a.dat"), kOptions);
  EXPECT_THROW(args.Has(other_table), std::logic_error);
  EXPECT_THROW(args.Last(other_table), std::logic_error);
  EXPECT_THROW(args.All(other_table), std::logic_error);
}

}  // namespace
}  // namespace mv::cli
