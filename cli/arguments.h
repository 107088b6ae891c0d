// arguments.h: a small parser for mvdat's "subcommand [options] operands" command lines.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace mv::cli {

// A command line that cannot be understood: exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParsedArguments {
  std::vector<std::string> operands;
  std::map<std::string, std::vector<std::string>> values;  // option -> every value given
  bool help = false;

  bool Has(const std::string& option) const { return values.contains(option); }
  // The last value given for option, or fallback.
  std::string Last(const std::string& option, const std::string& fallback = "") const;
};

// options_with_value lists the options that take a value ("--names", "-o", ...) and flags
// those that take none (a flag given is in values, with no value); any other word starting
// with "-" is a usage error, except "--help" and "-h", and "-" alone, an operand.
ParsedArguments ParseArguments(const std::vector<std::string>& words,
                               const std::vector<std::string>& options_with_value,
                               const std::vector<std::string>& flags = {});

}  // namespace mv::cli
