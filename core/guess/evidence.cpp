// evidence.cpp: magic bytes, the families of listed names, and scores.
#include "core/guess/evidence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/hash_text.h"
#include "core/guess/slot_values.h"

namespace mv {
namespace {

// Judge adds these points up: a hit with every kind of support reaches 4 + 5 * 2 = 14, one with
// nothing but a mismatch -4. HitRank halves the score, so 2 points weigh as much as a chance ten
// times smaller, and a content match as much as one a hundred times smaller.
constexpr int kContentScore = 4;
constexpr int kMismatchScore = -4;
constexpr int kFolderScore = 2;
constexpr int kNumberingScore = 2;
constexpr int kNeighboursScore = 2;
constexpr int kBetweenScore = 2;
constexpr int kTwinScore = 2;
// What the best hit of a hash must lead its best rival by to be accepted, in points of score
// (HitRank: two a decade of chance).
constexpr int kAcceptMargin = 2;
// A binary signature is learned only when listed entries share it: a single file's first
// bytes say nothing about its kind.
constexpr int kMinLearnedEntries = 2;

struct Magic {
  std::string_view label;
  std::string_view bytes;
  // Offset of the signature in the head. SniffContent also asks for "RIFF" at the start whenever
  // this is not 0, so the table has no room for a signature at an offset in another kind of file
  // unless that test changes too.
  std::size_t at;
  std::vector<std::string> exts;
};

const std::vector<Magic>& Magics() {
  // Tried in order, the first match deciding. The literals are measured up to their first zero
  // byte, so a signature that holds one needs its length given, as the TGA one below does.
  static const std::vector<Magic> magics = {
      {"DDS", "DDS ", 0, {".dds"}},
      {"PNG", "\x89PNG\r\n\x1a\n", 0, {".png"}},
      {"WAVE", "WAVE", 8, {".wav"}},
      {"AVI", "AVI ", 8, {".avi"}},
      {"OggS", "OggS", 0, {".ogg", ".oga", ".ogv"}},
      {"PK", "PK\x03\x04", 0, {".zip", ".pk3", ".jar"}},
      {"GIF", "GIF8", 0, {".gif"}},
      {"JPEG", "\xFF\xD8\xFF", 0, {".jpg", ".jpeg"}},
      {"ID3", "ID3", 0, {".mp3"}},
      {"fLaC", "fLaC", 0, {".flac"}},
      {"BIK", "BIK", 0, {".bik"}},
      {"MZ", "MZ", 0, {".exe", ".dll"}},
      {"PDF", "%PDF", 0, {".pdf"}},
      {"gzip", "\x1f\x8b", 0, {".gz", ".tgz", ".svgz"}},
  };
  return magics;
}

// The extensions of files that hold plain text: the only ones that generic text agrees with.
// Text says little of its kind, so what listed entries of other extensions hold is not learned.
const std::vector<std::string>& TextExts() {
  static const std::vector<std::string> exts = {
      ".txt", ".ini",  ".cfg", ".conf", ".xml", ".json",   ".lua",  ".csv", ".tsv", ".htm",  ".html", ".svg",
      ".css", ".js",   ".log", ".lst",  ".list", ".md",    ".yml",  ".yaml", ".inf", ".def", ".mat",  ".mtl",
      ".shader", ".fx", ".hlsl", ".glsl", ".nut", ".scr",  ".script", ".srt", ".po",  ".sh",  ".bat",  ".py",
      ".pl",  ".pm",   ".rb",  ".tcl",  ".c",   ".h",      ".cpp",  ".hpp", ".desktop", ".theme"};
  return exts;
}

// XML holds these; an XML file that starts an <svg> element is an SVG image, and only that.
const std::vector<std::string>& XmlExts() {
  static const std::vector<std::string> exts = {".xml", ".svg", ".xsd", ".xsl", ".xslt", ".xhtml", ".rss", ".plist",
                                                ".ui",  ".page"};
  return exts;
}

bool StartsWithAt(std::string_view text, std::string_view bytes, std::size_t at) {
  // The size is compared first because substr throws when at lies past the end of a short head.
  return text.size() >= at + bytes.size() && text.substr(at, bytes.size()) == bytes;
}

// The caller must make sure that four bytes stand at at; both calls in SniffContent check the
// head's size first. The bytes are taken from the last to the first: 01 02 00 00 gives 0x0201,
// which is 513.
std::uint32_t Le32At(std::string_view text, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
  return v;
}

// No zero byte, and nearly every byte printable, a blank, a line break or a tab.
bool LooksLikeText(std::string_view head) {
  // Without this an empty head would pass the share test at the end, as 0 >= 0.
  if (head.empty()) return false;
  std::size_t good = 0;
  for (char c : head) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) return false;
    // Bytes from 0x80 up count as good too, so text in UTF-8 or a national code page passes.
    if (b >= 0x20 || b == '\t' || b == '\r' || b == '\n') ++good;
  }
  // In whole numbers: one stray control byte in 20 still passes (1900 >= 1900), one in 19 does not
  // (1800 < 1805).
  return good * 100 >= head.size() * 95;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// folder, stem start, width and extension of a numbered name, or empty when its stem has no number.
std::string FamilyKey(std::string_view name, const PathStyle& style) {
  // For "tex\wall_012.dds" the key holds "tex\", "wall_", 3 and ".dds", folded and kept apart by
  // line breaks. The width is part of it, so "wall_12.dds" belongs to another family.
  NameParts parts = SplitName(name, style);
  std::size_t start = parts.stem.size();
  while (start > 0 && IsDigit(parts.stem[start - 1])) --start;
  // The digits must end the stem: "wall_012_n" has no family.
  if (start == parts.stem.size()) return {};
  return FoldedText(parts.folder) + '\n' + FoldedText(parts.stem.substr(0, start)) + '\n' +
         std::to_string(parts.stem.size() - start) + '\n' + FoldedText(parts.ext);
}

// The folded folder and the end of the file part from its second-last ".", or its last.
std::string FolderEnding(std::string_view name, const PathStyle& style) {
  const NameParts parts = SplitName(name, style);
  const std::string_view file = name.substr(parts.folder.size());
  // "wall.n.dds" ends in ".n.dds" and "wall.dds" in ".dds"; a file without a dot has an empty
  // ending. The test for dot > 0 keeps dot - 1 from wrapping round when the file part starts with
  // its only dot.
  std::size_t dot = file.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::size_t before = file.rfind('.', dot - 1);
    if (before != std::string_view::npos) dot = before;
  }
  return FoldedText(parts.folder) + '\n' + FoldedText(dot == std::string_view::npos ? "" : file.substr(dot));
}

