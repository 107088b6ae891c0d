// evidence.h: what speaks for a name beyond its hash, and the order of the hits of one hash.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/name_list.h"
#include "core/paths.h"
#include "core/guess/letter_case.h"
#include "core/name_order.h"
#include "core/guess/search.h"

namespace mv {

// The first bytes of an entry, its last bytes and its size.
struct ContentSample {
  std::string head;
  std::string tail;
  std::uint64_t size = 0;
};

inline constexpr std::size_t kSampleHead = 512;
inline constexpr std::size_t kSampleTail = 26;  // a TGA file ends in a 26-byte footer

// What a content looks like: "DDS", "PNG", ..., "text", or "bytes XXXXXXXX" (its first four
// bytes) for a binary content without a magic that we know. Empty for nothing at all.
struct ContentKind {
  std::string label;
  std::vector<std::string> exts;  // the extensions that a known magic or text calls for
  bool magic = false;             // a known binary magic: another extension contradicts it
};

ContentKind SniffContent(const ContentSample& sample);

// The nearest entries with a known name before and after an unknown one, by offset, where the
// data is in a path order (empty where there is none, or where that side is in no order).
struct Neighbours {
  std::string before;
  std::string after;
  // The whole archive's data follows `order`: a name sorts between its neighbours in it. When
  // not, only the folders of the neighbours are in order, each in the letters' order of its
  // side, and a name sorts between when it sorts so against the neighbours of its own folder.
  bool whole_archive = true;
  NameOrder order;
  NameOrder::Letters before_letters = NameOrder::Letters::kUpper;
  NameOrder::Letters after_letters = NameOrder::Letters::kUpper;
};

// A name, of one of the neighbours' folders, sorts between the neighbours as their order has it.
bool SortsBetween(std::string_view name, const Neighbours& neighbours, const PathStyle& style);

// The folders that the neighbours name, each once.
std::vector<std::string> NeighbourFolders(const Neighbours& neighbours, const PathStyle& style);

// What the listed names tell: their folders, their numbered families, and (learned from the
// entries that they name) which kinds of content their extensions carry.
class ListProfile {
 public:
  ListProfile(const NameList& names, const PathStyle& style);
  const PathStyle& Style() const { return style_; }

  void LearnContent(std::string_view ext, const ContentKind& kind);
  // The magic's or text's own extensions, then those that listed entries of this kind have.
  std::vector<std::string> SuggestedExts(const ContentKind& kind) const;

  bool HasFolder(std::string_view folder) const;
  // The stem ends in a number and listed names of the folder have the same stem start,
  // number width and extension.
  bool FitsNumbering(std::string_view name) const;
  // Listed names in two other folders at least have the same file part (letter case aside):
  // trees repeat their files in folders of sizes, languages or versions, and a name made of a
  // word and an extension that some listed file has is no twin yet.
  bool HasTwin(std::string_view name) const;
  // A listed name of the same folder ends alike from the second-last "." of its file part on
  // (from the last one when there is one only): ".5.gz" of "pc.5.gz", ".gz" of "pc5.gz". The
  // hash reads no ".", so names with their dots elsewhere have the same hash; this tells them apart.
  bool EndsLikeItsFolder(std::string_view name) const;
  // The name with one "\" taken out or put in, where it then lies in another listed folder:
  // the hash skips "\", so perl5\Time\Date.pm and perl5\TimeDate.pm are one hash, and only
  // the place of the entry can tell them apart.
  std::vector<std::string> AliasesInOtherFolders(std::string_view name) const;
  // The listed names of a folder, and the names its numbered families make (10^W for each
  // family of W digits): how few of a search's names of the folder fit one of its families.
  std::size_t ListedIn(std::string_view folder) const;
  double NumberedNames(std::string_view folder) const;
  // The name in the letter case that the list's evidence gives it (LetterCase::Spell).
  Spelled Spell(std::string_view name) const { return letter_case_.Spell(name); }

