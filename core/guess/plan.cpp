// plan.cpp: the steps of a search, pattern by pattern and tier by tier, with their cost.
#include "core/guess/plan.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/guess/saturating.h"

namespace mv {
namespace {

std::uint64_t CountOf(const PatternPart& part, const SlotValues& values) {
  switch (part.kind) {
    case SlotKind::kLiteral:
      return 1;
    case SlotKind::kDir:
      return values.dirs.size();
    case SlotKind::kWord:
      return values.words.size();
    case SlotKind::kExt:
      return values.exts.size();
    case SlotKind::kNum:
      return NumberCount(part.width, values.number_widths);
  }
  return 0;
}

constexpr double kHashValues = 4294967296.0;

}  // namespace

std::string_view TierName(Tier tier) {
  switch (tier) {
    case Tier::kNeighbours:
      return "neighbours";
    case Tier::kNeighboursNearby:
      return "neighbours+";
    case Tier::kFolder:
      return "folder";
    case Tier::kNearby:
      return "nearby";
    case Tier::kWholeList:
      return "whole list";
  }
  return "";
}

std::uint64_t NamesOf(const Pattern& pattern, const SlotValues& values) {
  std::uint64_t names = 1;
  for (const PatternPart& part : pattern.parts) names = SaturatingProduct(names, CountOf(part, values));
  return names;
}

GuessPlan::GuessPlan(const std::vector<Pattern>& patterns, const FolderValues& values,
                     const std::vector<std::uint32_t>& targets,
                     const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders,
                     const PlanLimits& limits)
    : patterns_(patterns), values_(values), targets_(targets), neighbour_folders_(neighbour_folders) {
  if (targets.empty()) return;
  std::vector<std::vector<Group>> groups;  // of each tier
  for (Tier tier : kTiers) {
    groups.push_back(GroupsOf(tier));
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      PlanStep step;
      step.tier = tier;
      step.pattern = p;
      double compared = 0;  // names x targets
      for (const Group& group : groups.back()) {
        const std::uint64_t names = NamesOf(patterns[p], group.values);
        step.names = SaturatingSum(step.names, names);
        step.groups += names > 0;
        compared += static_cast<double>(names) * static_cast<double>(TargetsOf(group));
        if (!group.targets.empty()) step.worst_own = std::max(step.worst_own, static_cast<double>(names) / kHashValues);
      }
      step.false_hits = compared / static_cast<double>(targets.size()) / kHashValues;
      step.seconds = static_cast<double>(step.names) / limits.rate / limits.shard.count;
      steps_.push_back(step);
    }
  }
  Choose(limits, groups);
}

