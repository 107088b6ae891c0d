// plan.h: which names a search tries, in what order, and what that costs in work, time and
// false hits and is expected to find, decided before it starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/guess/evidence.h"
#include "core/guess/folder_values.h"
#include "core/guess/pattern.h"
#include "core/guess/pattern_shares.h"
#include "core/guess/search.h"

namespace mv {

// Where the values of the slots come from. kNeighbours: the folder of an unknown entry's
// neighbours in the archive, with that folder's own values, tried against those entries
// alone; kNeighboursNearby: the same folder with its family's values (its parent's and
// siblings'); kFolder: each folder's own values; kNearby: each family's; kWholeList: every
// value of the list, with each folder's own number widths for {num} and every {num:W}.
enum class Tier { kNeighbours, kNeighboursNearby, kFolder, kNearby, kWholeList };
inline constexpr Tier kTiers[] = {Tier::kNeighbours, Tier::kNeighboursNearby, Tier::kFolder, Tier::kNearby,
                                  Tier::kWholeList};
std::string_view TierName(Tier tier);

// The work of a default run (WorkOf, in the names that MeasureRate's search tries): about a
// minute of this project's 15 cores. The same on every machine, so that the same command finds
// the same names anywhere.
inline constexpr double kDefaultWork = 2e12;

struct PlanLimits {
  bool deep = false;              // every step, whatever it costs
  std::optional<double> seconds;  // the work that the measured rate does in this time, not kDefaultWork
  double rate = 1e9;              // names a second, measured
  Shard shard;
};

// A pattern with the values of one tier: one group of values for each folder, family, width of
// numbers or neighbours' folder. The plan runs groups, not whole steps: those that are expected
// to find the most true names for the work they cost, wherever they stand.
struct PlanStep {
  Tier tier = Tier::kWholeList;
  std::size_t pattern = 0;     // index into the patterns
  std::uint64_t names = 0;     // the names it makes (for the neighbours' tiers: for their targets, summed)
  double work = 0;             // WorkOf its jobs
  double false_hits = 0;       // expected false hits per target
  double finds = 0;            // true names expected
  double seconds = 0;          // at the measured rate, for this shard
  std::size_t groups = 0;      // of values that make names
  std::size_t groups_run = 0;  // chosen to run
  std::uint64_t names_run = 0;
  double work_run = 0;
  double false_hits_run = 0;
  double finds_run = 0;
  double seconds_run = 0;
  bool chosen() const { return groups_run > 0; }
};

class GuessPlan {
 public:
  // neighbour_folders: for each target whose neighbours in its archive tell its folder, that
  // folder (or two, when the entry lies where one folder ends and the next starts).
  GuessPlan(const std::vector<Pattern>& patterns, const FolderValues& values, const PatternShares& shares,
            const std::vector<std::uint32_t>& targets,
            const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders, const PlanLimits& limits);

  const std::vector<PlanStep>& Steps() const { return steps_; }
  const FolderValues& Values() const { return values_; }
  // The work the plan may take in all (infinite with --deep).
  double Budget() const { return budget_; }
  // The chosen groups' figures, added up.
  double ChosenFalseHits() const;
  double ChosenSeconds() const;
  double ChosenFinds() const;

  // A group of a step chosen to run: in Order(), the most true names expected for its work first.
  struct Unit {
    std::size_t step = 0;
    std::size_t group = 0;
    double finds = 0;  // the true names expected of it that no unit before it finds
    double work = 0;
  };
  const std::vector<Unit>& Order() const { return order_; }
  // The columns of words and extensions that units share, each built once: of a folder, a
  // family or the whole list. A caller keeps one while it makes the jobs of a piece of the plan.
  using SharedColumns = std::map<std::pair<int, std::size_t>, std::array<Column, 2>>;
  // The pieces the units run in, in Order(): a sixteenth of the names at most, or 4,096 units.
  struct Piece {
    std::size_t begin = 0, end = 0;  // of Order()
    std::uint64_t names = 0;
  };
  std::vector<Piece> Pieces() const;
  const Pattern& PatternOf(const PlanStep& step) const { return patterns_[step.pattern]; }
  // What a unit tries: its pattern with its values, in one job or a few (ExpandPatterns).
  std::vector<SearchJob> JobsOf(const Unit& unit, SharedColumns& columns) const;
  // The chance (RankedHit::chance) of a hit that a unit yields for target in folder (the hit's
  // folder part): the false hits that the unit's names of that folder expect for the target,
  // for each true name that it is expected to make there for the target.
  double ChanceOf(const Unit& unit, std::uint32_t target, std::string_view folder) const;
  // The names a unit makes in each of its folders, and whether a number slot makes them.
  double NamesAFolder(const Unit& unit) const { return groups_[unit.step][unit.group].names_a_folder; }
  bool Numbered(const Unit& unit) const;

