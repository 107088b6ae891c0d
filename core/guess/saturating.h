// saturating.h: counts of names, which overflow 64 bits for the largest patterns, held at the top.
#pragma once

#include <cstdint>
#include <limits>

namespace mv {

inline std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > std::numeric_limits<std::uint64_t>::max() / b) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

inline std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace mv
