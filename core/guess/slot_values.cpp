// slot_values.cpp: names cut into folder, stem and extension, and the slot values they give.
#include "core/guess/slot_values.h"

namespace mv {
namespace {

// Cuts names into folder, stem and extension, and gathers from them the values that a pattern's
// slots can take. DeriveSlotValues drives it: SplitName cuts each name, StemWords breaks up the
// stem, and a UniqueList per slot drops repeats; SlotValues::For then hands out the list that fits
// a pattern part. The letter and digit tests cover ASCII alone, whatever the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

// Keeps a reference to out, which must outlive this object. Values already there count as seen.
UniqueList::UniqueList(std::vector<std::string>& out) : out_(out) {
  for (const std::string& v : out_) seen_.insert(FoldedText(v));
}

void UniqueList::Add(std::string_view text) {
  // The first spelling stays: after "Grass", "GRASS" is dropped.
  if (seen_.insert(FoldedText(text)).second) out_.emplace_back(text);
}

std::string FoldedText(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (IsLower(c)) c = static_cast<char>(c - 0x20);
  return folded;
}

NameParts SplitName(std::string_view name, const PathStyle& style) {
  ComponentIterator components(name, style, Separators::kName);
  // Ends at the start of the last component; with no component it stays 0 and the folder is empty.
  std::size_t file_start = 0;
  while (std::optional<Component> c = components.Next()) file_start = c->start;
  std::string_view file = name.substr(file_start);
  const std::size_t dot = file.rfind('.');
  // "a.b.txt" gives "a.b" and ".txt", while ".txt" is all stem. The extension keeps its dot, so
  // the three parts joined give the name again.
  const std::size_t stem_size = (dot == std::string_view::npos || dot == 0) ? file.size() : dot;
  return {name.substr(0, file_start), file.substr(0, stem_size), file.substr(stem_size)};
}

// The views point into names, which must outlive them.
std::vector<std::string_view> ListedNames(const NameList& names) {
  std::vector<std::string_view> listed;
  listed.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) listed.push_back(names[k]);
  return listed;
}

std::size_t TrailingNumberWidth(std::string_view stem) {
  std::size_t body = stem.size();
  while (body > 0 && IsDigit(stem[body - 1])) --body;
  return stem.size() - body;
}

std::uint32_t NumberWidthBit(std::string_view stem) {
  const std::size_t width = TrailingNumberWidth(stem);
  // The upper limit also bounds the shift. "grass_07" has width 2, which gives 1 << 2 = 4.
  return width >= 1 && width <= static_cast<std::size_t>(kMaxNumWidth) ? 1u << width : 0;
}

std::vector<std::string> StemWords(std::string_view stem, const PathStyle& style) {
  std::vector<std::string> words;
  if (stem.empty()) return words;
  words.emplace_back(stem);
  const std::size_t body = stem.size() - TrailingNumberWidth(stem);
  // A stem of digits alone would give an empty word here, and one without a number would repeat
  // itself.
  if (body > 0 && body < stem.size()) words.emplace_back(stem.substr(0, body));
  std::string piece;
  auto flush = [&] {
    // Two separators in a row leave an empty piece, and an uncut stem is already the first word.
    // "GrassTile_2" gives "GrassTile_2", "GrassTile_", "Grass" and "Tile".
    if (!piece.empty() && piece != stem) words.push_back(piece);
    piece.clear();
  };
  // By characters: a double-byte character stays whole, and its second byte, which may be
  // that of a letter or "_", is never taken for one.
  auto single = [&](std::size_t at) { return at < stem.size() && CharacterSize(stem, at, style) == 1; };
  char before = '\0';  // the character before, when it is a single byte
  for (std::size_t i = 0; i < stem.size();) {
    const std::size_t size = CharacterSize(stem, i, style);
    if (size > 1) {
      piece.append(stem.substr(i, size));
      // Cleared so that letters on either side of a double-byte character are not compared for a
      // case change.
      before = '\0';
      i += size;
      continue;
    }
    const char c = stem[i];
    const char after = single(i + 1) ? stem[i + 1] : '\0';
    if (c == '_' || c == '-' || IsDigit(c)) {
      flush();
    } else {
      // "aB" starts a piece at B; "ABc" starts one at B, so "XMLFile" gives "XML" and "File".
      const bool lower_to_upper = IsLower(before) && IsUpper(c);
      const bool acronym_end = IsUpper(before) && IsUpper(c) && IsLower(after);
      if (lower_to_upper || acronym_end) flush();
      piece += c;
    }
    before = c;
    ++i;
  }
  // The last piece has no separator after it to flush it.
  flush();
  return words;
}

std::vector<std::string> SlotValues::For(const PatternPart& part) const {
  switch (part.kind) {
    case SlotKind::kLiteral:
      return {part.literal};
    case SlotKind::kDir:
      return dirs;
    case SlotKind::kWord:
      return words;
    case SlotKind::kExt:
      return exts;
    case SlotKind::kNum:
      return NumbersOfWidths(part.width, number_widths);
  }
  return {};
}

SlotValues DeriveSlotValues(const NameList& names, const std::vector<std::string>& extra_words,
                            const std::vector<std::string>& content_exts, const PathStyle& style) {
  SlotValues values;
  // Clears the default mask, so that only widths seen in the names count; it stays 0 when no stem
  // ends in a number.
  values.number_widths = 0;
  UniqueList dirs(values.dirs), words(values.words), exts(values.exts);
  for (std::string_view name : ListedNames(names)) {
    NameParts parts = SplitName(name, style);
    ++values.listed;
    dirs.Add(parts.folder);
    for (const std::string& word : StemWords(parts.stem, style)) words.Add(word);
    // A name without an extension adds the empty string, which lets a pattern's extension slot
    // also stand for none.
    exts.Add(parts.ext);
    values.number_widths |= NumberWidthBit(parts.stem);
  }
  for (const std::string& word : extra_words)
    if (!word.empty()) words.Add(word);
  for (const std::string& ext : content_exts) exts.Add(ext);
  return values;
}

}  // namespace mv
