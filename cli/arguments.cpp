// arguments.cpp: parsing options and operands.
#include "arguments.h"

#include <algorithm>

namespace mv::cli {

std::string ParsedArguments::Last(const std::string& option, const std::string& fallback) const {
  auto it = values.find(option);
  return it == values.end() || it->second.empty() ? fallback : it->second.back();
}

ParsedArguments ParseArguments(const std::vector<std::string>& words,
                               const std::vector<std::string>& options_with_value,
                               const std::vector<std::string>& flags) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || word == "-" || word.empty() || word[0] != '-') {
      parsed.operands.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      parsed.help = true;
      continue;
    }
    std::string option = word;
    std::string value;
    bool inline_value = false;
    if (std::size_t eq = word.find('='); word.starts_with("--") && eq != std::string::npos) {
      option = word.substr(0, eq);
      value = word.substr(eq + 1);
      inline_value = true;
    }
    if (std::find(flags.begin(), flags.end(), option) != flags.end()) {
      if (inline_value) throw UsageError("option " + option + " takes no value");
      parsed.values[option];
      continue;
    }
    if (std::find(options_with_value.begin(), options_with_value.end(), option) == options_with_value.end())
      throw UsageError("unknown option " + option);
    if (!inline_value) {
      if (i + 1 == words.size()) throw UsageError("option " + option + " needs a value");
      value = words[++i];
    }
    parsed.values[option].push_back(value);
  }
  return parsed;
}

}  // namespace mv::cli
