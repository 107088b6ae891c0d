// arguments.h: mvdat's options as a table, and the parser of "command [options] operands" lines.
#pragma once

#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv::cli {

// A command line that cannot be understood: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One option of a command. The help, the man page and the completions are made from these.
struct Option {
  char short_name;        // '\0' when the option has only its long form
  const char* long_name;  // "output" for --output
  const char* value;      // what the value is called ("DIR"), or nullptr for a flag
  const char* help;       // lines after the first start with "\n"
};

// What a command line gave. A command reads its options through the entries of its own
// table (args.Has(kOverwriteOption)), never by a spelling: an option that is not in the table
// that the line was parsed against is a fault of the program (std::logic_error), not false.
struct ParsedArguments {
  std::vector<std::string> operands;
  // "--" + long name -> every value given, in order; a flag given has an empty list.
  std::map<std::string, std::vector<std::string>> values;
  bool help = false;
  // Shown once the command has ended, after its own messages and errors.
  mutable std::vector<std::string> later_warnings;

  // Whether option was given: a flag, or an option with a value.
  bool Has(const Option& option) const;
  // Whether the table that the line was parsed against holds option.
  bool Takes(const Option& option) const { return table_.contains(option.long_name); }
  // The last value given for option, or fallback.
  std::string Last(const Option& option, const std::string& fallback = "") const;
  // Every value given for option, in order.
  std::vector<std::string> All(const Option& option) const;

 private:
  friend ParsedArguments ParseArguments(const std::vector<std::string>& words, std::span<const Option> options);
  // The values given for option, none when it was not; throws for an option not in the table.
  const std::vector<std::string>* Given(const Option& option) const;
  std::set<std::string> table_;  // the long names of the options the line was parsed against
};

// A word that asks for help: "-h", "--help", and on Windows also "/?", as its programs take it.
bool IsHelpWord(std::string_view word);

// Reads words against options: "-o DIR", "-oDIR", "--output DIR" and "--output=DIR" alike,
// flags one by one or together ("-vq"); "--" ends the options, "-" alone is an operand, and
// IsHelpWord asks for help. A UsageError names the option it is about.
ParsedArguments ParseArguments(const std::vector<std::string>& words, std::span<const Option> options);

}  // namespace mv::cli
