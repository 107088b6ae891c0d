// evidence.cpp: magic bytes, the families of listed names, and scores.
#include "evidence.h"

#include <algorithm>

#include "hash_text.h"
#include "slot_values.h"

namespace mv {
namespace {

constexpr int kContentScore = 4;
constexpr int kMismatchScore = -4;
constexpr int kFolderScore = 2;
constexpr int kNumberingScore = 2;
// A binary signature is learned only when listed entries share it: a single file's first
// bytes say nothing about its kind.
constexpr int kMinLearnedEntries = 2;

struct Magic {
  std::string_view label;
  std::string_view bytes;
  std::size_t at;
  std::vector<std::string> exts;
};

const std::vector<Magic>& Magics() {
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
  };
  return magics;
}

const std::vector<std::string>& TextExts() {
  static const std::vector<std::string> exts = {
      ".txt", ".xml", ".lua", ".ini",    ".cfg", ".csv", ".json", ".htm", ".html", ".log",    ".lst", ".list", ".sh",
      ".bat", ".py",  ".js",  ".c",      ".h",   ".cpp", ".hpp",  ".def", ".mat",  ".shader", ".fx",  ".hlsl", ".glsl",
      ".md",  ".nut", ".scr", ".script", ".inf", ".yml", ".yaml", ".tsv", ".srt",  ".po",     ".mtl"};
  return exts;
}

bool StartsWithAt(std::string_view text, std::string_view bytes, std::size_t at) {
  return text.size() >= at + bytes.size() && text.substr(at, bytes.size()) == bytes;
}

std::uint32_t Le32At(std::string_view text, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
  return v;
}

// No zero byte, and nearly every byte printable, a blank, a line break or a tab.
bool LooksLikeText(std::string_view head) {
  if (head.empty()) return false;
  std::size_t good = 0;
  for (char c : head) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0) return false;
    if (b >= 0x20 || b == '\t' || b == '\r' || b == '\n') ++good;
  }
  return good * 100 >= head.size() * 95;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// folder, stem start, width and extension of a numbered name, or empty when its stem has no number.
std::string FamilyKey(std::string_view name) {
  NameParts parts = SplitName(name);
  std::size_t start = parts.stem.size();
  while (start > 0 && IsDigit(parts.stem[start - 1])) --start;
  if (start == parts.stem.size()) return {};
  return FoldedText(parts.folder) + '\n' + FoldedText(parts.stem.substr(0, start)) + '\n' +
         std::to_string(parts.stem.size() - start) + '\n' + FoldedText(parts.ext);
}

bool HasExt(const std::vector<std::string>& exts, std::string_view ext) {
  const std::string folded = FoldedText(ext);
  return std::any_of(exts.begin(), exts.end(), [&](const std::string& e) { return FoldedText(e) == folded; });
}

}  // namespace

ContentKind SniffContent(const ContentSample& sample) {
  std::string_view head = sample.head;
  for (const Magic& magic : Magics())
    if (StartsWithAt(head, magic.bytes, magic.at) && (magic.at == 0 || head.starts_with("RIFF")))
      return {std::string(magic.label), magic.exts, true};
  // "BM" alone is too common a start: the header's size field must give the entry's size.
  if (head.starts_with("BM") && head.size() >= 6 && Le32At(head, 2) == sample.size) return {"BMP", {".bmp"}, true};
  if (sample.tail.size() >= 18 && std::string_view(sample.tail).ends_with(std::string_view("TRUEVISION-XFILE.\0", 18)))
    return {"TGA", {".tga"}, true};
  if (head.starts_with("<?xml")) return {"XML", {".xml"}, false};
  if (LooksLikeText(head)) return {"text", TextExts(), false};
  if (head.size() >= 4) return {"bytes " + HashText(Le32At(head, 0)), {}, false};
  return {};
}

ListProfile::ListProfile(const NameList& names) {
  for (std::string_view name : ListedNames(names)) {
    NameParts parts = SplitName(name);
    if (!parts.folder.empty()) folders_.insert(FoldedText(parts.folder));
    std::string family = FamilyKey(name);
    if (!family.empty()) families_.insert(std::move(family));
  }
}