// A static map, because a reference to it is returned and handed on by the HitJudge constructor
// that takes no neighbours.
const std::map<std::uint32_t, Neighbours>& NoNeighbours() {
  static const std::map<std::uint32_t, Neighbours> none;
  return none;
}

bool HasExt(const std::vector<std::string>& exts, std::string_view ext) {
  const std::string folded = FoldedText(ext);
  return std::any_of(exts.begin(), exts.end(), [&](const std::string& e) { return FoldedText(e) == folded; });
}

}  // namespace

// Goes from the strongest sign to the weakest, and the first that fits decides. The last field of
// the result, magic, is true for real signatures alone; SuggestedExts and Judge trust those kinds
// further than text or bare first bytes.
ContentKind SniffContent(const ContentSample& sample) {
  std::string_view head = sample.head;
  for (const Magic& magic : Magics())
    if (StartsWithAt(head, magic.bytes, magic.at) && (magic.at == 0 || head.starts_with("RIFF")))
      return {std::string(magic.label), magic.exts, true};
  // "BM" alone is too common a start: the header's size field must give the entry's size.
  if (head.starts_with("BM") && head.size() >= 6 && Le32At(head, 2) == sample.size) return {"BMP", {".bmp"}, true};
  // The length is spelled out because the signature ends in a zero byte, which a view made from
  // the plain literal would drop. It is looked for at the end of the tail, not in the head.
  if (sample.tail.size() >= 18 && std::string_view(sample.tail).ends_with(std::string_view("TRUEVISION-XFILE.\0", 18)))
    return {"TGA", {".tga"}, true};
  // SVG has to be tried before XML: an "<?xml" head with "<svg" in it would otherwise be given the
  // whole XML list, and one without the declaration would pass as plain text.
  const bool xml = head.starts_with("<?xml");
  if ((xml || head.starts_with("<")) && head.find("<svg") != std::string_view::npos && LooksLikeText(head))
    return {"SVG", {".svg"}, false};
  if (xml) return {"XML", XmlExts(), false};
  if (LooksLikeText(head)) return {"text", TextExts(), false};
  // The label is made of the first four bytes alone, so files of one unknown format can share it
  // and LearnContent can count their extensions under it. SuggestedExts knows these labels by the
  // prefix "bytes ", which must stay the same in both places. A shorter head that is not text gets
  // an empty label, which LearnContent and Judge pass over.
  if (head.size() >= 4) return {"bytes " + HashText(Le32At(head, 0)), {}, false};
  return {};
}

