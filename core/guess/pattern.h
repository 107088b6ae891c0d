// pattern.h: the shapes of names a search tries: literal text and slots filled from value lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mv {

enum class SlotKind { kLiteral, kDir, kWord, kNum, kExt };

struct PatternPart {
  SlotKind kind = SlotKind::kLiteral;
  std::string literal;  // kLiteral only
  int width = 0;        // kNum: 0 for 0 to 9999 as written, W for W digits with leading zeros
};

// Text such as "{dir}{word}_{word}{ext}". "{{" and "}}" stand for a brace.
struct Pattern {
  std::string text;
  std::vector<PatternPart> parts;
};

inline constexpr int kMaxNumWidth = 6;

// Throws Error naming the fault: an unknown slot, an open brace, a width outside 1 to 6.
Pattern ParsePattern(std::string_view text);

// The patterns tried when none are given.
std::vector<std::string> DefaultPatterns();

// The values of {num} (width 0) or {num:W}.
std::vector<std::string> NumberValues(int width);

}  // namespace mv
