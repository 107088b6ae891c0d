// hash_step.h: the mode-6 step forward and backward, for searches that hash millions of names.
// The library hashes one whole name per call; a search needs the step itself, to share the
// state of a common prefix and to take a known ending off a hash. Every name that a search
// reports is checked again with mv_gethash, so this copy of the step can never add a wrong name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

inline constexpr std::uint32_t kHashStart = 0x71E315B1u;
// 31 x 0xBDEF7BDF = 1 modulo 2^32.
inline constexpr std::uint32_t kInverseOf31 = 0xBDEF7BDFu;

// "." and "\" add nothing to the hash.
constexpr bool IsSkippedByHash(unsigned char b) { return b == 0x2E || b == 0x5C; }

// The 6-bit value of a hashed byte; bytes above "Z" are folded down by 0x20 first.
constexpr std::uint32_t HashCharValue(unsigned char b) {
  std::uint32_t c = b;
  if (c > 0x5A) c -= 0x20;
  return (c - 0x20) & 63u;
}

constexpr std::uint32_t HashStep(std::uint32_t h, std::uint32_t v) {
  std::uint32_t t = h + v * 0x20001u;
  t ^= t >> 2;
  return t * 31u + v;
}

// The state before a step, from the state after it and the value it hashed: the multiply
// by 31 is undone by its inverse, t ^= t >> 2 by t ^ t>>2 ^ t>>4 ^ ... ^ t>>30.
constexpr std::uint32_t HashStepBack(std::uint32_t h, std::uint32_t v) {
  std::uint32_t t = (h - v) * kInverseOf31;
  t ^= t >> 2;
  t ^= t >> 4;
  t ^= t >> 8;
  t ^= t >> 16;
  return t - v * 0x20001u;
}

// The character values of the hashed bytes of text, one byte each, "." and "\" left out.
std::string HashValues(std::string_view text);

// h stepped forward over values (as HashValues gives them).
std::uint32_t HashForward(std::uint32_t h, std::string_view values);

// The state that HashForward(state, values) turns into h.
std::uint32_t HashBackward(std::uint32_t h, std::string_view values);

// How many leading bytes of name the hash reads: a trailing "(ps2)" is dropped, and then a
// trailing "(gc)", each once, the letters in either case, every other byte exactly.
std::size_t HashedLength(std::string_view name);

}  // namespace mv
