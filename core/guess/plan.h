// plan.h: which names a search tries, in what order, and what that costs in time and in false
// hits, decided before it starts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/guess/evidence.h"
#include "core/guess/folder_values.h"
#include "core/guess/pattern.h"
#include "core/guess/search.h"

namespace mv {

// Where the values of the slots come from, nearest first. kNeighbours: the folder of an
// unknown entry's neighbours in the archive, with that folder's own values, tried against that
// entry alone; kNeighboursNearby: the same folder with its parent's and siblings' values too;
// kFolder: each folder's own values; kNearby: those of its parent and sibling folders too;
// kWholeList: every value of the list.
enum class Tier { kNeighbours, kNeighboursNearby, kFolder, kNearby, kWholeList };
inline constexpr Tier kTiers[] = {Tier::kNeighbours, Tier::kNeighboursNearby, Tier::kFolder, Tier::kNearby,
                                  Tier::kWholeList};
std::string_view TierName(Tier tier);

struct PlanLimits {
  // The default run takes steps while their expected false hits per target add up to no more.
  double false_hits = 0.1;
  bool deep = false;                   // every step, whatever its false hits
  std::optional<double> seconds;       // and only steps that fit in this time in all
  double rate = 1e9;                   // names a second, measured
  Shard shard;
};

// A pattern with the values of one tier: one group of values for each folder, family of
// folders or neighbours' folder. A step that does not fit whole may run in part: its groups
// that cost the fewest false hits for the listed names (or entries) that they stand for.
struct PlanStep {
  Tier tier = Tier::kWholeList;
  std::size_t pattern = 0;     // index into the patterns
  std::uint64_t names = 0;     // the names it makes (for the neighbours' tiers: for their targets, summed)
  double false_hits = 0;       // expected false hits per target
  double seconds = 0;          // at the measured rate, for this shard
  std::size_t groups = 0;      // of values that make names
  std::size_t groups_run = 0;  // chosen to run
  std::uint64_t names_run = 0;
  double false_hits_run = 0;
  double seconds_run = 0;
  double worst_own = 0;        // the most false hits that a neighbours' group expects for its own targets
  bool chosen() const { return groups_run > 0; }
};

class GuessPlan {
 public:
  // neighbour_folders: for each target whose neighbours in its archive tell its folder, that
  // folder (or two, when the entry lies where one folder ends and the next starts).
  GuessPlan(const std::vector<Pattern>& patterns, const FolderValues& values, const std::vector<std::uint32_t>& targets,
            const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders, const PlanLimits& limits);

  const std::vector<PlanStep>& Steps() const { return steps_; }
  const FolderValues& Values() const { return values_; }
  // The chosen steps' expected false hits per target and seconds, added up.
  double ChosenFalseHits() const;
  double ChosenSeconds() const;

  // The chance (RankedHit::chance) of a hit of a step by the folder of its name (folded): a
  // group's false hits per target for each listed name it stands for, times the listed names
  // (for a neighbours' group: its false hits for each of its own targets). When the pattern
  // has no {dir}, every folder has the highest chance of the step's groups, under "".
  std::unordered_map<std::string, double> Chances(const PlanStep& step) const;

  // What a step tries: one job for each of its groups chosen to run. step is one of Steps().
  std::vector<SearchJob> Jobs(const PlanStep& step) const;

 private:
  struct Group {
    SlotValues values;
    std::vector<std::uint32_t> targets;  // empty: every target
  };
  std::vector<Group> GroupsOf(Tier tier) const;
  void Choose(const PlanLimits& limits, const std::vector<std::vector<Group>>& groups);
  std::size_t TargetsOf(const Group& group) const;

  const std::vector<Pattern>& patterns_;
  const FolderValues& values_;
  const std::vector<std::uint32_t>& targets_;
  const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders_;
  std::vector<PlanStep> steps_;
  std::vector<std::vector<bool>> run_;  // of each step: which of its groups run
};

struct PlanOutcome {
  std::vector<RankedHit> ranked;  // OrderHits, at most kKeptHitsPerHash a hash
  std::uint64_t tried = 0;
  std::uint64_t dropped = 0;      // hits of lower rank not kept
  bool cancelled = false;
  bool timed_out = false;
};

// The chosen steps one after another, until options.cancel or options.deadline stops them.
// Each hit is judged and gets the lowest chance of the steps that yield it (Chances).
// options.progress counts over all the steps.
PlanOutcome RunPlan(const GuessPlan& plan, SearchOptions options, const HitJudge& judge);

// The names of a pattern with a group's values, without building them (saturating).
std::uint64_t NamesOf(const Pattern& pattern, const SlotValues& values);

// Names a second that RunJobs tries against these targets on this many threads (0: one a
// core), measured on a short search of made-up names.
double MeasureRate(const std::vector<std::uint32_t>& targets, unsigned threads);

}  // namespace mv
