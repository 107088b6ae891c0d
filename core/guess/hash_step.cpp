// hash_step.cpp: the values of a text and the steps over them.
#include "core/guess/hash_step.h"

namespace mv {
// A trailing "(ps2)" or "(gc)" isn't dropped here; HashedLength tells where to cut.
std::string HashValues(std::string_view text) {
  std::string values;
  values.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!mv_is_skipped(b)) values += static_cast<char>(mv_char_value(b));
  }
  return values;
}

std::uint32_t HashForward(std::uint32_t h, std::string_view values) {
  // A plain char may be signed, and a value above 127 would then sign-extend.
  for (char v : values) h = mv_step6(h, static_cast<unsigned char>(v));
  return h;
}

std::uint32_t HashBackward(std::uint32_t h, std::string_view values) {
  // The last value comes off first; i is tested before it is decremented, so empty values leave h
  // as is.
  for (std::size_t i = values.size(); i-- > 0;) h = HashStepBack(h, static_cast<unsigned char>(values[i]));
  return h;
}

std::size_t HashedLength(std::string_view name) {
  return mv_hashed_length(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

}  // namespace mv
