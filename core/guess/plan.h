// plan.h: which names a search tries, in what order, and what that costs in time and in false
// hits, decided before it starts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folder_values.h"
#include "pattern.h"
#include "search.h"

namespace mv {

// Where the values of the slots come from, nearest first. kNeighbours: an unknown entry's
// own values of the folder of its neighbours in the archive, tried against that entry alone;
// kFolder: each folder's own values; kNearby: those of its parent and sibling folders too;
// kWholeList: every value of the list.
enum class Tier { kNeighbours, kFolder, kNearby, kWholeList };
inline constexpr Tier kTiers[] = {Tier::kNeighbours, Tier::kFolder, Tier::kNearby, Tier::kWholeList};
std::string_view TierName(Tier tier);

struct PlanLimits {
  // The default run takes steps while their expected false hits per target add up to no more.
  double false_hits = 0.1;
  bool deep = false;                   // every step, whatever its false hits
  std::optional<double> seconds;       // and only steps that fit in this time in all
  double rate = 1e9;                   // names a second, measured
  Shard shard;
};

struct PlanStep {
  Tier tier = Tier::kWholeList;
  std::size_t pattern = 0;   // index into the patterns
  std::uint64_t names = 0;   // the names it makes (for kNeighbours: for its targets, summed)
  double false_hits = 0;     // expected false hits per target
  double seconds = 0;        // at the measured rate, for this shard
  bool chosen = false;
};

class GuessPlan {
 public:
  // neighbour_folders: for each target whose neighbours in its archive tell its folder, that
  // folder (or two, when the entry lies where one folder ends and the next starts).
  GuessPlan(const std::vector<Pattern>& patterns, const FolderValues& values, const std::vector<std::uint32_t>& targets,
            const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders, const PlanLimits& limits);

  const std::vector<PlanStep>& Steps() const { return steps_; }
  // The chosen steps' expected false hits per target and seconds, added up.
  double ChosenFalseHits() const;
  double ChosenSeconds() const;

  // What a step tries: one job for each group of values that makes names.
  std::vector<SearchJob> Jobs(const PlanStep& step) const;

 private:
  struct Group {
    SlotValues values;
    std::vector<std::uint32_t> targets;
  };
  std::vector<Group> GroupsOf(Tier tier) const;

  const std::vector<Pattern>& patterns_;
  const FolderValues& values_;
  const std::vector<std::uint32_t>& targets_;
  const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders_;
  std::vector<PlanStep> steps_;
};

// The names of a pattern with a group's values, without building them (saturating).
std::uint64_t NamesOf(const Pattern& pattern, const SlotValues& values);

// Names a second that RunJobs tries against these targets on this many threads (0: one a
// core), measured on a short search of made-up names.
double MeasureRate(const std::vector<std::uint32_t>& targets, unsigned threads);

}  // namespace mv