void GuessPlan::Choose(const PlanLimits& limits, const std::vector<std::vector<Group>>& groups) {
  double false_hits = 0, seconds = 0;
  auto fits = [&](double more_false_hits, double more_seconds) {
    return (limits.deep || false_hits + more_false_hits <= limits.false_hits) &&
           (!limits.seconds || seconds + more_seconds <= *limits.seconds);
  };
  auto group_of = [&](std::size_t s) -> const std::vector<Group>& {
    return groups[static_cast<std::size_t>(std::find(std::begin(kTiers), std::end(kTiers), steps_[s].tier) -
                                           std::begin(kTiers))];
  };
  run_.assign(steps_.size(), {});
  // First the steps that fit whole, nearest first.
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    PlanStep& step = steps_[s];
    run_[s].assign(group_of(s).size(), false);
    if (step.groups == 0 || !fits(step.false_hits, step.seconds)) continue;
    if (!limits.deep && step.worst_own > limits.false_hits) continue;
    for (std::size_t g = 0; g < run_[s].size(); ++g) run_[s][g] = NamesOf(patterns_[step.pattern], group_of(s)[g].values) > 0;
    step.groups_run = step.groups;
    step.names_run = step.names;
    step.false_hits_run = step.false_hits;
    step.seconds_run = step.seconds;
    false_hits += step.false_hits;
    seconds += step.seconds;
  }
  // Then what is left, a group at a time: of each step the groups that cost the fewest false
  // hits a listed name (or entry) that they stand for. A neighbours' group is taken only when
  // its own entries expect no more false hits from it than the whole limit.
  const double all = static_cast<double>(targets_.size());
  for (std::size_t s = 0; s < steps_.size(); ++s) {
    PlanStep& step = steps_[s];
    if (step.groups_run == step.groups) continue;
    struct Cost {
      std::size_t group;
      std::uint64_t names;
      double false_hits;  // per target of all
      double per_name;
    };
    std::vector<Cost> costs;
    for (std::size_t g = 0; g < group_of(s).size(); ++g) {
      const Group& group = group_of(s)[g];
      const std::uint64_t names = NamesOf(patterns_[step.pattern], group.values);
      if (names == 0) continue;
      const double own = static_cast<double>(names) / kHashValues;  // for each of its targets
      if (!group.targets.empty() && !limits.deep && own > limits.false_hits) continue;
      const double f = own * static_cast<double>(TargetsOf(group)) / all;
      const double stands_for = group.targets.empty() ? static_cast<double>(std::max<std::size_t>(1, group.values.listed))
                                                      : static_cast<double>(group.targets.size());
      costs.push_back({g, names, f, f / stands_for});
    }
    std::stable_sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.per_name < b.per_name; });
    for (const Cost& c : costs) {
      const double more_seconds = static_cast<double>(c.names) / limits.rate / limits.shard.count;
      if (!fits(c.false_hits, more_seconds)) continue;
      run_[s][c.group] = true;
      ++step.groups_run;
      step.names_run = SaturatingSum(step.names_run, c.names);
      step.false_hits_run += c.false_hits;
      step.seconds_run += more_seconds;
      false_hits += c.false_hits;
      seconds += more_seconds;
    }
  }
}

std::size_t GuessPlan::TargetsOf(const Group& group) const {
  return group.targets.empty() ? targets_.size() : group.targets.size();
}

std::vector<GuessPlan::Group> GuessPlan::GroupsOf(Tier tier) const {
  std::vector<Group> groups;
  switch (tier) {
    case Tier::kNeighbours:
    case Tier::kNeighboursNearby: {
      // The targets of each neighbours' folder together, in the order of the folders' names.
      std::map<std::string, std::vector<std::uint32_t>> by_folder;
      for (const auto& [hash, folders] : neighbour_folders_)
        for (const std::string& folder : folders) by_folder[folder].push_back(hash);
      for (auto& [folder, hashes] : by_folder) {
        Group group;
        const bool listed = tier == Tier::kNeighbours ? values_.FolderGroup(folder, group.values)
                                                      : values_.NearbyGroup(folder, group.values);
        if (listed) {
          group.targets = std::move(hashes);
          groups.push_back(std::move(group));
        }
      }
      break;
    }
    case Tier::kFolder:
      for (SlotValues& values : values_.FolderGroups()) groups.push_back({std::move(values), {}});
      break;
    case Tier::kNearby:
      for (SlotValues& values : values_.NearbyGroups()) groups.push_back({std::move(values), {}});
      break;
    case Tier::kWholeList:
      groups.push_back({values_.Whole(), {}});
      break;
  }
  return groups;
}

double GuessPlan::ChosenFalseHits() const {
  double sum = 0;
  for (const PlanStep& step : steps_) sum += step.false_hits_run;
  return sum;
}

double GuessPlan::ChosenSeconds() const {
  double sum = 0;
  for (const PlanStep& step : steps_) sum += step.seconds_run;
  return sum;
}

std::unordered_map<std::string, double> GuessPlan::Chances(const PlanStep& step) const {
  const std::vector<bool>& run = run_[static_cast<std::size_t>(&step - steps_.data())];
  const Pattern& pattern = patterns_[step.pattern];
  const bool has_dir = std::any_of(pattern.parts.begin(), pattern.parts.end(),
                                   [](const PatternPart& p) { return p.kind == SlotKind::kDir; });
  const double listed = static_cast<double>(std::max<std::size_t>(1, values_.Whole().listed));
  std::unordered_map<std::string, double> chances;
  const std::vector<Group> groups = GroupsOf(step.tier);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (!run[g]) continue;
    const Group& group = groups[g];
    const double own = static_cast<double>(NamesOf(pattern, group.values)) / kHashValues;
    const double chance =
        group.targets.empty() ? own * listed / static_cast<double>(std::max<std::size_t>(1, group.values.listed)) : own;
    if (!has_dir) {
      chances[""] = std::max(chances[""], chance);
      continue;
    }
    for (const std::string& dir : group.values.dirs) {
      auto [at, added] = chances.emplace(FoldedText(dir), chance);
      if (!added) at->second = std::min(at->second, chance);
    }
  }
  return chances;
}

