// arguments.cpp: parsing options and operands.
#include "cli/arguments.h"

#include <algorithm>

namespace mv::cli {
namespace {

// Turns command-line words into operands and option values, and answers a command's questions
// about them. ParseArguments looks up each option word in the caller's table and files its values
// under Key, so that -o and --output share one list. Has, Last and All read those lists back
// through Given, which first checks that the option was in the table. A mistake in the words ends
// in a UsageError, a question about an option outside the table in a std::logic_error.
std::string Key(const Option& option) { return std::string("--") + option.long_name; }

// The option as an error names it: both forms, so that either spelling is recognised.
std::string Shown(const Option& option) {
  // An option 'o' with the long name "output" is shown as "-o/--output"; one whose short_name is
  // '\0' as its long form alone.
  return option.short_name ? std::string("-") + option.short_name + "/" + Key(option) : Key(option);
}

const Option* FindLong(std::span<const Option> options, const std::string& name) {
  auto it = std::find_if(options.begin(), options.end(), [&](const Option& o) { return name == o.long_name; });
  return it == options.end() ? nullptr : &*it;
}

const Option* FindShort(std::span<const Option> options, char name) {
  auto it = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.short_name == name; });
  return it == options.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<std::string>* ParsedArguments::Given(const Option& option) const {
  if (!table_.contains(option.long_name))
    throw std::logic_error("option --" + std::string(option.long_name) + " is not in the command's table");
  auto it = values.find(Key(option));
  return it == values.end() ? nullptr : &it->second;
}

bool ParsedArguments::Has(const Option& option) const { return Given(option) != nullptr; }

std::string ParsedArguments::Last(const Option& option, const std::string& fallback) const {
  const std::vector<std::string>* given = Given(option);
  // A flag that was given has an empty list, on which back() would be undefined, so it yields
  // fallback just as an absent option does.
  return given == nullptr || given->empty() ? fallback : given->back();
}

std::vector<std::string> ParsedArguments::All(const Option& option) const {
  const std::vector<std::string>* given = Given(option);
  return given == nullptr ? std::vector<std::string>{} : *given;
}

bool IsHelpWord(std::string_view word) {
#ifdef _WIN32
  if (word == "/?") return true;
#endif
  return word == "--help" || word == "-h";
}

ParsedArguments ParseArguments(const std::vector<std::string>& words, std::span<const Option> options) {
  ParsedArguments parsed;
  // Each option of the table is recorded, given or not, so that Given can tell an option left out
  // from one the command never declared.
  for (const Option& option : options) parsed.table_.insert(option.long_name);
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Tested before anything else, so a help word is seen even where "/?" would pass for an
    // operand; after "--" it is an operand like other words.
    if (!options_ended && IsHelpWord(word)) {
      parsed.help = true;
      continue;
    }
    if (options_ended || word == "-" || word.size() < 2 || word[0] != '-') {
      parsed.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // The value that follows the option's word, for an option that takes one.
    auto next_value = [&](const Option& option) {
      // The next word is taken whatever it looks like: "-o -v" gives -o the value "-v". Advancing
      // i keeps the outer loop from reading that word again.
      if (i + 1 == words.size()) throw UsageError("option " + Shown(option) + " needs a value (" + option.value + ")");
      return words[++i];
    };
    if (word.starts_with("--")) {
      const std::size_t eq = word.find('=');
      // Only the first '=' divides: in "--output=a=b" eq is 8, the name is the 6 characters from
      // 2, "output", and the value is "a=b".
      const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      const Option* option = FindLong(options, name);
      if (!option) throw UsageError("unknown option --" + name);
      // operator[] creates the list if there is none, and for a flag that empty list is the only
      // sign that it was given.
      std::vector<std::string>& values = parsed.values[Key(*option)];
      if (!option->value) {
        if (eq != std::string::npos) throw UsageError("option " + Shown(*option) + " takes no value");
      } else {
        // "--output=" gives an empty value; it does not reach for the next word.
        values.push_back(eq != std::string::npos ? word.substr(eq + 1) : next_value(*option));
      }
      continue;
    }
    // Short options: flags may stand together; an option with a value takes the rest of the word.
    for (std::size_t k = 1; k < word.size(); ++k) {
      const Option* option = FindShort(options, word[k]);
      if (!option) throw UsageError(std::string("unknown option -") + word[k]);
      std::vector<std::string>& values = parsed.values[Key(*option)];
      if (!option->value) continue;
      // In "-vqoDIR" the loop passes the flags v and q, and at k = 3 the option o takes "DIR".
      // When its letter ends the word, the next word is the value.
      values.push_back(k + 1 < word.size() ? word.substr(k + 1) : next_value(*option));
      break;
    }
  }
  return parsed;
}

}  // namespace mv::cli
