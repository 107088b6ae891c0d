// hash_step.cpp: the values of a text and the steps over them.
#include "hash_step.h"

namespace mv {
namespace {

bool IsLetter(unsigned char b, char upper) {
  return b == static_cast<unsigned char>(upper) || b == static_cast<unsigned char>(upper + 0x20);
}

}  // namespace

std::string HashValues(std::string_view text) {
  std::string values;
  values.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!IsSkippedByHash(b)) values += static_cast<char>(HashCharValue(b));
  }
  return values;
}

std::uint32_t HashForward(std::uint32_t h, std::string_view values) {
  for (char v : values) h = HashStep(h, static_cast<unsigned char>(v));
  return h;
}

std::uint32_t HashBackward(std::uint32_t h, std::string_view values) {
  for (std::size_t i = values.size(); i-- > 0;) h = HashStepBack(h, static_cast<unsigned char>(values[i]));
  return h;
}

std::size_t HashedLength(std::string_view name) {
  std::size_t n = name.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
  if (n >= 5 && at(n - 5) == '(' && IsLetter(at(n - 4), 'P') && IsLetter(at(n - 3), 'S') && at(n - 2) == '2' &&
      at(n - 1) == ')')
    n -= 5;
  if (n >= 4 && at(n - 4) == '(' && IsLetter(at(n - 3), 'G') && IsLetter(at(n - 2), 'C') && at(n - 1) == ')') n -= 4;
  return n;
}

}  // namespace mv