std::vector<SearchJob> GuessPlan::Jobs(const PlanStep& step) const {
  const std::vector<bool>& run = run_[static_cast<std::size_t>(&step - steps_.data())];
  std::vector<SearchJob> jobs;
  std::vector<Group> groups = GroupsOf(step.tier);
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (run[g])
      jobs.push_back({ExpandPattern(patterns_[step.pattern], groups[g].values),
                      groups[g].targets.empty() ? targets_ : std::move(groups[g].targets)});
  return jobs;
}

PlanOutcome RunPlan(const GuessPlan& plan, SearchOptions options, const HitJudge& judge) {
  PlanOutcome outcome;
  const std::uint32_t shards = options.shard.count;
  std::uint64_t planned = 0, done = 0;
  for (const PlanStep& step : plan.Steps())
    planned = SaturatingSum(planned, step.names_run / shards);
  const auto progress = options.progress;
  if (progress)
    options.progress = [&](const SearchProgress& p) {
      progress({done + p.tried, std::max(planned, done + p.tried)});
    };
  std::map<std::pair<std::uint32_t, std::string>, double> chance;  // of each hit found
  for (const PlanStep& step : plan.Steps()) {
    if (!step.chosen()) continue;
    const std::unordered_map<std::string, double> chances = plan.Chances(step);
    auto chance_of = [&chances, &plan](const GuessHit& hit) {
      auto of_folder = chances.find(FoldedText(SplitName(hit.name, plan.Values().Style()).folder));
      if (of_folder == chances.end()) of_folder = chances.find("");
      return of_folder == chances.end() ? 1.0 : WrittenChance(std::min(1.0, of_folder->second));
    };
    // The hits a search keeps of a hash are those that OrderHits puts first: by score, then chance.
    options.rank = [&](const GuessHit& hit) { return judge.Judge(hit).score * 4.0 + (1 - chance_of(hit)); };
    SearchResult result = RunJobs(plan.Jobs(step), options);
    outcome.tried += result.tried;
    outcome.dropped += result.dropped;
    done = SaturatingSum(done, std::max(result.tried, step.names_run / shards));
    for (GuessHit& hit : result.hits) {
      const double odds = chance_of(hit);
      auto [at, added] = chance.emplace(std::pair{hit.hash, std::move(hit.name)}, odds);
      if (!added) at->second = std::min(at->second, odds);
    }
    outcome.cancelled = result.cancelled;
    outcome.timed_out = result.timed_out;
    if (outcome.cancelled || outcome.timed_out) break;
  }
  std::vector<RankedHit> judged;
  judged.reserve(chance.size());
  for (const auto& [hit, odds] : chance) {
    judged.push_back(judge.Judge({hit.first, hit.second}));
    judged.back().chance = odds;
  }
  const std::size_t found = judged.size();
  outcome.ranked = OrderHits(std::move(judged), kKeptHitsPerHash);
  outcome.dropped += found - outcome.ranked.size();
  return outcome;
}

double MeasureRate(const std::vector<std::uint32_t>& targets, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // About 2 x 10^8 names a thread: some 50 ms at the rates of today's cores.
  SlotValues values;
  values.dirs = {""};
  for (unsigned i = 0; i < 2000 * threads; ++i) {
    std::string word = std::to_string(i * 7919u);
    word += '_';
    values.words.push_back(std::move(word));
  }
  values.exts = {".a", ".bb", ".ccc", ".dd", ".e", ".ff", ".ggg", ".hh", ".i", ".jj"};
  SearchOptions options;
  options.threads = threads;
  const auto start = std::chrono::steady_clock::now();
  const SearchResult result = RunSearch({ExpandPattern(ParsePattern("{dir}{word}{num}{ext}"), values)}, targets, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds > 0 ? static_cast<double>(result.tried) / seconds : 1e9;
}

}  // namespace mv
