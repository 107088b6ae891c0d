// fuzz_hash.cpp: mv_gethash in every mode against the rules that hold for any name: modes 0
// and 3 agree, "." and "\" add nothing wherever they stand, a to z hash like A to Z, and mode 6
// drops one trailing "(gc)" from a name that carries no suffix of its own.
//
// Input: a little-endian 32-bit mode, one byte choosing an insertion point, then the name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "mvlib/mvlib.h"

namespace {

std::uint32_t Hash(std::uint32_t mode, const std::string& name) { return mv_gethash(mode, name.c_str()); }

bool EndsWithFolded(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  name.remove_prefix(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    if (c != suffix[i]) return false;
  }
  return true;
}

std::string Folded(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::uint32_t mode;
  std::memcpy(&mode, data, 4);
  const std::size_t point_byte = data[4];
  std::string name(reinterpret_cast<const char*>(data + 5), size - 5);
  name = name.substr(0, name.find('\0'));

  const std::uint32_t h = Hash(mode, name);
  FUZZ_REQUIRE(Hash(0, name) == Hash(3, name));
  FUZZ_REQUIRE(Hash(mode, Folded(name)) == h);

  // In mode 6 a skipped byte inside a trailing "(ps2)" or "(gc)" defeats the suffix, so
  // there a name with a "(" only takes the skipped bytes in front.
  const bool suffix_possible = mode == 6 && name.find('(') != std::string::npos;
  const std::size_t point = suffix_possible ? 0 : point_byte % (name.size() + 1);
  for (char skipped : {'.', '\\'}) {
    std::string longer = name;
    longer.insert(point, 1, skipped);
    FUZZ_REQUIRE(Hash(mode, longer) == h);
  }

  if (!EndsWithFolded(name, "(ps2)") && !EndsWithFolded(name, "(gc)"))
    FUZZ_REQUIRE(Hash(6, name + "(gc)") == Hash(6, name) && Hash(6, name + "(PS2)") == Hash(6, name));
  return 0;
}
