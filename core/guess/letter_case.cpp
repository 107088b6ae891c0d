// letter_case.cpp: the spellings of the list's folders, files and words, and a found name
// spelled by them.
#include "core/guess/letter_case.h"

#include <algorithm>
#include <vector>

#include "core/guess/slot_values.h"

namespace mv {
namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsLower(c) || IsUpper(c); }

// A spelling settles a text when at least nine in ten of those seen have it.
constexpr int kSettledTenths = 9;
// A folder's style is judged from this many words of its names at least.
constexpr int kStyleWords = 3;

// The runs of letters of a text, [start, end) each; a double-byte character is no letter,
// whatever its second byte.
std::vector<std::pair<std::size_t, std::size_t>> LetterRuns(std::string_view text, const PathStyle& style) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t size = CharacterSize(text, i, style);
    const bool letter = size == 1 && IsLetter(text[i]);
    if (letter && start == std::string_view::npos) start = i;
    if (!letter && start != std::string_view::npos) {
      runs.emplace_back(start, i);
      start = std::string_view::npos;
    }
    i += size;
  }
  if (start != std::string_view::npos) runs.emplace_back(start, text.size());
  return runs;
}

const std::string* Settled(const std::map<std::string, int>& spellings, int at_least) {
  int all = 0;
  const std::pair<const std::string, int>* most = nullptr;
  for (const auto& spelling : spellings) {
    all += spelling.second;
    if (most == nullptr || spelling.second > most->second) most = &spelling;
  }
  if (most == nullptr || all < at_least || most->second * 10 < all * kSettledTenths) return nullptr;
  return &most->first;
}

}  // namespace

std::string_view CaseSourceName(CaseSource source) {
  switch (source) {
    case CaseSource::kTwin:
      return "twin";
    case CaseSource::kFolder:
      return "folder";
    case CaseSource::kStyle:
      return "style";
    case CaseSource::kList:
      return "list";
    case CaseSource::kUnsure:
      break;
  }
  return "unsure";
}

bool CaseSourceFrom(std::string_view name, CaseSource& source) {
  for (CaseSource s : {CaseSource::kTwin, CaseSource::kFolder, CaseSource::kStyle, CaseSource::kList, CaseSource::kUnsure})
    if (CaseSourceName(s) == name) {
      source = s;
      return true;
    }
  return false;
}

LetterCase::LetterCase(const NameList& names, const PathStyle& style) : style_(style) {
  auto style_of = [](std::string_view run) {
    if (std::all_of(run.begin(), run.end(), IsLower)) return kLower;
    if (std::all_of(run.begin(), run.end(), IsUpper)) return kUpper;
    if (IsUpper(run[0]) && std::all_of(run.begin() + 1, run.end(), IsLower)) return kTitle;
    return kMixed;
  };
  for (std::string_view name : ListedNames(names)) {
    const NameParts parts = SplitName(name, style);
    Folder& folder = folders_[FoldedText(parts.folder)];
    ++folder.spellings[std::string(parts.folder)];
    const std::string_view file = name.substr(parts.folder.size());
    ++files_[FoldedText(file)][std::string(file)];
    for (const auto& [start, end] : LetterRuns(file, style)) {
      const std::string_view run = file.substr(start, end - start);
      const std::string key = FoldedText(run);
      ++folder.words[key][std::string(run)];
      ++words_[key][std::string(run)];
      // One letter tells lower case from the others, not Title Case from upper case.
      if (run.size() > 1) ++(start < parts.stem.size() ? folder.stem_styles : folder.ext_styles)[style_of(run)];
      else if (start < parts.stem.size()) ++folder.single_letters[IsUpper(run[0])];
    }
  }
}

LetterCase::FolderStyle LetterCase::StyleOf(const Folder* folder, bool stem) {
  FolderStyle style;
  if (folder == nullptr) return style;
  const std::array<int, kStyles>& styles = stem ? folder->stem_styles : folder->ext_styles;
  for (int n : styles) style.words += n;
  const auto most = static_cast<std::size_t>(std::max_element(styles.begin(), styles.end()) - styles.begin());
  if (style.words > 0 && most != kMixed && styles[most] * 10 >= style.words * kSettledTenths)
    style.style = static_cast<Style>(most);
  return style;
}

std::string LetterCase::Styled(std::string_view word, Style style) {
  std::string styled(word);
  for (std::size_t i = 0; i < styled.size(); ++i) {
    const bool upper = style == kUpper || (style == kTitle && i == 0);
    char& c = styled[i];
    if (upper && IsLower(c)) c = static_cast<char>(c - 0x20);
    if (!upper && IsUpper(c)) c = static_cast<char>(c + 0x20);
  }
  return styled;
}

