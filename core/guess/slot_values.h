// slot_values.h: what fills the slots of a pattern, taken from the names that a list already has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/name_list.h"
#include "core/paths.h"
#include "core/guess/pattern.h"

namespace mv {

// A Name cut into its folder part (up to and including its last separator, as the core's
// component iterator finds it, double-byte characters kept whole), the stem and the extension
// (from the last "." of the file part on; none when that "." starts it).
struct NameParts {
  std::string_view folder;
  std::string_view stem;
  std::string_view ext;
};
NameParts SplitName(std::string_view name, const PathStyle& style);

// The lines that a lookup can return: every line of the list.
std::vector<std::string_view> ListedNames(const NameList& names);

// The words of a stem: the stem itself, the stem without its trailing number ("grass_" of
// "grass_07", which {word}{num:2} needs), and its pieces cut at "_", "-", digits and at
// changes from lower to upper case ("Grass" and "Tile" of "GrassTile_2"), never inside a
// double-byte character of style's code page.
std::vector<std::string> StemWords(std::string_view stem, const PathStyle& style);

// Bit W set: numbers of W digits. Values that no list gave take numbers of 1 to 4 digits.
inline constexpr std::uint32_t kDefaultNumberWidths = 0b11110;

struct SlotValues {
  std::vector<std::string> dirs;
  std::vector<std::string> words;
  std::vector<std::string> exts;
  // The widths of the numbers that the names end their stems in: {num} takes every string of
  // each of these widths, {num:W} its values when W is one of them (NumbersOfWidths).
  std::uint32_t number_widths = kDefaultNumberWidths;
  std::size_t listed = 0;  // the listed names that the values come from

  // The values of one part of a pattern: a literal is a slot of one value.
  std::vector<std::string> For(const PatternPart& part) const;
};

// dirs: the folder parts of the listed names; words: the words of their stems, then
// extra_words; exts: their extensions, then content_exts. Each list in first-seen order,
// without repeats that differ only in letter case.
SlotValues DeriveSlotValues(const NameList& names, const std::vector<std::string>& extra_words,
                            const std::vector<std::string>& content_exts, const PathStyle& style);

// The width of the number that a stem ends in ("grass_07": 2), 0 when it ends in none.
std::size_t TrailingNumberWidth(std::string_view stem);
// Bit W of a number_widths mask for the number a stem ends in; 0 when it ends in none, or in one
// wider than a number slot makes.
std::uint32_t NumberWidthBit(std::string_view stem);

// The key under which two texts hash and end alike: the letters a to z in upper case.
std::string FoldedText(std::string_view text);

// Appends to a list of values those not yet in it, letter case aside.
class UniqueList {
 public:
  explicit UniqueList(std::vector<std::string>& out);
  void Add(std::string_view text);

 private:
  std::vector<std::string>& out_;
  std::unordered_set<std::string> seen_;
};

}  // namespace mv