void ListProfile::LearnContent(std::string_view ext, const ContentKind& kind) {
  if (!kind.label.empty() && !ext.empty()) ++learned_[kind.label][FoldedText(ext)];
}

std::vector<std::string> ListProfile::SuggestedExts(const ContentKind& kind) const {
  std::vector<std::string> exts = kind.exts;
  auto found = learned_.find(kind.label);
  if (found == learned_.end()) return exts;
  const bool binary = kind.label.starts_with("bytes ");
  for (const auto& [ext, count] : found->second)
    if ((!binary || count >= kMinLearnedEntries) && !HasExt(exts, ext)) exts.push_back(ext);
  return exts;
}

bool ListProfile::HasFolder(std::string_view folder) const { return folders_.contains(FoldedText(folder)); }

bool ListProfile::FitsNumbering(std::string_view name) const {
  std::string family = FamilyKey(name);
  return !family.empty() && families_.contains(family);
}

HitJudge::HitJudge(const std::map<std::uint32_t, ContentKind>& contents, const ListProfile& profile)
    : contents_(contents), profile_(profile) {
  for (const auto& [hash, kind] : contents) suggested_[hash] = profile.SuggestedExts(kind);
}

RankedHit HitJudge::Judge(const GuessHit& hit) const {
  RankedHit r{hit.hash, hit.name, 0, false, false, {}};
  NameParts parts = SplitName(hit.name);
  std::vector<std::string> words;
  auto kind = contents_.find(hit.hash);
  if (kind != contents_.end() && !kind->second.label.empty()) {
    if (HasExt(suggested_.at(hit.hash), parts.ext)) {
      r.content = true;
      r.score += kContentScore;
      words.push_back("content=" + kind->second.label);
    } else if (kind->second.magic || (kind->second.label == "text" && !parts.ext.empty() &&
                                      std::any_of(Magics().begin(), Magics().end(),
                                                  [&](const Magic& m) { return HasExt(m.exts, parts.ext); }))) {
      r.score += kMismatchScore;
      words.push_back("content-mismatch=" + kind->second.label);
    }
  }
  if (!parts.folder.empty() && profile_.HasFolder(parts.folder)) {
    r.folder = true;
    r.score += kFolderScore;
    words.emplace_back("folder");
  }
  if (profile_.FitsNumbering(hit.name)) {
    r.score += kNumberingScore;
    words.emplace_back("numbering");
  }
  for (const std::string& w : words) r.evidence += (r.evidence.empty() ? "" : ",") + w;
  if (r.evidence.empty()) r.evidence = "hash-only";
  return r;
}

std::vector<RankedHit> RankHits(const std::vector<GuessHit>& hits, const HitJudge& judge) {
  std::vector<RankedHit> ranked;
  ranked.reserve(hits.size());
  for (const GuessHit& hit : hits) ranked.push_back(judge.Judge(hit));
  std::sort(ranked.begin(), ranked.end(), [](const RankedHit& a, const RankedHit& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.score != b.score) return a.score > b.score;
    return a.name < b.name;
  });
  return ranked;
}

std::vector<RankedHit> AcceptedHits(const std::vector<RankedHit>& ranked) {
  std::vector<RankedHit> accepted;
  for (std::size_t i = 0; i < ranked.size();) {
    std::size_t end = i + 1;
    while (end < ranked.size() && ranked[end].hash == ranked[i].hash) ++end;
    const RankedHit& best = ranked[i];
    const bool rival = end > i + 1 && ranked[i + 1].score == best.score;
    if ((best.content || best.folder) && !rival) accepted.push_back(best);
    i = end;
  }
  return accepted;
}

std::string AcceptedLines(const std::vector<RankedHit>& accepted, bool list_ends_in_break) {
  std::string lines = list_ends_in_break ? "" : "\r\n";
  for (const RankedHit& hit : accepted) lines += hit.name + "\r\n";
  return lines;
}

}  // namespace mv
