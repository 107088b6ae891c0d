// fuzz_name_list.cpp: the name list's line rules, the hash index and lookups, on any bytes.
// The lines are checked against a plain byte-by-byte reading of the rules, and every line's
// hash must resolve to the earliest line that has it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash_index.h"
#include "core/hash_text.h"
#include "fuzz/fuzz_check.h"
#include "mvlib/mvlib.h"
#include "core/name_list.h"

namespace {

// The text ends at its first zero byte; CR LF, a lone CR and a lone LF each end a line; a
// break at the very end adds no line.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  const std::string text = bytes.substr(0, bytes.find('\0'));
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> expected = ReferenceLines(bytes);
  const mv::NameList names = mv::NameList::FromBytes(bytes);

  FUZZ_REQUIRE(names.size() == expected.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    FUZZ_REQUIRE(names[k] == expected[k]);
    FUZZ_REQUIRE(std::strlen(names.c_str(k)) == expected[k].size());
  }

  const mv::HashIndex index = mv::HashIndex::Build(names);
  FUZZ_REQUIRE(index.size() == names.size());
  std::unordered_map<std::uint32_t, std::size_t> earliest;
  for (std::size_t k = 0; k < expected.size(); ++k) earliest.try_emplace(mv_gethash(6, expected[k].c_str()), k);

  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::uint32_t hash = mv_gethash(6, expected[k].c_str());
    const std::size_t first = earliest.at(hash);
    FUZZ_REQUIRE(index.Find(hash) == first);
    FUZZ_REQUIRE(mv::LookupName(names, index, hash) == expected[first]);
  }

  // Hashes taken from the input's bytes: a listed one resolves, any other gives the unknown-name form.
  for (std::size_t at = 0; at + 4 <= size && at < 64; at += 4) {
    std::uint32_t hash;
    std::memcpy(&hash, data + at, 4);
    const auto found = earliest.find(hash);
    const std::string name = mv::LookupName(names, index, hash);
    if (found != earliest.end()) {
      FUZZ_REQUIRE(name == expected[found->second]);
    } else {
      FUZZ_REQUIRE(!index.Find(hash).has_value());
      FUZZ_REQUIRE(name == "__Unknown\\" + mv::HashText(hash));
    }
  }
  return 0;
}
