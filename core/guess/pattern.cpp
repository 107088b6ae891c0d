// pattern.cpp: reading pattern texts and the values of the number slots.
#include "pattern.h"

#include <cstdio>
#include <utility>

#include "error.h"

namespace mv {
namespace {

[[noreturn]] void Fail(std::string_view text, const std::string& why) {
  throw Error("pattern \"" + std::string(text) + "\": " + why);
}

PatternPart SlotFromName(std::string_view text, std::string_view name) {
  static constexpr std::pair<std::string_view, SlotKind> kSlots[] = {
      {"dir", SlotKind::kDir}, {"word", SlotKind::kWord}, {"ext", SlotKind::kExt}, {"num", SlotKind::kNum}};
  for (const auto& [slot, kind] : kSlots)
    if (name == slot) return {kind, "", 0};
  if (name.starts_with("num:")) {
    if (name.size() != 5 || name[4] < '1' || name[4] > '0' + kMaxNumWidth)
      Fail(text, "the width of {num:W} is a digit from 1 to " + std::to_string(kMaxNumWidth));
    return {SlotKind::kNum, "", name[4] - '0'};
  }
  Fail(text, "unknown slot {" + std::string(name) + "}; the slots are {dir}, {word}, {num}, {num:W} and {ext}");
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
      if (close == std::string_view::npos) Fail(text, "a slot is opened with \"{\" and never closed");
      flush();
      pattern.parts.push_back(SlotFromName(text, text.substr(i + 1, close - i - 1)));
      i = close;
    }
  }
  flush();
  if (pattern.parts.empty()) Fail(text, "it is empty");
  return pattern;
}

std::vector<std::string> DefaultPatterns() {
  return {"{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}{num:2}{ext}", "{dir}{word}_{word}{ext}"};
}

std::vector<std::string> NumberValues(int width) {
  int count = 10000;
  if (width > 0) {
    count = 1;
    for (int i = 0; i < width; ++i) count *= 10;
  }
  std::vector<std::string> values;
  values.reserve(static_cast<std::size_t>(count));
  char digits[16];
  for (int n = 0; n < count; ++n) {
    std::snprintf(digits, sizeof digits, "%0*d", width, n);
    values.emplace_back(digits);
  }
  return values;
}

}  // namespace mv
