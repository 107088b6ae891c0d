// name_base.h: the name list with its hash index, loaded once and read by every lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/file_system.h"
#include "core/hash_index.h"
#include "core/name_list.h"
#include "core/paths.h"

namespace mv {

struct NameBase {
  NameList names;
  HashIndex index;

  // Lines that ConvertNames (core/name_encoding.h) left as they were, by line, and why.
  std::unordered_map<std::size_t, std::string> not_converted;

  std::string Lookup(std::uint32_t hash) const { return LookupName(names, index, hash); }
  // Why the Name of hash did not convert to the user's encoding; nullptr when it did, or when
  // the Names were not converted.
  const std::string* NotConverted(std::uint32_t hash) const;
  // True when a line of the list resolves hash, so its entry has a real Name.
  bool Knows(std::uint32_t hash) const { return index.Find(hash).has_value(); }
};

// Hints about a list that is right by the line rules but will likely match little: lines
// with "/" between folders and none with "\", a byte-order mark before the first line's
// Name. The lines themselves stay as they are.
std::vector<std::string> NameListHints(const NameList& names, std::string_view path);

// Where the name list is looked for when none is named: Projects/FileNames.list in the
// program's folder (program_folder ends in a separator).
std::string DefaultNameListPath(std::string_view program_folder, const PathStyle& style);

// Reads the name lists in order and indexes them as one, each list's lines its own (no list's
// last line runs on into the next list's first): of lines with the same hash the earliest
// wins, so a line of an earlier list wins over every line of a later one. Throws a list's
// open error, and an error naming the list when they do not fit in memory. The hints of each
// list go to hints when it is given; tick is passed on to the index build.
NameBase LoadNameLists(FileSystem& fs, const std::vector<std::string>& paths,
                       std::vector<std::string>* hints = nullptr, const std::function<void()>& tick = {});

// The one list at path, as LoadNameLists reads it.
inline NameBase LoadNameList(FileSystem& fs, const std::string& path, const std::function<void()>& tick = {}) {
  return LoadNameLists(fs, {path}, nullptr, tick);
}

}  // namespace mv