 private:
  PathStyle style_;
  std::unordered_map<std::string, std::size_t> folders_;  // folded folder -> listed names
  std::unordered_map<std::string, double> numbered_;     // folded folder -> NumberedNames
  std::unordered_set<std::string> families_;
  std::unordered_map<std::string, int> files_;  // folded file part -> folders that hold it
  std::unordered_set<std::string> endings_;  // folded folder + "\n" + ending (EndsLikeItsFolder)
  std::unordered_map<std::string, std::map<std::string, int>> learned_;  // label -> ext -> entries
  LetterCase letter_case_;
};

struct RankedHit {
  std::uint32_t hash = 0;
  std::string name;
  int score = 0;
  bool content = false;  // the extension agrees with the content
  bool folder = false;
  std::string evidence;  // "content=DDS,folder,numbering", or "hash-only"
  bool mismatch = false;    // the extension contradicts the content
  bool neighbours = false;  // in the folder of the entry's neighbours in the archive
  bool between = false;     // and sorts between them
  bool twin = false;        // its file part is listed in two other folders at least
  bool ends_alike = true;   // ListProfile::EndsLikeItsFolder; "odd-ending" when not
  bool tied = false;        // another kept hit of its hash ranks as high
  bool numbering = false;   // ListProfile::FitsNumbering
  bool outside = false;     // the entry has neighbours, and the name is not in their folder
  // The entry's neighbours stand in two folders, and an alias of the name in another listed
  // folder (ListProfile::AliasesInOtherFolders) sorts between them too: at the edge of a folder
  // the place tells neither apart. "edge-alias"
  bool edge_alias = false;
  CaseSource letter_case = CaseSource::kUnsure;  // where the name's letter case came from
  // The false hits with the same evidence expected of the search that yields the name, for
  // each name it could rightly find: the fewer, the likelier that a hit is the name and not a
  // collision; at most kMostChance. 1 when not known.
  double chance = 1;
  // Neither agreement nor contradiction: the content is of no kind the tool knows an
  // extension of (no header, a type of its own), or text under an extension it does not know.
  bool ContentUnknown() const { return !content && !mismatch; }
};

// The highest chance a hit is given: a search that expects no true name at all.
inline constexpr double kMostChance = 1e30;

// Hits kept of each hash, the best first: past this many, a hash's names are mostly false hits.
inline constexpr std::size_t kKeptHitsPerHash = 100;

// The most false hits with the same evidence that the search yielding an accepted name may
// expect: ten times as many for a twin, which few false hits are.
inline constexpr double kAcceptedChance = 1e-3;

// Scores hits by their evidence. contents holds what the entries of each target hash look
// like. Only reads what it was made from, so threads may share one.
class HitJudge {
 public:
  HitJudge(const std::map<std::uint32_t, ContentKind>& contents, const ListProfile& profile,
           const std::map<std::uint32_t, Neighbours>& neighbours);
  // For archives whose data is in no path order: no entry has neighbours.
  HitJudge(const std::map<std::uint32_t, ContentKind>& contents, const ListProfile& profile);
  RankedHit Judge(const GuessHit& hit) const;
  // The share of a search's names in a hit's folder that have the hit's structural evidence
  // as well (numbering, between), which its chance is multiplied by: names_a_folder is what
  // the search made in the folder, numbered whether its numbers came from a number slot.
  double Selectivity(const RankedHit& hit, double names_a_folder, bool numbered) const;

 private:
  const std::map<std::uint32_t, ContentKind>& contents_;
  const ListProfile& profile_;
  const std::map<std::uint32_t, Neighbours>& neighbours_;
  std::map<std::uint32_t, std::vector<std::string>> suggested_;
};

// How likely a hit is the name rather than a collision, on a scale of powers of ten: each
// decade of chance counts as two points of evidence, so that a hit of a search that expects a
// hundred times fewer false hits outranks one with four points more (hash-only hits of a far
// tier never push out a near hit with evidence). In 1024ths, so that equal ranks compare equal.
double HitRank(int score, double chance);

// Hashes in ascending order, the hits of one hash best first (by HitRank, then by name), each
// hit once, at most keep_per_hash of a hash (0: all); the hits that share the best rank of their
// hash with another are marked tied.
std::vector<RankedHit> OrderHits(std::vector<RankedHit> hits, std::size_t keep_per_hash);

// The best hit of each hash when its letter case is settled, it has folder or neighbour
// evidence and stands in its neighbours' folder where the entry has neighbours (and is no
// edge-alias), it is a twin or
// ends like its folder's names, it leads its best rival by 2 points at least (HitRank), its
// chance is at most kAcceptedChance (ten times that for a twin), and either its extension
// agrees with the content or, where the content cannot tell (ContentUnknown), the structure
// speaks for it: numbering in its folder, a place between its neighbours, or a twin. Never one
// whose extension contradicts the content.
std::vector<RankedHit> AcceptedHits(const std::vector<RankedHit>& ranked);

// "HASH<TAB>NAME<TAB>SCORE<TAB>EVIDENCE" and a line break; the evidence ends in
// ",chance=1.2e-05" when the chance is known, and in ",tied" for a tied hit.
std::string HitLine(const RankedHit& hit);
// A chance as HitLine writes it and ParseHitLine reads it back: two digits, so that the hits of
// several runs merged are in the order that one run gives them.
double WrittenChance(double chance);
// A line as HitLine writes it (without its break), or nothing when it is not one.
std::optional<RankedHit> ParseHitLine(std::string_view line);

}  // namespace mv
