// hash_index.cpp: building and searching the hash index.
#include "core/hash_index.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "core/error.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"

namespace mv {

namespace {
constexpr std::size_t kLinesPerTick = 4096;
}  // namespace

HashIndex HashIndex::Build(const NameList& names, const std::function<void()>& tick) {
  if (names.size() > std::numeric_limits<std::uint32_t>::max()) throw Error(kNameListTooLong);
  HashIndex index;
  index.pairs_.resize(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    index.pairs_[k] = {mv_gethash(kNameHashMode, names.c_str(k)), static_cast<std::uint32_t>(k)};
    if (tick && k % kLinesPerTick == kLinesPerTick - 1) tick();
  }
  std::sort(index.pairs_.begin(), index.pairs_.end(), [](const Pair& a, const Pair& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
  });
  return index;
}

std::optional<std::size_t> HashIndex::Find(std::uint32_t hash) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), hash,
                             [](const Pair& p, std::uint32_t h) { return p.hash < h; });
  if (it == pairs_.end() || it->hash != hash) return std::nullopt;
  return it->line;
}

namespace {

constexpr std::string_view kUnknownFolder = "__Unknown\\";

}  // namespace

std::string UnknownName(std::uint32_t hash) {
  std::string name = std::string(kUnknownFolder) + "00000000";
  WriteHashText(hash, name.data() + name.size() - 8);
  return name;
}

std::optional<std::uint32_t> UnknownNameHash(std::string_view name) {
  if (name.size() != kUnknownFolder.size() + 8 || !name.starts_with(kUnknownFolder)) return std::nullopt;
  const std::string_view digits = name.substr(kUnknownFolder.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return ParseHashText(digits);
}

std::string LookupName(const NameList& names, const HashIndex& index, std::uint32_t hash) {
  if (auto line = index.Find(hash)) return std::string(names[*line]);
  return UnknownName(hash);
}

}  // namespace mv