ListProfile::ListProfile(const NameList& names, const PathStyle& style)
    : style_(style), letter_case_(names, style) {
  std::unordered_set<std::string> names_seen;  // a line twice, or in another case, is one file
  for (std::string_view name : ListedNames(names)) {
    NameParts parts = SplitName(name, style);
    // Must come before the counts below: a repeated line would raise its file count to 2, and
    // HasTwin would take the file for its own twin.
    if (!names_seen.insert(FoldedText(name)).second) continue;
    if (!parts.folder.empty()) ++folders_[FoldedText(parts.folder)];
    ++files_[FoldedText(name.substr(parts.folder.size()))];
    endings_.insert(FolderEnding(name, style));
    // The first name of each family adds as many names as its number can spell: a width of 3 adds
    // 10^3 = 1000 to its folder, and a second family of width 2 makes that 1100. Further names of
    // a known family add nothing. Selectivity uses the sum.
    std::string family = FamilyKey(name, style);
    if (!family.empty() && families_.insert(family).second)
      numbered_[FoldedText(parts.folder)] += std::pow(10.0, static_cast<double>(TrailingNumberWidth(parts.stem)));
  }
}

// The constructor does not count names without a folder, so the empty folder gives 0 here, as an
// unlisted one does, and HasFolder is false for it.
std::size_t ListProfile::ListedIn(std::string_view folder) const {
  auto found = folders_.find(FoldedText(folder));
  return found == folders_.end() ? 0 : found->second;
}

double ListProfile::NumberedNames(std::string_view folder) const {
  auto found = numbered_.find(FoldedText(folder));
  return found == numbered_.end() ? 0 : found->second;
}

// Has to be called for the listed entries before a HitJudge is built on this profile, since the
// judge works out its suggestions once, in its constructor.
void ListProfile::LearnContent(std::string_view ext, const ContentKind& kind) {
  if (!kind.label.empty() && !ext.empty()) ++learned_[kind.label][FoldedText(ext)];
}

// The built-in extensions, then the learned ones, each once. A kind with a signature takes a
// learned extension from a single listed entry, a "bytes " kind from two or more, and text, XML
// and SVG take none.
std::vector<std::string> ListProfile::SuggestedExts(const ContentKind& kind) const {
  std::vector<std::string> exts = kind.exts;
  auto found = learned_.find(kind.label);
  const bool binary = kind.label.starts_with("bytes ");
  if (found == learned_.end() || !(binary || kind.magic)) return exts;
  for (const auto& [ext, count] : found->second)
    if ((!binary || count >= kMinLearnedEntries) && !HasExt(exts, ext)) exts.push_back(ext);
  return exts;
}

// Listed names are counted once each, so a count of 2 means the same file part in two different
// folders. One listed copy elsewhere is not enough.
bool ListProfile::HasTwin(std::string_view name) const {
  auto found = files_.find(FoldedText(name.substr(SplitName(name, style_).folder.size())));
  return found != files_.end() && found->second >= 2;
}

bool ListProfile::EndsLikeItsFolder(std::string_view name) const { return endings_.contains(FolderEnding(name, style_)); }

bool ListProfile::HasFolder(std::string_view folder) const { return ListedIn(folder) > 0; }

