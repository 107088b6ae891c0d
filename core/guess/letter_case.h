// letter_case.h: the letter case of a name that the search found. The hash folds a to z onto A
// to Z, so a hit says nothing of its case: that comes only from how the list spells the same
// folder, file, words and extensions.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/name_list.h"
#include "core/paths.h"

namespace mv {

// Where a name's case came from, the surest first: its file part spelled so in other folders,
// its folder's own spelling of each word, the style its folder writes its words in (all lower
// case, Title Case or all upper case), the spelling most of the list gives each word. kUnsure:
// some word has none of these, or they disagree.
enum class CaseSource { kTwin, kFolder, kStyle, kList, kUnsure };
std::string_view CaseSourceName(CaseSource source);  // "twin", ..., "unsure"
// The source a name read back names, or none.
bool CaseSourceFrom(std::string_view name, CaseSource& source);

struct Spelled {
  std::string name;
  CaseSource source = CaseSource::kUnsure;
};

class LetterCase {
 public:
  LetterCase(const NameList& names, const PathStyle& style);

  // name respelled as the list's evidence has it, and the weakest source of its words. A word
  // the evidence does not settle keeps its spelling, and the name is kUnsure.
  Spelled Spell(std::string_view name) const;

 private:
  enum Style { kLower, kTitle, kUpper, kMixed, kStyles };
  // How often each spelling of one folded text is seen.
  using Spellings = std::unordered_map<std::string, std::map<std::string, int>>;
  struct Folder {
    std::map<std::string, int> spellings;  // of the folder part itself
    Spellings words;                       // the letter runs of its file parts
    std::array<int, kStyles> stem_styles{};
    std::array<int, kStyles> ext_styles{};
    std::array<int, 2> single_letters{};  // stem runs of one letter: [0] lower case, [1] upper
  };

  // The style that nine in ten of a folder's words of stems (or of extensions) have, and how
  // many words it was judged from; kMixed when none has.
  struct FolderStyle {
    Style style = kMixed;
    int words = 0;
  };
  static FolderStyle StyleOf(const Folder* folder, bool stem);
  static std::string Styled(std::string_view word, Style style);
  // One word of a file part: its spelling and where it came from; elsewhere is its spelling in
  // the same file part of other folders, when they agree on one.
  CaseSource SpellWord(std::string_view word, const Folder* folder, bool stem, std::string_view elsewhere,
                       std::string& spelled) const;

  PathStyle style_;
  std::unordered_map<std::string, Folder> folders_;  // folded folder part
  Spellings files_;                                  // folded file part
  Spellings words_;                                  // every letter run of the list
};

}  // namespace mv
