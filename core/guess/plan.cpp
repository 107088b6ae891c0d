// plan.cpp: the steps of a search, pattern by pattern and tier by tier, with their cost.
#include "plan.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "saturating.h"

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
  double false_hits = 0, seconds = 0;
  for (Tier tier : kTiers) {
    const std::vector<Group> groups = GroupsOf(tier);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      PlanStep step{tier, p, 0, 0, 0, false};
      double compared = 0;  // names x targets
      for (const Group& group : groups) {
        const std::uint64_t names = NamesOf(patterns[p], group.values);
        step.names = SaturatingSum(step.names, names);
        compared += static_cast<double>(names) * static_cast<double>(group.targets.size());
      }
      if (targets.empty() || step.names == 0) continue;
      step.false_hits = compared / static_cast<double>(targets.size()) / kHashValues;
      step.seconds = static_cast<double>(step.names) / limits.rate / limits.shard.count;
      step.chosen = (limits.deep || false_hits + step.false_hits <= limits.false_hits) &&
                    (!limits.seconds || seconds + step.seconds <= *limits.seconds);
      if (step.chosen) {
        false_hits += step.false_hits;
        seconds += step.seconds;
      }
      steps_.push_back(step);
    }
  }
}

std::vector<GuessPlan::Group> GuessPlan::GroupsOf(Tier tier) const {
  std::vector<Group> groups;
  switch (tier) {
    case Tier::kNeighbours: {
      // The targets of each neighbours' folder together, in the order of the folders' names.
      std::map<std::string, std::vector<std::uint32_t>> by_folder;
      for (const auto& [hash, folders] : neighbour_folders_)
        for (const std::string& folder : folders) by_folder[folder].push_back(hash);
      for (auto& [folder, hashes] : by_folder) {
        Group group;
        if (values_.FolderGroup(folder, group.values)) {
          group.targets = std::move(hashes);
          groups.push_back(std::move(group));
        }
      }
      break;
    }
    case Tier::kFolder:
      for (SlotValues& values : values_.FolderGroups()) groups.push_back({std::move(values), targets_});
      break;
    case Tier::kNearby:
      for (SlotValues& values : values_.NearbyGroups()) groups.push_back({std::move(values), targets_});
      break;
    case Tier::kWholeList:
      groups.push_back({values_.Whole(), targets_});
      break;
  }
  return groups;
}

double GuessPlan::ChosenFalseHits() const {
  double sum = 0;
  for (const PlanStep& step : steps_)
    if (step.chosen) sum += step.false_hits;
  return sum;
}

double GuessPlan::ChosenSeconds() const {
  double sum = 0;
  for (const PlanStep& step : steps_)
    if (step.chosen) sum += step.seconds;
  return sum;
}

std::vector<SearchJob> GuessPlan::Jobs(const PlanStep& step) const {
  std::vector<SearchJob> jobs;
  for (Group& group : GroupsOf(step.tier))
    if (NamesOf(patterns_[step.pattern], group.values) > 0)
      jobs.push_back({ExpandPattern(patterns_[step.pattern], group.values), std::move(group.targets)});
  return jobs;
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