// Names that differ by a "\" can share a hash, so a hit may really belong to another folder. Each
// variant has one "\" taken out or put in: "ab\c" gives "a\b\c" and "abc". It is kept when its
// folder is listed and is not the name's own.
std::vector<std::string> ListProfile::AliasesInOtherFolders(std::string_view name) const {
  const std::string own = FoldedText(SplitName(name, style_).folder);
  std::vector<std::string> aliases;
  // Steps by whole characters, so that a separator is put in or taken out only where a character
  // starts.
  for (std::size_t i = 0; i < name.size(); i += CharacterSize(name, i, style_)) {
    std::string alias(name);
    if (name[i] == '\\') {
      alias.erase(i, 1);
    } else if (i > 0 && name[i - 1] != '\\') {
      alias.insert(i, 1, '\\');
    } else {
      continue;
    }
    const std::string_view folder = SplitName(alias, style_).folder;
    if (FoldedText(folder) != own && HasFolder(folder)) aliases.push_back(std::move(alias));
  }
  return aliases;
}

// With "wall_012.dds" listed, "wall_745.dds" in the same folder fits, but "wall_7.dds" does not,
// as its number is narrower.
bool ListProfile::FitsNumbering(std::string_view name) const {
  std::string family = FamilyKey(name, style_);
  return !family.empty() && families_.contains(family);
}

// Gives none, one or two folders, that of the name before first. An empty neighbour means there is
// none on that side, while a neighbour outside any folder still gives an entry, the empty string.
std::vector<std::string> NeighbourFolders(const Neighbours& neighbours, const PathStyle& style) {
  std::vector<std::string> folders;
  for (const std::string* name : {&neighbours.before, &neighbours.after}) {
    if (name->empty()) continue;
    std::string folder(SplitName(*name, style).folder);
    if (std::none_of(folders.begin(), folders.end(),
                     [&](const std::string& f) { return FoldedText(f) == FoldedText(folder); }))
      folders.push_back(std::move(folder));
  }
  return folders;
}

// With one order for the whole archive, full names are compared and a missing neighbour leaves its
// side open, so with both missing any name fits.
bool SortsBetween(std::string_view name, const Neighbours& neighbours, const PathStyle& style) {
  if (neighbours.whole_archive)
    return (neighbours.before.empty() || NameLess(neighbours.before, name, neighbours.order, style)) &&
           (neighbours.after.empty() || NameLess(name, neighbours.after, neighbours.order, style));
  const std::string_view folder = SplitName(name, style).folder;
  // Otherwise a neighbour counts only when it shares the name's folder, and each side is compared
  // by its own letter order. One such neighbour is enough, but with none there is nothing to
  // compare and the answer is false.
  bool beside = false, between = true;
  auto side = [&](const std::string& known, NameOrder::Letters letters, bool known_first) {
    const std::string_view known_folder = SplitName(known, style).folder;
    if (known.empty() || FoldedText(known_folder) != FoldedText(folder)) return;
    beside = true;
    const NameOrder files{letters, NameOrder::Folders::kWholeText};
    const std::string_view a = std::string_view(known).substr(known_folder.size()), b = name.substr(folder.size());
    between = between && (known_first ? NameLess(a, b, files, style) : NameLess(b, a, files, style));
  };
  side(neighbours.before, neighbours.before_letters, true);
  side(neighbours.after, neighbours.after_letters, false);
  return beside && between;
}

HitJudge::HitJudge(const std::map<std::uint32_t, ContentKind>& contents, const ListProfile& profile,
                   const std::map<std::uint32_t, Neighbours>& neighbours)
    : contents_(contents), profile_(profile), neighbours_(neighbours) {
  // Judge reads these with at(), so every hash in contents_ needs its entry here, even when its
  // list of extensions is empty.
  for (const auto& [hash, kind] : contents) suggested_[hash] = profile.SuggestedExts(kind);
}

HitJudge::HitJudge(const std::map<std::uint32_t, ContentKind>& contents, const ListProfile& profile)
    : HitJudge(contents, profile, NoNeighbours()) {}

