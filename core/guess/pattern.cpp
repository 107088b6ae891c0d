// pattern.cpp: reading pattern texts and the values of the number slots.
#include "core/guess/pattern.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/error.h"
#include "core/messages.h"

namespace mv {
namespace {

// Every string of `width` digits, from 0 on, zero-padded.
void AddNumbersOfWidth(int width, std::vector<std::string>& values) {
  int count = 1;
  for (int i = 0; i < width; ++i) count *= 10;
  char text[16];
  for (int n = 0; n < count; ++n) {
    std::snprintf(text, sizeof text, "%0*d", width, n);
    values.emplace_back(text);
  }
}

std::uint64_t PowerOfTen(int exponent) {
  std::uint64_t power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

bool HasWidth(std::uint32_t widths, int width) { return width >= 1 && width <= kMaxNumWidth && (widths >> width & 1u); }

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
  return {"{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}_{word}{ext}", "{dir}{word}-{word}{ext}"};
}

std::vector<std::string> NumbersOfWidths(int width, std::uint32_t widths) {
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(NumberCount(width, widths)));
  for (int w = 1; w <= kMaxNumWidth; ++w)
    if ((width == 0 || width == w) && HasWidth(widths, w)) AddNumbersOfWidth(w, values);
  return values;
}

std::uint64_t NumberCount(int width, std::uint32_t widths) {
  std::uint64_t count = 0;
  for (int w = 1; w <= kMaxNumWidth; ++w)
    if ((width == 0 || width == w) && HasWidth(widths, w)) count += PowerOfTen(w);
  return count;
}

}  // namespace mv
