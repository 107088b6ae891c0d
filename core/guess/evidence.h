// evidence.h: what speaks for a name beyond its hash, and the order of the hits of one hash.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "name_list.h"
#include "search.h"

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

// What the listed names tell: their folders, their numbered families, and (learned from the
// entries that they name) which kinds of content their extensions carry.
class ListProfile {
 public:
  explicit ListProfile(const NameList& names);

  void LearnContent(std::string_view ext, const ContentKind& kind);
  // The magic's or text's own extensions, then those that listed entries of this kind have.
  std::vector<std::string> SuggestedExts(const ContentKind& kind) const;

  bool HasFolder(std::string_view folder) const;
  // The stem ends in a number and listed names of the folder have the same stem start,
  // number width and extension.
  bool FitsNumbering(std::string_view name) const;

 private:
  std::unordered_set<std::string> folders_;
  std::unordered_set<std::string> families_;
  std::unordered_map<std::string, std::map<std::string, int>> learned_;  // label -> ext -> entries
};

struct RankedHit {
  std::uint32_t hash = 0;
  std::string name;
  int score = 0;
  bool content = false;  // the extension agrees with the content
  bool folder = false;
  std::string evidence;  // "content=DDS,folder,numbering", or "hash-only"
};

// Scores hits by their evidence. contents holds what the entries of each target hash look
// like. Only reads what it was made from, so threads may share one.
class HitJudge {
 public:
  HitJudge(const std::map<std::uint32_t, ContentKind>& contents, const ListProfile& profile);
  RankedHit Judge(const GuessHit& hit) const;

 private:
  const std::map<std::uint32_t, ContentKind>& contents_;
  const ListProfile& profile_;
  std::map<std::uint32_t, std::vector<std::string>> suggested_;
};

// The hits judged, hashes in ascending order, the hits of one hash best first (equal scores
// by name).
std::vector<RankedHit> RankHits(const std::vector<GuessHit>& hits, const HitJudge& judge);

// The best hit of each hash when it has content or folder evidence and no rival of the same score.
std::vector<RankedHit> AcceptedHits(const std::vector<RankedHit>& ranked);

// The bytes that append accepted names to a name list: one CR LF line each, after a CR LF
// of its own when the list's last line has no break (so that it stays a line of its own).
std::string AcceptedLines(const std::vector<RankedHit>& accepted, bool list_ends_in_break);

}  // namespace mv