RankedHit HitJudge::Judge(const GuessHit& hit) const {
  // From here on the name is judged as the profile spells it; hit.name, the spelling found, is
  // used once more, when the respelled name does not sort between its neighbours.
  Spelled spelled = profile_.Spell(hit.name);
  RankedHit r{hit.hash, std::move(spelled.name), 0, false, false, {}};
  r.letter_case = spelled.source;
  NameParts parts = SplitName(r.name, profile_.Style());
  std::vector<std::string> words;
  auto kind = contents_.find(hit.hash);
  if (kind != contents_.end() && !kind->second.label.empty()) {
    // A mismatch needs a signature on one side: content with one under an extension that does not
    // suit it, or an extension of the Magics table over content that is something else. Plain text
    // named ".dds" loses 4 points; plain text under an extension found in no table is neither
    // match nor mismatch.
    if (HasExt(suggested_.at(hit.hash), parts.ext)) {
      r.content = true;
      r.score += kContentScore;
      words.push_back("content=" + kind->second.label);
    } else if (kind->second.magic || (!parts.ext.empty() &&
                                      std::any_of(Magics().begin(), Magics().end(),
                                                  [&](const Magic& m) { return HasExt(m.exts, parts.ext); }))) {
      r.mismatch = true;
      r.score += kMismatchScore;
      words.push_back("content-mismatch=" + kind->second.label);
    }
  }
  if (!parts.folder.empty() && profile_.HasFolder(parts.folder)) {
    r.folder = true;
    r.score += kFolderScore;
    words.emplace_back("folder");
  }
  if (profile_.FitsNumbering(r.name)) {
    r.numbering = true;
    r.score += kNumberingScore;
    words.emplace_back("numbering");
  }
  // Earns no points, but AcceptedHits wants either this or a twin.
  r.ends_alike = profile_.EndsLikeItsFolder(r.name);
  if (profile_.HasTwin(r.name)) {
    r.twin = true;
    r.score += kTwinScore;
    words.emplace_back("twin");
  }
  auto beside = neighbours_.find(hit.hash);
  if (beside != neighbours_.end()) {
    const std::string folder = FoldedText(parts.folder);
    const std::vector<std::string> folders = NeighbourFolders(beside->second, profile_.Style());
    if (std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return FoldedText(f) == folder; })) {
      r.neighbours = true;
      r.score += kNeighboursScore;
      words.emplace_back("neighbours");
      if (SortsBetween(r.name, beside->second, profile_.Style())) {
        r.between = true;
        r.score += kBetweenScore;
        words.emplace_back("between");
      } else if (SortsBetween(hit.name, beside->second, profile_.Style())) {
        // Neighbours sorted by their bytes place the name as found and not as spelled: the
        // list's spelling is not the archive's.
        r.letter_case = CaseSource::kUnsure;
      }
    } else {
      // Takes no points off, yet AcceptedHits refuses such a hit whatever its score.
      r.outside = true;
    }
    // Where each folder has an order of its own, an alias in a third folder has no place to
    // be judged by: it stays possible.
    if (folders.size() > 1)
      for (const std::string& alias : profile_.AliasesInOtherFolders(r.name))
        r.edge_alias = r.edge_alias || !beside->second.whole_archive ||
                       SortsBetween(alias, beside->second, profile_.Style());
  }
  // ParseHitLine refuses a line with a word it does not know, so a new word here must be added
  // there too. "hash-only" stands in when nothing spoke for or against the name; the notes after
  // it may still follow.
  for (const std::string& w : words) r.evidence += (r.evidence.empty() ? "" : ",") + w;
  if (r.evidence.empty()) r.evidence = "hash-only";
  if (!r.ends_alike) r.evidence += ",odd-ending";
  if (r.outside) r.evidence += ",outside-neighbours";
  if (r.edge_alias) r.evidence += ",edge-alias";
  r.evidence += ",case=" + std::string(CaseSourceName(r.letter_case));
  return r;
}

