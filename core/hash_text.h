// hash_text.h: a 32-bit value as eight upper-case hexadecimal digits, and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Eight upper-case hex digits, leading zeros kept: 0xABCD gives "0000ABCD".
std::string HashText(std::uint32_t value);

// Writes the eight digits into out without allocating.
void WriteHashText(std::uint32_t value, char* out);

// Reads one to eight hex digits, with or without a "0x" prefix, in either case.
std::optional<std::uint32_t> ParseHashText(std::string_view text);

// Reads a 32-bit number written in decimal, or in hexadecimal after "0x" or "0X": "010" is
// ten, never eight. No sign, blank or other byte is taken.
std::optional<std::uint32_t> ParseNumber(std::string_view text);

// Reads a count of bytes written in decimal digits, alone or followed by K, M or G (either
// case; units of 1024): "512K", "1G", "0". Nothing that would not fit in 64 bits is taken.
std::optional<std::uint64_t> ParseSize(std::string_view text);

}  // namespace mv