 private:
  // Which values a group takes: a folder (kNeighbours, kNeighboursNearby, kFolder), a family
  // (kNearby) or the folders of one mask of number widths (kWholeList, source is the mask's
  // index; masks_.size() for every folder).
  struct Group {
    std::size_t source = 0;
    std::vector<std::uint32_t> targets;  // empty: every target
    std::uint64_t names = 0;
    double names_a_folder = 0;  // of the folders its names stand in, each the same share
    double work = 0;            // WorkOf its jobs
    double finds = 0;           // true names expected
  };
  std::vector<Group> GroupsOf(Tier tier, bool by_mask) const;
  // A group's columns of dirs, words and extensions by their shapes, and its number widths.
  struct GroupShape {
    std::array<ColumnShape, 3> columns;
    std::uint32_t number_widths = 0;
  };
  // The source of a group's words and extensions, as SharedColumns keys it: a folder, a family
  // or the whole list; and those values.
  std::pair<int, std::size_t> WordsSource(Tier tier, const Group& group) const;
  SlotValues WordsOf(std::pair<int, std::size_t> source) const;
  // The shapes of the words and extensions of each source.
  using ShapeCache = std::map<std::pair<int, std::size_t>, std::array<ColumnShape, 2>>;
  GroupShape ShapeOfGroup(Tier tier, const Group& group, ShapeCache& cache) const;
  // WorkOf the jobs of a pattern with a group's values.
  double WorkOfPattern(const Pattern& pattern, const GroupShape& shape, std::size_t targets) const;
  std::uint32_t NumberWidthsOf(Tier tier, const Group& group) const;
  // The folders a group's names stand in.
  std::vector<std::size_t> FoldersOf(Tier tier, const Group& group) const;
  Scope ScopeOf(Tier tier) const;
  // The chance that target lies in a listed folder, from its neighbours and the list's sizes.
  double Likelihood(std::uint32_t target, std::size_t folder) const;
  void Choose(const PlanLimits& limits);

  const std::vector<Pattern>& patterns_;
  const FolderValues& values_;
  const PatternShares& shares_;
  const std::vector<std::uint32_t>& targets_;
  const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders_;
  std::vector<std::uint32_t> masks_;  // the number widths of the folders, each once
  std::vector<std::size_t> mask_of_;   // of each folder: its index in masks_
  std::map<std::uint32_t, std::vector<std::size_t>> beside_;  // of each target with neighbours: their folders
  std::vector<double> near_mass_;  // of each folder: the likelihood of the targets beside it, summed
  std::vector<double> mass_;       // of each folder: every target's likelihood, summed
  std::size_t with_neighbours_ = 0;
  mutable NumberColumns numbers_;  // JobsOf's, called from one thread
  double budget_ = 0;
  std::vector<PlanStep> steps_;
  std::vector<std::vector<Group>> groups_;  // of each step
  std::vector<Unit> order_;
};

struct PlanOutcome {
  std::vector<RankedHit> ranked;  // OrderHits, at most kKeptHitsPerHash a hash
  std::uint64_t tried = 0;
  std::uint64_t dropped = 0;      // hits of lower rank not kept
  bool cancelled = false;
  bool timed_out = false;
};

// What a run of the plan tells as it goes, and where a resumed one starts.
struct PlanRun {
  // Each hit as it is found, judged and with its chance, and again when a later group gives it
  // a lower chance; called from the search threads, never two calls at once.
  std::function<void(const RankedHit&)> found;
  // After each piece of the plan that ran whole: the pieces done, and the hits that a run that
  // ended there would print.
  std::function<void(std::size_t pieces, const std::vector<RankedHit>& ranked)> piece_done;
  // Where a resumed run starts: the pieces done before, and what piece_done gave after them.
  std::size_t pieces_done = 0;
  std::vector<RankedHit> kept;
};

// The chosen groups in the plan's order, piece by piece, until options.cancel or
// options.deadline stops them. Each hit is judged and gets the lowest chance of the groups that
// yield it (ChanceOf, times HitJudge::Selectivity). options.progress counts over the whole plan,
// with the hits so far and the step of the piece under way. A run resumed from the pieces done
// of another ends with the hits that run would have ended with.
PlanOutcome RunPlan(const GuessPlan& plan, SearchOptions options, const HitJudge& judge, const PlanRun& run = {});

// The names of a pattern with a group's values, without building them (saturating).
std::uint64_t NamesOf(const Pattern& pattern, const SlotValues& values);

// Names a second that RunJobs tries against these targets on this many threads (0: one a
// core), measured on short searches of made-up names (the middle of three).
double MeasureRate(const std::vector<std::uint32_t>& targets, unsigned threads);

}  // namespace mv
