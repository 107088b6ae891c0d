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
  int width = 0;        // kNum: 0 for every width the names use, W for W digits with leading zeros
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

// The values of {num} or {num:W} where the names use numbers of the widths in the mask (bit W
// for W digits): {num:W} its W digits with leading zeros when bit W is set, none otherwise;
// {num} every string of W digits for each W of the mask, the narrowest first, so that it makes
// numbers as the names write them, zero-padded ("007") or not ("20127").
std::vector<std::string> NumbersOfWidths(int width, std::uint32_t widths);
// How many values NumbersOfWidths gives.
std::uint64_t NumberCount(int width, std::uint32_t widths);

}  // namespace mv
