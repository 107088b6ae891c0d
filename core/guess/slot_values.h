// slot_values.h: what fills the slots of a pattern, taken from the names that a list already has.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "name_list.h"
#include "pattern.h"

namespace mv {

// A Name cut into its folder part (up to and including the last "\" or ":"), the stem and
// the extension (from the last "." of the file part on; none when that "." starts it).
struct NameParts {
  std::string_view folder;
  std::string_view stem;
  std::string_view ext;
};
NameParts SplitName(std::string_view name);

// The lines that a lookup can return: every line but the last.
std::vector<std::string_view> ListedNames(const NameList& names);

// The words of a stem: the stem itself, the stem without its trailing number ("grass_" of
// "grass_07", which {word}{num:2} needs), and its pieces cut at "_", "-", digits and at
// changes from lower to upper case ("Grass" and "Tile" of "GrassTile_2").
std::vector<std::string> StemWords(std::string_view stem);

struct SlotValues {
  std::vector<std::string> dirs;
  std::vector<std::string> words;
  std::vector<std::string> exts;

  // The values of one part of a pattern: a literal is a slot of one value.
  std::vector<std::string> For(const PatternPart& part) const;
};

// dirs: the folder parts of the listed names; words: the words of their stems, then
// extra_words; exts: their extensions, then content_exts. Each list in first-seen order,
// without repeats that differ only in letter case.
SlotValues DeriveSlotValues(const NameList& names, const std::vector<std::string>& extra_words,
                            const std::vector<std::string>& content_exts);

// The key under which two texts hash and end alike: the letters a to z in upper case.
std::string FoldedText(std::string_view text);

}  // namespace mv
