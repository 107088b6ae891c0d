// pattern_shares.h: what each pattern is expected to find in each folder, judged from the list
// itself: how many of a folder's listed names the pattern would make from the values of the
// folder, of its family or of the whole list, were each of them the one not listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/name_list.h"
#include "core/paths.h"
#include "core/guess/pattern.h"

namespace mv {

// Where a step's values come from: the folder's own names, those of its parent and siblings
// too (its family), or the whole list.
enum class Scope { kFolder, kFamily, kWhole };
inline constexpr std::size_t kScopes = 3;

class PatternShares {
 public:
  // Names are judged one at a time, without what they give themselves (the words of their stem,
  // their extension, the width of their number): the share of a folder's names that a pattern
  // makes is what it can expect of the folder's names not listed. Of a folder's names at most
  // kSampledNames are judged, taken evenly through the list, so that a large list costs little.
  PatternShares(const std::vector<Pattern>& patterns, const NameList& names, const std::vector<std::string>& extra_words,
                const std::vector<std::string>& content_exts, const PathStyle& style);

  // The share of the names of a folder (letter case aside) that the pattern makes first: with
  // the values of this scope and not of a nearer one, and with no pattern before it in this
  // scope, so that a name counts once. A folder of few judged names leans on the share of all
  // the judged names, a folder not listed has it.
  double Share(std::size_t pattern, Scope scope, std::string_view folder) const;

  static constexpr std::size_t kSampledNames = 24;

 private:
  struct Counts {
    std::vector<std::uint32_t> made;  // pattern x scope
    std::uint32_t judged = 0;
  };
  std::size_t patterns_ = 0;
  std::unordered_map<std::string, Counts> folders_;  // folded folder
  Counts all_;
};

}  // namespace mv
