// hash_text.cpp: the Hash text format.
#include "core/hash_text.h"

#include <charconv>

namespace mv {

// Turns 32-bit values into hexadecimal digits and reads hashes, numbers and byte counts back from
// text. HashText makes the string that WriteHashText fills from its last digit to its first; out
// needs room for eight bytes and gets no terminating zero. The three parsers share no state and
// answer nullopt for text they refuse, so a refusal differs from a parsed zero.
void WriteHashText(std::uint32_t value, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 7; i >= 0; --i) {
    out[i] = kDigits[value & 0xF];
    value >>= 4;
  }
}

std::string HashText(std::uint32_t value) {
  std::string text(8, '0');
  WriteHashText(value, text.data());
  return text;
}

std::optional<std::uint32_t> ParseHashText(std::string_view text) {
  // A bare "0x" is too short to lose its prefix and then fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::nullopt;
    value = (value << 4) | digit;
  }
  return value;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // from_chars takes a "-" in front; the digits alone are a number here.
  if (text.empty() || text[0] == '-') return std::nullopt;
  std::uint32_t value = 0;
  // A value past 4294967295 sets error; "12a" stops early and fails the test of end.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  unsigned shift = 0;
  if (!text.empty()) {
    const char unit = static_cast<char>(text.back() & ~0x20);  // a letter in upper case
    shift = unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0;
  }
  if (shift != 0) text.remove_suffix(1);
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The shift must lose no bits: with G the largest count taken is 17179869183.
  if (value > (~std::uint64_t{0} >> shift)) return std::nullopt;
  return value << shift;
}

}  // namespace mv
