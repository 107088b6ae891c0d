// hash_step.h: the mode-6 step forward and backward, for searches that hash millions of names.
// The library hashes one whole name per call; a search needs the step itself (the library's
// own, from mv_hash_rules.h), to share the state of a common prefix and to take a known ending
// off a hash. Every name that a search reports is checked again with mv_gethash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mvlib/mv_hash_rules.h"

namespace mv {

inline constexpr std::uint32_t kHashStart = MV_HASH_START;
// 31 x 0xBDEF7BDF = 1 modulo 2^32.
inline constexpr std::uint32_t kInverseOf31 = 0xBDEF7BDFu;

// The state before a step (mv_step6 is the step forward), from the state after it and the
// value it hashed: the multiply by 31 is undone by its inverse, t ^= t >> 2 by
// t ^ t>>2 ^ t>>4 ^ ... ^ t>>30.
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