// The share of chance names that would show the same structure, as a factor from 0 to 1. With 1000
// numbered names against 50000 names a folder the first factor is 0.02; sorting between neighbours
// in a folder that lists 19 gives 2 / 20 = 0.1; together 0.002.
double HitJudge::Selectivity(const RankedHit& hit, double names_a_folder, bool numbered) const {
  const std::string_view folder = SplitName(hit.name, profile_.Style()).folder;
  double share = 1;
  if (hit.numbering && numbered && names_a_folder > 0)
    share *= std::min(1.0, profile_.NumberedNames(folder) / names_a_folder);
  // A name of the folder at random sorts between two of its listed names that follow one
  // another about once in as many names as it lists (twice as often, to be safe).
  if (hit.between) share *= std::min(1.0, 2.0 / static_cast<double>(profile_.ListedIn(folder) + 1));
  return share;
}

// A score of 6 at a chance of 0.001 ranks 3 + 3 = 6. The lower bound of 1e-30 keeps the logarithm
// finite for a chance of 0.
double HitRank(int score, double chance) {
  // In 1024ths: a value held in a wider register compares equal to the same value stored, as
  // ranks must for the sort (the x87 unit of 32-bit Windows keeps 80 bits).
  const double rank = score / 2.0 - std::log10(std::clamp(chance, 1e-30, kMostChance));
  return static_cast<double>(std::llround(rank * 1024.0)) / 1024.0;
}

std::vector<RankedHit> OrderHits(std::vector<RankedHit> hits, std::size_t keep_per_hash) {
  // Groups the hits by hash with the best first, which AcceptedHits relies on. The name decides
  // between equal ranks, so the order does not depend on the order in which hits came in.
  std::sort(hits.begin(), hits.end(), [](const RankedHit& a, const RankedHit& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    const double x = HitRank(a.score, a.chance), y = HitRank(b.score, b.chance);
    if (x != y) return x > y;
    return a.name < b.name;
  });
  std::vector<RankedHit> kept;
  kept.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size();) {
    std::size_t end = i;
    std::size_t taken = 0;
    std::unordered_set<std::string_view> names;  // a hit found by two runs counts once, as the better
    for (; end < hits.size() && hits[end].hash == hits[i].hash; ++end) {
      if (!names.insert(hits[end].name).second) continue;
      // Goes on rather than stopping, because end has to reach the next hash. A keep_per_hash of 0
      // keeps them all.
      if (keep_per_hash > 0 && taken == keep_per_hash) continue;
      ++taken;
      kept.push_back(hits[end]);
    }
    const std::size_t first = kept.size() - taken;
    auto same_rank = [&](std::size_t k) {
      return HitRank(kept[k].score, kept[k].chance) == HitRank(kept[first].score, kept[first].chance);
    };
    // Marks every kept hit that shares the best rank: of ranks 5, 5 and 4 the first two are tied.
    // Equal ranks lower down do not matter.
    const bool tie = taken > 1 && same_rank(first + 1);
    for (std::size_t k = first; k < kept.size() && tie && same_rank(k); ++k) kept[k].tied = true;
    i = end;
  }
  return kept;
}

// Expects the order that OrderHits gives and takes at most one hit for each hash, its best. All
// the conditions below must hold together; a high score alone does not make up for one that fails.
std::vector<RankedHit> AcceptedHits(const std::vector<RankedHit>& ranked) {
  std::vector<RankedHit> accepted;
  for (std::size_t i = 0; i < ranked.size();) {
    std::size_t end = i + 1;
    while (end < ranked.size() && ranked[end].hash == ranked[i].hash) ++end;
    const RankedHit& best = ranked[i];
    // The margin is in points and ranks count half of that, so the lead must be a rank of 1: 6
    // against 5 is clear, 6 against 5.5 is not, and a tie never is.
    const bool clear = end == i + 1 || HitRank(best.score, best.chance) -
                                           HitRank(ranked[i + 1].score, ranked[i + 1].chance) >= kAcceptMargin / 2.0;
    const bool placed = (best.folder || best.neighbours) && !best.outside && !best.edge_alias;
    const bool fits = best.twin || best.ends_alike;
    const bool structure = best.numbering || best.between || best.twin;
    // Matching content is enough here; where the content tells nothing, the name must be backed by
    // numbering, neighbours or a twin instead.
    const bool agrees = best.content || (best.ContentUnknown() && structure);
    // A twin allows a chance ten times higher.
    const bool likely = best.chance <= kAcceptedChance * (best.twin ? 10 : 1);
    if (agrees && placed && fits && clear && likely && best.letter_case != CaseSource::kUnsure) accepted.push_back(best);
    i = end;
  }
  return accepted;
}