// The folder's own spelling of the word settles it. Else its style: a folder whose names mix
// their styles says that the word could be spelled either way; one that writes them all alike
// spells it so, unless the same file elsewhere says otherwise; a folder of a name or two only
// vetoes the spelling of the same file elsewhere or of the list.
CaseSource LetterCase::SpellWord(std::string_view word, const Folder* folder, bool stem, std::string_view elsewhere,
                                 std::string& spelled) const {
  const std::string key = FoldedText(word);
  const FolderStyle style = StyleOf(folder, stem);
  // In a folder of mixed styles one name that spells the word is no rule.
  const bool mixed = style.words >= kStyleWords && style.style == kMixed;
  if (folder != nullptr) {
    auto own = folder->words.find(key);
    if (const std::string* spelling = own == folder->words.end() ? nullptr : Settled(own->second, mixed ? 2 : 1)) {
      spelled = *spelling;
      return CaseSource::kFolder;
    }
  }
  if (mixed) return CaseSource::kUnsure;
  const std::string styled = style.style == kMixed ? std::string() : Styled(word, style.style);
  if (style.words >= kStyleWords) {
    spelled = styled;
    if (elsewhere.empty()) return CaseSource::kStyle;
    return elsewhere == styled ? CaseSource::kTwin : CaseSource::kUnsure;
  }
  // Names of single letters only (A.pl, N.pl) show that the folder writes capitals but not
  // whether a longer word is Na or NA; lower-case ones leave only lower case.
  const bool single_letters = folder != nullptr && style.words == 0 && word.size() > 1 &&
                              folder->single_letters[0] + folder->single_letters[1] > 0;
  auto listed = words_.find(key);
  const std::string* list_spelling = listed == words_.end() ? nullptr : Settled(listed->second, 2);
  if (elsewhere.empty() && list_spelling == nullptr) return CaseSource::kUnsure;
  spelled = elsewhere.empty() ? *list_spelling : std::string(elsewhere);
  const bool agree = (elsewhere.empty() || list_spelling == nullptr || elsewhere == *list_spelling) &&
                     (styled.empty() || styled == spelled);
  if (!agree) return CaseSource::kUnsure;
  if (single_letters && (folder->single_letters[1] > 0 || Styled(spelled, kLower) != spelled)) return CaseSource::kUnsure;
  return elsewhere.empty() ? CaseSource::kList : CaseSource::kTwin;
}

Spelled LetterCase::Spell(std::string_view name) const {
  const NameParts parts = SplitName(name, style_);
  Spelled spelled{std::string(name), CaseSource::kTwin};
  auto weaker = [&](CaseSource source) { spelled.source = std::max(spelled.source, source); };
  auto found = folders_.find(FoldedText(parts.folder));
  const Folder* folder = found == folders_.end() ? nullptr : &found->second;
  if (!LetterRuns(parts.folder, style_).empty()) {
    // Two spellings of one folded folder are two folders where the packer's system tells case
    // apart (Sys\ and sys\): which one a name is in, the hash cannot say.
    if (const std::string* spelling = folder == nullptr || folder->spellings.size() != 1 ? nullptr
                                                                                          : &folder->spellings.begin()->first) {
      spelled.name.replace(0, parts.folder.size(), *spelling);
      weaker(CaseSource::kFolder);
    } else {
      weaker(CaseSource::kUnsure);
    }
  }
  const std::size_t file_start = parts.folder.size();
  const std::string_view file = name.substr(file_start);
  // The same file part in two other folders at least, spelled one way.
  auto twin = files_.find(FoldedText(file));
  const std::string* twin_spelling = twin == files_.end() ? nullptr : Settled(twin->second, 2);
  for (const auto& [start, end] : LetterRuns(file, style_)) {
    const std::size_t size = end - start;
    const std::string_view elsewhere =
        twin_spelling == nullptr ? std::string_view() : std::string_view(*twin_spelling).substr(start, size);
    std::string word;
    const CaseSource source = SpellWord(file.substr(start, size), folder, start < parts.stem.size(), elsewhere, word);
    if (source != CaseSource::kUnsure) spelled.name.replace(file_start + start, size, word);
    weaker(source);
  }
  // The same file part spelled otherwise in another folder (version.pm beside Version.pm): the
  // evidence of this name's own folder does not rule that spelling out.
  if (twin != files_.end())
    for (const auto& [spelling, folders] : twin->second)
      if (spelling != std::string_view(spelled.name).substr(file_start)) weaker(CaseSource::kUnsure);
  return spelled;
}

}  // namespace mv
