// hash_index.h: the Name hash of every line of a name list, for lookups by hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_list.h"

namespace mv {

// The hash variant under which archives file their entries' names.
inline constexpr std::uint32_t kNameHashMode = 6;

// Every line's mode-6 hash with its line number, sorted by (hash, line), so that a
// lookup is a binary search and the earliest line wins among lines of equal hash.
// Eight bytes per line in one block.
class HashIndex {
 public:
  HashIndex() = default;

  // Hashes every line of names. tick, when given, is called every few thousand lines so
  // that a caller can keep a window alive during a long build.
  static HashIndex Build(const NameList& names, const std::function<void()>& tick = {});

  // The earliest line whose hash is hash.
  std::optional<std::size_t> Find(std::uint32_t hash) const;
  // The same, searched from at, where the search before ended (0 before the first), which it
  // moves to where this one ends: the game's archives have their table in hash order, so that
  // each hash of the table is found a step or two after the one before.
  std::optional<std::size_t> Find(std::uint32_t hash, std::size_t& at) const;

  std::size_t size() const { return pairs_.size(); }

 private:
  struct Pair {
    std::uint32_t hash;
    std::uint32_t line;
  };
  std::vector<Pair> pairs_;
};

// "__Unknown\" followed by the Hash text: the Name of an entry that no line resolves.
std::string UnknownName(std::uint32_t hash);

// The hash that an unknown-name form names: "__Unknown\" and eight hexadecimal digits, in
// either case, give the hash they spell; any other Name gives nothing.
std::optional<std::uint32_t> UnknownNameHash(std::string_view name);

// The Name of the earliest line with this hash, exactly as loaded, or the unknown-name form.
std::string LookupName(const NameList& names, const HashIndex& index, std::uint32_t hash);
// The same from the line that index.Find(hash) gave, into name (whose room is used again).
void LookupName(const NameList& names, std::optional<std::size_t> line, std::uint32_t hash, std::string& name);

}  // namespace mv
