// glob.cpp: a backtracking glob matcher over bytes.
#include "glob.h"

#include "paths.h"

namespace mv {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

bool SameByte(char p, char n) { return (IsNameSeparator(p) && IsNameSeparator(n)) || Fold(p) == Fold(n); }

}  // namespace

bool MatchGlob(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    // "**/" also matches no folder at all, so "**/a" matches "a".
    if (!rest.empty() && IsNameSeparator(rest[0]) && MatchGlob(rest.substr(1), name)) return true;
    for (std::size_t i = 0; i <= name.size(); ++i)
      if (MatchGlob(rest, name.substr(i))) return true;
    return false;
  }
  if (pattern[0] == '*') {
    std::string_view rest = pattern.substr(1);
    for (std::size_t i = 0; i <= name.size(); ++i) {
      if (MatchGlob(rest, name.substr(i))) return true;
      if (i < name.size() && IsNameSeparator(name[i])) break;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] == '?') return !IsNameSeparator(name[0]) && MatchGlob(pattern.substr(1), name.substr(1));
  return SameByte(pattern[0], name[0]) && MatchGlob(pattern.substr(1), name.substr(1));
}

}  // namespace mv