// Rounds a chance to what HitLine prints, so that ranks worked out before writing and after
// reading back agree: 0.0123456 becomes "1.2e-02" and then 0.012.
double WrittenChance(double chance) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", chance);
  return std::strtod(text, nullptr);
}

std::string HitLine(const RankedHit& hit) {
  std::string chance;
  // A chance of exactly 1 is not written, and ParseHitLine accepts a line without the word.
  if (hit.chance != 1) {
    char text[32];
    std::snprintf(text, sizeof text, ",chance=%.1e", hit.chance);
    chance = text;
  }
  return HashText(hit.hash) + "\t" + hit.name + "\t" + std::to_string(hit.score) + "\t" + hit.evidence + chance +
         (hit.tied ? ",tied" : "") + "\n";
}

// Reads back what HitLine writes, given without its line break, which would otherwise become part
// of the last word. Anything unexpected gives nullopt rather than a half-filled hit.
std::optional<RankedHit> ParseHitLine(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 4 || fields[0].size() != 8 || fields[1].empty() || fields[3].empty()) return std::nullopt;
  RankedHit hit;
  for (char c : fields[0]) {
    // Capital hex digits only. Eight of them, checked above, fill the 32 bits exactly.
    const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
    if (digit < 0) return std::nullopt;
    hit.hash = hit.hash << 4 | static_cast<std::uint32_t>(digit);
  }
  hit.name = fields[1];
  std::string_view score = fields[2];
  const bool negative = score.starts_with('-');
  if (negative) score.remove_prefix(1);
  // Six digits at most, so the sum below cannot overflow an int.
  if (score.empty() || score.size() > 6) return std::nullopt;
  for (char c : score) {
    if (c < '0' || c > '9') return std::nullopt;
    hit.score = hit.score * 10 + (c - '0');
  }
  if (negative) hit.score = -hit.score;
  // The <= lets a trailing comma yield one last empty word, which is refused as unknown: in
  // "folder," start becomes 7, equal to the size, and the loop runs once more.
  for (std::size_t start = 0; start <= fields[3].size();) {
    std::size_t comma = fields[3].find(',', start);
    if (comma == std::string_view::npos) comma = fields[3].size();
    const std::string_view word = fields[3].substr(start, comma - start);
    start = comma + 1;
    if (word.starts_with("chance=")) {
      // Copied into a string because strtod needs a closing zero byte. The range test is written
      // so that a NaN fails it too.
      const std::string number(word.substr(7));
      char* end = nullptr;
      hit.chance = std::strtod(number.c_str(), &end);
      if (number.empty() || end != number.c_str() + number.size() || !(hit.chance >= 0 && hit.chance <= kMostChance))
        return std::nullopt;
      continue;
    }
    // Like the chance, this is kept out of the evidence, since HitLine adds both itself and would
    // write them twice. The flag is not restored either; OrderHits sets it from the ranks.
    if (word == "tied") continue;
    if (word.starts_with("content=")) {
      hit.content = true;
    } else if (word.starts_with("content-mismatch=")) {
      hit.mismatch = true;
    } else if (word == "folder") {
      hit.folder = true;
    } else if (word == "neighbours") {
      hit.neighbours = true;
    } else if (word == "between") {
      hit.between = true;
    } else if (word == "twin") {
      hit.twin = true;
    } else if (word == "numbering") {
      hit.numbering = true;
    } else if (word == "odd-ending") {
      hit.ends_alike = false;
    } else if (word == "outside-neighbours") {
      hit.outside = true;
    } else if (word == "edge-alias") {
      hit.edge_alias = true;
    } else if (word.starts_with("case=")) {
      if (!CaseSourceFrom(word.substr(5), hit.letter_case)) return std::nullopt;
    } else if (word != "hash-only") {
      return std::nullopt;
    }
    hit.evidence += std::string(hit.evidence.empty() ? "" : ",") + std::string(word);
  }
  return hit;
}

}  // namespace mv
