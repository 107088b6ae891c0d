// pattern.cpp: reading pattern texts and the values of the number slots.
#include "core/guess/pattern.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/error.h"
#include "core/messages.h"

namespace mv {
namespace {

// {num:W} for a width, or the unpadded numbers of at most `digits` digits for width 0.
std::vector<std::string> NumbersUpTo(int width, int digits) {
  int count = 1;
  for (int i = 0; i < (width > 0 ? width : digits); ++i) count *= 10;
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(count));
  char text[16];
  for (int n = 0; n < count; ++n) {
    std::snprintf(text, sizeof text, "%0*d", width, n);
    values.emplace_back(text);
  }
  return values;
}

PatternPart SlotFromName(std::string_view text, std::string_view name) {
  static constexpr std::pair<std::string_view, SlotKind> kSlots[] = {
      {"dir", SlotKind::kDir}, {"word", SlotKind::kWord}, {"ext", SlotKind::kExt}, {"num", SlotKind::kNum}};
  for (const auto& [slot, kind] : kSlots)
    if (name == slot) return {kind, "", 0};
  if (name.starts_with("num:")) {
    if (name.size() != 5 || name[4] < '1' || name[4] > '0' + kMaxNumWidth)
      throw Error(PatternWidthText(text, kMaxNumWidth));
    return {SlotKind::kNum, "", name[4] - '0'};
  }
  throw Error(PatternUnknownSlotText(text, name));
}

}  // namespace

Pattern ParsePattern(std::string_view text) {
  Pattern pattern{std::string(text), {}};
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) pattern.parts.push_back({SlotKind::kLiteral, literal, 0});
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      literal += '}';
      ++i;
    } else if (text[i] != '{') {
      literal += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '{') {
      literal += '{';
      ++i;
    } else {
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) throw Error(PatternUnclosedText(text));
      flush();
      pattern.parts.push_back(SlotFromName(text, text.substr(i + 1, close - i - 1)));
      i = close;
    }
  }
  flush();
  if (pattern.parts.empty()) throw Error(PatternEmptyText(text));
  return pattern;
}

std::vector<std::string> DefaultPatterns() {
  return {"{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}{num:2}{ext}", "{dir}{word}_{word}{ext}"};
}

std::vector<std::string> NumberValues(int width) { return NumbersUpTo(width, 4); }

namespace {

// The digits of the numbers of NumbersOfWidths for width 0: as many as the widest width (at most 4).
int UnpaddedDigits(std::uint32_t widths) {
  int digits = 0;
  for (int w = 1; w <= kMaxNumWidth; ++w)
    if ((widths >> w & 1u) != 0) digits = std::min(w, 4);
  return digits;
}

}  // namespace

std::vector<std::string> NumbersOfWidths(int width, std::uint32_t widths) {
  if (NumberCount(width, widths) == 0) return {};
  return width > 0 ? NumbersUpTo(width, 0) : NumbersUpTo(0, UnpaddedDigits(widths));
}

std::uint64_t NumberCount(int width, std::uint32_t widths) {
  const int digits = width > 0 ? ((widths >> width & 1u) != 0 ? width : 0) : UnpaddedDigits(widths);
  if (digits == 0) return 0;
  std::uint64_t count = 1;
  for (int i = 0; i < digits; ++i) count *= 10;
  return count;
}

}  // namespace mv
