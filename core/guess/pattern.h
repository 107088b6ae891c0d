// pattern.h: the shapes of names a search tries: literal text and slots filled from value lists.
#pragma once

#include <cstdint>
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

// The values of {num} or {num:W} where the names use numbers of the widths in the mask (bit W
// for W digits): {num:W} all of its values when bit W is set, none otherwise; {num} the numbers
// from 0 with at most as many digits as the widest (and at most 4).
std::vector<std::string> NumbersOfWidths(int width, std::uint32_t widths);
// How many values NumbersOfWidths gives.
std::uint64_t NumberCount(int width, std::uint32_t widths);

}  // namespace mv
