// plan.cpp: the steps of a search, pattern by pattern and tier by tier, and the groups of them
// that run: the most true names expected for the work first, within the budget of work.
#include "core/guess/plan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>
#include <tuple>

#include "core/guess/saturating.h"

namespace mv {
namespace {

// What fills the slots of a group, by the sizes of its columns: its values, or their shapes.
struct SlotSizes {
  // Bit W of number_widths stands for numbers of W digits, so 1u << 4 means four digits.
  std::uint64_t dirs = 0, words = 0, exts = 0;
  std::uint32_t number_widths = 0;
};

// The count is the product of the sizes of the slots, a literal counting as one: one folder, 200
// words and 3 extensions make 600 names of {dir}{word}{ext}. A slot with no values makes it 0,
// which the constructor takes as nothing to run. The product saturates, so a huge pattern can't
// wrap round to a small count.
std::uint64_t NamesOfSizes(const Pattern& pattern, const SlotSizes& sizes) {
  std::uint64_t names = 1;
  for (const PatternPart& part : pattern.parts) {
    std::uint64_t count = 1;
    switch (part.kind) {
      case SlotKind::kLiteral:
        break;
      case SlotKind::kDir:
        count = sizes.dirs;
        break;
      case SlotKind::kWord:
        count = sizes.words;
        break;
      case SlotKind::kExt:
        count = sizes.exts;
        break;
      case SlotKind::kNum:
        count = NumberCount(part.width, sizes.number_widths);
        break;
    }
    names = SaturatingProduct(names, count);
  }
  return names;
}

// The number of values a 32-bit hash can take: a wrong name hits a given target about once in so
// many tries, so names divided by this are the false hits to expect of one target.
constexpr double kHashValues = 4294967296.0;

// The share of the entries whose neighbours name a folder that stand in it: they may also
// start a folder of their own, or stand where one folder ends and the next starts.
constexpr double kBesideLikelihood = 0.9;

bool HasSlot(const Pattern& pattern, SlotKind kind) {
  return std::any_of(pattern.parts.begin(), pattern.parts.end(), [&](const PatternPart& p) { return p.kind == kind; });
}

// Groups of these tiers carry a target list of their own, the targets beside one folder. Groups of
// the other tiers leave the list empty, which means all targets.
bool ForNeighbours(Tier tier) { return tier == Tier::kNeighbours || tier == Tier::kNeighboursNearby; }

// {num} takes the widths that a folder's names use; {num:W} asks for its own width.
bool HasFolderNumbers(const Pattern& pattern) {
  return std::any_of(pattern.parts.begin(), pattern.parts.end(),
                     [](const PatternPart& p) { return p.kind == SlotKind::kNum && p.width == 0; });
}

// Every width a number slot makes.
constexpr std::uint32_t kEveryNumberWidth = ((1u << (kMaxNumWidth + 1)) - 1) & ~1u;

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
  return NamesOfSizes(pattern, {values.dirs.size(), values.words.size(), values.exts.size(), values.number_widths});
}

// The steps here depend on each other: the width masks and the masses come first, since the groups
// and their expected finds are built from them, and Choose comes last, since it reads both.
// Without targets the plan stays empty, which also keeps the divisions by targets.size() below
// from meeting a zero.
GuessPlan::GuessPlan(const std::vector<Pattern>& patterns, const FolderValues& values, const PatternShares& shares,
                     const std::vector<std::uint32_t>& targets,
                     const std::map<std::uint32_t, std::vector<std::string>>& neighbour_folders,
                     const PlanLimits& limits)
    : patterns_(patterns), values_(values), shares_(shares), targets_(targets), neighbour_folders_(neighbour_folders) {
  if (targets.empty()) return;
  const std::size_t folders = values.Folders();
  // Folders that use the same number widths share one entry of masks_. The index is taken before
  // the push, so a new mask gets the place it is about to fill: widths {3}, {3,4}, {3} give two
  // masks and the indices 0, 1, 0.
  mask_of_.resize(folders);
  for (std::size_t f = 0; f < folders; ++f) {
    auto at = std::find(masks_.begin(), masks_.end(), values.NumberWidths(f));
    mask_of_[f] = static_cast<std::size_t>(at - masks_.begin());
    if (at == masks_.end()) masks_.push_back(values.NumberWidths(f));
  }
  // Where the targets are likely to stand: beside their neighbours, or as the listed names do.
  near_mass_.assign(folders, 0);
  for (const auto& [hash, names] : neighbour_folders) {
    // The entry is made even when none of the names is a known folder, so an empty list in beside_
    // has to be read as no neighbours, as Likelihood does.
    std::vector<std::size_t>& beside = beside_[hash];
    for (const std::string& name : names)
      if (const std::optional<std::size_t> f = values.FindFolder(name)) beside.push_back(*f);
    // A target beside two folders adds 0.45 to each, so its likelihood of standing beside its
    // neighbours is split and not counted twice.
    for (std::size_t f : beside) near_mass_[f] += kBesideLikelihood / static_cast<double>(beside.size());
    with_neighbours_ += !beside.empty();
  }
  const double listed = static_cast<double>(std::max<std::size_t>(1, values.Whole().listed));
  // What the neighbours don't place is spread over the folders by their share of the listed names.
  // With 100 targets, 40 of them with neighbours, that is 60 + 0.1 x 40 = 64 targets, and a folder
  // with 5 % of the listed names gets 3.2 of them on top of its near mass.
  const double elsewhere = static_cast<double>(targets.size() - with_neighbours_) +
                           (1 - kBesideLikelihood) * static_cast<double>(with_neighbours_);
  mass_.resize(folders);
  for (std::size_t f = 0; f < folders; ++f)
    mass_[f] = near_mass_[f] + elsewhere * static_cast<double>(values.Listed(f)) / listed;

  // Steps lie tier by tier, with the patterns in order within a tier, so the step of tier t and
  // pattern p is at t x patterns.size() + p. The loop below and groups_ rely on this layout.
  for (Tier tier : kTiers)
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      steps_.push_back({});
      steps_.back().tier = tier;
      steps_.back().pattern = p;
    }
  groups_.resize(steps_.size());
  ShapeCache shapes;
  for (std::size_t t = 0; t < std::size(kTiers); ++t) {
    const Tier tier = kTiers[t];
    // The whole list's {num} is each folder's own: its patterns with {num} run a group for each
    // mask of widths, the others one group, where {num:W} takes its width in every folder.
    for (const bool by_mask : {false, true}) {
      // The other tiers have one way of grouping, so a second pass would add their groups twice.
      if (by_mask && tier != Tier::kWholeList) continue;
      for (Group group : GroupsOf(tier, by_mask)) {
        const GroupShape shape = ShapeOfGroup(tier, group, shapes);
        const SlotSizes sizes{shape.columns[0].values, shape.columns[1].values, shape.columns[2].values,
                              shape.number_widths};
        // An empty target list stands for all targets, here as in Choose and JobsOf.
        const std::size_t targets_tried = group.targets.empty() ? targets.size() : group.targets.size();
        for (std::size_t p = 0; p < patterns.size(); ++p) {
          // In the whole-list tier a pattern belongs to just one of the two passes: with {num} to
          // the groups by mask, otherwise to the single group.
          if (tier == Tier::kWholeList && by_mask != HasFolderNumbers(patterns[p])) continue;
          Group made = group;
          made.names = NamesOfSizes(patterns[p], sizes);
          // A slot without values makes no names, so the group is left out and never gets into the
          // queue of Choose.
          if (made.names == 0) continue;
          made.work = WorkOfPattern(patterns[p], shape, targets_tried);
          const std::vector<std::size_t> folders = FoldersOf(tier, made);
          // A pattern with {dir} shares its names among its folders alike.
          made.names_a_folder = static_cast<double>(made.names) /
                                (HasSlot(patterns[p], SlotKind::kDir) ? static_cast<double>(folders.size()) : 1.0);
          // Finds are the share of a folder's names that the pattern is expected to make, times
          // the targets expected to stand there. Neighbour tiers try just the targets beside the
          // folder, so they may count the near mass alone.
          for (std::size_t f : folders)
            made.finds += shares_.Share(p, ScopeOf(tier), values_.FolderName(f)) *
                          (ForNeighbours(tier) ? near_mass_[f] : mass_[f]);
          PlanStep& step = steps_[t * patterns.size() + p];
          step.names = SaturatingSum(step.names, made.names);
          step.work += made.work;
          step.finds += made.finds;
          ++step.groups;
          // This is an average over the targets: a group that tries half of them adds half of its
          // names / 2^32, since the other half can't get a false hit from it.
          step.false_hits += static_cast<double>(made.names) * static_cast<double>(targets_tried) /
                             static_cast<double>(targets.size()) / kHashValues;
          // The work is split among the shards, so the time is that of one shard.
          step.seconds += made.work / limits.rate / limits.shard.count;
          // The position in this list is the group number that a Unit keeps, so the lists must not
          // be reordered once Choose has run.
          groups_[t * patterns.size() + p].push_back(std::move(made));
        }
      }
    }
  }
  Choose(limits);
}

// The pair says where words and extensions come from: 0 with a folder, 1 with a family, 2 for the
// whole list. A group's source means different things by tier: for kNeighboursNearby it is a
// folder, which has to be turned into its family, while for kNearby it is a family already. Tiers
// that draw on the same values get the same pair, so caches keyed by it serve both.
std::pair<int, std::size_t> GuessPlan::WordsSource(Tier tier, const Group& group) const {
  switch (tier) {
    case Tier::kNeighbours:
    case Tier::kFolder:
      return {0, group.source};
    case Tier::kNeighboursNearby:
      return {1, values_.FamilyOf(group.source)};
    case Tier::kNearby:
      return {1, group.source};
    case Tier::kWholeList:
      break;
  }
  return {2, 0};
}

SlotValues GuessPlan::WordsOf(std::pair<int, std::size_t> source) const {
  if (source.first == 0) return values_.FolderGroup(source.second);
  if (source.first == 1) return values_.FamilyGroup(source.second);
  return values_.Whole();
}

// The shapes of words and extensions are cached by their source, since several groups and tiers
// share them. The folders and the number widths depend on the group itself, and are worked out
// anew.
GuessPlan::GroupShape GuessPlan::ShapeOfGroup(Tier tier, const Group& group, ShapeCache& cache) const {
  const std::pair<int, std::size_t> source = WordsSource(tier, group);
  auto found = cache.find(source);
  if (found == cache.end()) {
    const SlotValues values = WordsOf(source);
    found = cache.emplace(source, std::array<ColumnShape, 2>{ShapeOf(Column(values.words)), ShapeOf(Column(values.exts))})
                .first;
  }
  std::vector<std::string> dirs;
  for (std::size_t f : FoldersOf(tier, group)) dirs.push_back(values_.FolderName(f));
  return {{ShapeOf(Column(dirs)), found->second[0], found->second[1]}, NumberWidthsOf(tier, group)};
}

// For the whole list the source is an index into masks_. The index masks_.size(), one past the
// end, marks the single group of patterns without {num}. It gets every width, so that {num:W}
// finds its own.
std::uint32_t GuessPlan::NumberWidthsOf(Tier tier, const Group& group) const {
  switch (tier) {
    case Tier::kNeighbours:
    case Tier::kFolder:
      return values_.NumberWidths(group.source);
    case Tier::kNeighboursNearby:
    case Tier::kNearby:
      return values_.FamilyGroup(WordsSource(tier, group).second).number_widths;
    case Tier::kWholeList:
      break;
  }
  return group.source < masks_.size() ? masks_[group.source] : kEveryNumberWidth;
}

// The work of a pattern is the sum over its jobs. The list starts with one empty job, and every
// part extends each job so far, a number slot once for each of its forms: two number slots with 2
// and 3 forms end in 6 jobs.
double GuessPlan::WorkOfPattern(const Pattern& pattern, const GroupShape& shape, std::size_t targets) const {
  // Every combination of the number slots' forms is a job of its own (ExpandPatterns).
  std::vector<std::vector<ColumnShape>> jobs = {{}};
  for (const PatternPart& part : pattern.parts) {
    std::vector<std::vector<ColumnShape>> longer;
    for (const std::vector<ColumnShape>& job : jobs) {
      auto add = [&](const std::vector<ColumnShape>& more) {
        longer.push_back(job);
        longer.back().insert(longer.back().end(), more.begin(), more.end());
      };
      switch (part.kind) {
        case SlotKind::kLiteral:
          // A literal is a column of one value: it multiplies no names, but its shape still takes
          // part in the estimate of the work.
          add({ShapeOf(Column({part.literal}))});
          break;
        case SlotKind::kDir:
          add({shape.columns[0]});
          break;
        case SlotKind::kWord:
          add({shape.columns[1]});
          break;
        case SlotKind::kExt:
          add({shape.columns[2]});
          break;
        case SlotKind::kNum:
          // One form of a number may span several columns, so they are added together as one
          // alternative and not as separate jobs.
          for (const std::vector<NumberColumn>& form : NumberForms(part.width, shape.number_widths)) {
            std::vector<ColumnShape> columns;
            for (const NumberColumn& c : form) columns.push_back(ShapeOf(numbers_.Of(c.width, c.widths)));
            add(columns);
          }
          break;
      }
    }
    jobs.swap(longer);
  }
  double work = 0;
  for (const std::vector<ColumnShape>& job : jobs) work += WorkOf(job, targets);
  return work;
}

// A neighbour tier shares its scope with the tier that tries the same values on all targets.
// Choose counts on this to see that a later group repeats names already tried.
Scope GuessPlan::ScopeOf(Tier tier) const {
  switch (tier) {
    case Tier::kNeighbours:
    case Tier::kFolder:
      return Scope::kFolder;
    case Tier::kNeighboursNearby:
    case Tier::kNearby:
      return Scope::kFamily;
    case Tier::kWholeList:
      break;
  }
  return Scope::kWhole;
}

// What a group's source holds is set here by tier, and FoldersOf, WordsSource and NumberWidthsOf
// have to read it the same way: a folder for the neighbour and folder tiers, a family for kNearby,
// a mask's index for the whole list.
std::vector<GuessPlan::Group> GuessPlan::GroupsOf(Tier tier, bool by_mask) const {
  std::vector<Group> groups;
  switch (tier) {
    case Tier::kNeighbours:
    case Tier::kNeighboursNearby: {
      // The targets beside each folder together, in the order of the folders.
      std::map<std::size_t, std::vector<std::uint32_t>> by_folder;
      // A target beside two folders goes into the groups of both. A folder gets an entry only with
      // its first target, so a neighbour group never has the empty list that would mean all
      // targets.
      for (const auto& [hash, folders] : beside_)
        for (std::size_t f : folders) by_folder[f].push_back(hash);
      for (auto& [folder, hashes] : by_folder) groups.push_back({folder, std::move(hashes)});
      break;
    }
    case Tier::kFolder:
      for (std::size_t f = 0; f < values_.Folders(); ++f) groups.push_back({f, {}});
      break;
    case Tier::kNearby:
      for (std::size_t family = 0; family < values_.Families(); ++family) groups.push_back({family, {}});
      break;
    case Tier::kWholeList:
      if (by_mask) {
        for (std::size_t m = 0; m < masks_.size(); ++m) groups.push_back({m, {}});
      } else {
        groups.push_back({masks_.size(), {}});
      }
      break;
  }
  return groups;
}

// For the whole list these are the folders that use the group's mask, or every folder for the
// group at masks_.size(). The groups by mask thus split the folders among them without overlap.
std::vector<std::size_t> GuessPlan::FoldersOf(Tier tier, const Group& group) const {
  switch (tier) {
    case Tier::kNeighbours:
    case Tier::kNeighboursNearby:
    case Tier::kFolder:
      return {group.source};
    case Tier::kNearby:
      return values_.FamilyFolders(group.source);
    case Tier::kWholeList:
      break;
  }
  std::vector<std::size_t> folders;
  for (std::size_t f = 0; f < values_.Folders(); ++f)
    if (group.source == masks_.size() || mask_of_[f] == group.source) folders.push_back(f);
  return folders;
}

// The likelihood that one given target stands in the folder, by the same 0.9 as the masses. A
// target beside two folders gives 0.45 to each of them, and a tenth of the usual share to any
// other folder. Without known neighbours the folder's share of the listed names holds.
double GuessPlan::Likelihood(std::uint32_t target, std::size_t folder) const {
  const double listed = static_cast<double>(std::max<std::size_t>(1, values_.Whole().listed));
  const double prior = static_cast<double>(values_.Listed(folder)) / listed;
  auto beside = beside_.find(target);
  if (beside == beside_.end() || beside->second.empty()) return prior;
  const std::vector<std::size_t>& folders = beside->second;
  if (std::find(folders.begin(), folders.end(), folder) != folders.end())
    return kBesideLikelihood / static_cast<double>(folders.size());
  return (1 - kBesideLikelihood) * prior;
}

// A greedy choice: units are taken by expected finds per unit of work, each counted without the
// finds of units taken before it. The order they are taken in is the order they run in.
void GuessPlan::Choose(const PlanLimits& limits) {
  // The budget is the work of all shards together: 60 seconds at a rate of 4 x 10^9 on 2 shards
  // allow 4.8 x 10^11.
  budget_ = limits.deep ? std::numeric_limits<double>::infinity()
                        : (limits.seconds ? *limits.seconds * limits.rate * limits.shard.count : kDefaultWork);
  // A step's names of a folder find the targets beside it, and those elsewhere: once a group
  // has tried them, another that tries them again in the same scope finds nothing new.
  const std::size_t folders = values_.Folders();
  // The marks are kept by pattern, scope and folder, not by tier, so that tiers of one scope see
  // each other's tries. The targets beside a folder and those elsewhere are marked apart, because
  // neighbour tiers cover just the first.
  std::vector<char> near_done(patterns_.size() * kScopes * folders, 0), rest_done(near_done.size(), 0);
  auto cell = [&](std::size_t pattern, Scope scope, std::size_t folder) {
    // With 10 folders, pattern 2 in scope 1 and folder 4 has the cell (2 x 3 + 1) x 10 + 4 = 74.
    return (pattern * kScopes + static_cast<std::size_t>(scope)) * folders + folder;
  };
  auto still = [&](const Unit& u) {  // the true names a unit would find that none chosen finds
    const PlanStep& step = steps_[u.step];
    const Group& group = groups_[u.step][u.group];
    const Scope scope = ScopeOf(step.tier);
    double finds = 0;
    for (std::size_t f : FoldersOf(step.tier, group)) {
      const std::size_t c = cell(step.pattern, scope, f);
      // The mass is what is left to find: the near part unless it is done, and the rest only for
      // tiers that try all targets. A folder group that follows its neighbour group thus still
      // counts the targets elsewhere.
      const double mass = (near_done[c] ? 0 : near_mass_[f]) +
                          (ForNeighbours(step.tier) || rest_done[c] ? 0 : mass_[f] - near_mass_[f]);
      if (mass > 0) finds += shares_.Share(step.pattern, scope, values_.FolderName(f)) * mass;
    }
    return finds;
  };
  // Lazily: a unit whose finds others have taken since it was queued goes back in with fewer.
  using Queued = std::tuple<double, std::size_t, std::size_t>;  // finds per work, step, group
  // The queue gives out its greatest element, so "less" here means later. Equal densities go by
  // lower step, then lower group: the order must come out the same for the same input, since a
  // resumed run skips pieces by number.
  auto later = [](const Queued& a, const Queued& b) {
    if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
    return std::tie(std::get<1>(a), std::get<2>(a)) > std::tie(std::get<1>(b), std::get<2>(b));
  };
  std::priority_queue<Queued, std::vector<Queued>, decltype(later)> queue(later);
  for (std::size_t s = 0; s < steps_.size(); ++s)
    for (std::size_t g = 0; g < groups_[s].size(); ++g)
      queue.emplace(groups_[s][g].finds / groups_[s][g].work, s, g);
  double used = 0;
  while (!queue.empty()) {
    const auto [density, s, g] = queue.top();
    queue.pop();
    const Group& group = groups_[s][g];
    const Unit unit{s, g, still({s, g}), group.work};
    const double finds = unit.finds;
    const double now = finds / group.work;
    // Marks are only ever set, so a unit's finds can fall but not rise while it waits, and the
    // queued density is an upper bound. A unit that fell from 5 to 2 goes back if the next one has
    // 3, but is taken at once if the next has 1.
    if (now < density && !queue.empty() && now < std::get<0>(queue.top())) {
      queue.emplace(now, s, g);
      continue;
    }
    // A unit too big for what is left of the budget is dropped for good, but the loop goes on,
    // since a smaller one may still fit. A deep search takes every unit, even those expected to
    // find nothing new.
    if (!limits.deep && (finds <= 0 || used + group.work > budget_)) continue;
    used += group.work;
    PlanStep& step = steps_[s];
    const Scope scope = ScopeOf(step.tier);
    for (std::size_t f : FoldersOf(step.tier, group)) {
      near_done[cell(step.pattern, scope, f)] = 1;
      // A neighbour group must leave this mark unset: it has not tried the targets elsewhere, and
      // setting it would hide their finds from the folder and nearby tiers.
      if (!ForNeighbours(step.tier)) rest_done[cell(step.pattern, scope, f)] = 1;
    }
    ++step.groups_run;
    step.names_run = SaturatingSum(step.names_run, group.names);
    step.work_run += group.work;
    // The finds added are those still open when the unit was taken, not group.finds, so the sum
    // over the chosen units doesn't count a true name again for a repeated try.
    step.finds_run += finds;
    step.false_hits_run += static_cast<double>(group.names) *
                           static_cast<double>(group.targets.empty() ? targets_.size() : group.targets.size()) /
                           static_cast<double>(targets_.size()) / kHashValues;
    step.seconds_run += group.work / limits.rate / limits.shard.count;
    order_.push_back(unit);
  }
}

// The false hits expected of one target on average, over the chosen groups and not over all that
// were weighed.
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

double GuessPlan::ChosenFinds() const {
  double sum = 0;
  for (const PlanStep& step : steps_) sum += step.finds_run;
  return sum;
}

bool GuessPlan::Numbered(const Unit& unit) const { return HasSlot(patterns_[steps_[unit.step].pattern], SlotKind::kNum); }

// Builds the jobs of one unit. Columns of words and extensions are kept in the caller's map by
// their source, so further units on the same folder, family or whole list reuse them. The caller
// holds one map per piece, which bounds how many are kept at once.
std::vector<SearchJob> GuessPlan::JobsOf(const Unit& unit, SharedColumns& columns) const {
  const PlanStep& step = steps_[unit.step];
  const Group& group = groups_[unit.step][unit.group];
  const std::pair<int, std::size_t> source = WordsSource(step.tier, group);
  auto built = columns.find(source);
  if (built == columns.end()) {
    const SlotValues values = WordsOf(source);
    built = columns.emplace(source, std::array<Column, 2>{Column(values.words), Column(values.exts)}).first;
  }
  // Words and extensions stay empty here, because they are handed over below as columns already
  // built.
  SlotValues values;
  for (std::size_t f : FoldersOf(step.tier, group)) values.dirs.push_back(values_.FolderName(f));
  values.number_widths = NumberWidthsOf(step.tier, group);
  std::vector<SearchJob> jobs;
  for (ExpandedPattern& pattern :
       ExpandPatterns(patterns_[step.pattern], values, numbers_, {&built->second[0], &built->second[1]}))
    jobs.push_back({std::move(pattern), group.targets.empty() ? targets_ : group.targets});
  return jobs;
}

// The chance is the false hits expected in a folder over the likelihood that the true name is
// there and made by this step. It is a ratio and may pass 1. With 4,294,967 names a folder, a
// likelihood of 0.45 and a share of 0.2, it is about 0.001 / 0.09 = 0.011.
double GuessPlan::ChanceOf(const Unit& unit, std::uint32_t target, std::string_view folder) const {
  const PlanStep& step = steps_[unit.step];
  const Group& group = groups_[unit.step][unit.group];
  const double false_hits = group.names_a_folder / kHashValues;
  const std::optional<std::size_t> f = values_.FindFolder(folder);
  const double listed = static_cast<double>(std::max<std::size_t>(1, values_.Whole().listed));
  // A folder that the list doesn't have still gets a small likelihood, less than that of a folder
  // with a single listed name.
  const double likelihood = f ? Likelihood(target, *f) : 1 / (listed + 1);
  const double share = shares_.Share(step.pattern, ScopeOf(step.tier), folder);
  // The floor keeps a share or likelihood of 0 from dividing by zero, and such a hit ends up with
  // a very high chance instead.
  return false_hits / std::max(likelihood * share, 1e-12);
}

namespace {

// The hits found, each judged with its lowest chance, as OrderHits keeps them.
std::vector<RankedHit> RankChances(const std::map<std::pair<std::uint32_t, std::string>, double>& chance,
                                   const HitJudge& judge) {
  std::vector<RankedHit> judged;
  judged.reserve(chance.size());
  for (const auto& [hit, odds] : chance) {
    judged.push_back(judge.Judge({hit.first, hit.second}));
    judged.back().chance = odds;
  }
  return OrderHits(std::move(judged), kKeptHitsPerHash);
}

}  // namespace

std::vector<GuessPlan::Piece> GuessPlan::Pieces() const {
  // Pieces of the plan's order, so that the likeliest finds come first even when the search is
  // stopped, and a piece's tables and columns are built just before it runs: a sixteenth of the
  // names at most, or 4,096 units.
  constexpr std::size_t kPieceUnits = 4096;
  std::uint64_t planned = 0;
  for (const Unit& unit : order_) planned = SaturatingSum(planned, groups_[unit.step][unit.group].names);
  // At least 1, so that a plan of fewer than 16 names still has a limit above zero.
  const std::uint64_t piece_names = std::max<std::uint64_t>(planned / 16, 1);
  std::vector<Piece> pieces;
  for (std::size_t begin = 0; begin < order_.size();) {
    std::size_t end = begin;
    std::uint64_t names = 0;
    // The first unit is taken whatever its size, or a unit larger than the limit would leave the
    // piece empty and the outer loop would never end. Later ones are added while the sum is still
    // below the limit: with a limit of 100, units of 60, 50 and 30 names give a piece of the first
    // two.
    for (; end < order_.size() && end - begin < kPieceUnits && (end == begin || names < piece_names); ++end)
      names = SaturatingSum(names, groups_[order_[end].step][order_[end].group].names);
    pieces.push_back({begin, end, names});
    begin = end;
  }
  return pieces;
}

// Runs the pieces in order and keeps the lowest chance seen for each pair of hash and name. The
// search options are a copy, so the callbacks set on them here don't reach the caller's own.
PlanOutcome RunPlan(const GuessPlan& plan, SearchOptions options, const HitJudge& judge, const PlanRun& run) {
  PlanOutcome outcome;
  const std::vector<GuessPlan::Unit>& order = plan.Order();
  const std::vector<GuessPlan::Piece> pieces = plan.Pieces();
  const std::uint32_t shards = options.shard.count;
  std::uint64_t planned = 0, done = 0;
  for (const GuessPlan::Piece& piece : pieces) planned = SaturatingSum(planned, piece.names / shards);
  // Of each hit found: its lowest chance; a resumed run starts from the hits kept before.
  std::map<std::pair<std::uint32_t, std::string>, double> chance;
  for (const RankedHit& hit : run.kept) chance.emplace(std::pair{hit.hash, hit.name}, hit.chance);
  std::string at_work;  // the step of the piece under way
  // The caller's callback is copied out first, since options.progress is replaced by a wrapper
  // that calls it.
  const auto progress = options.progress;
  if (progress)
    options.progress = [&](const SearchProgress& p) {
      // The search counts from zero in each piece, so the names of earlier pieces are added. The
      // total is raised when more is tried than planned, so that progress never passes it.
      progress({done + p.tried, std::max(planned, done + p.tried), chance.size() + p.hits, at_work});
    };
  std::mutex streamed_mutex;
  std::map<std::pair<std::uint32_t, std::string>, double> streamed;  // the chance each hit was streamed with
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const GuessPlan::Piece& piece = pieces[p];
    // Pieces done before a resume count as tried in the progress but aren't run. This needs a plan
    // with the same order as in the run that was stopped.
    if (p < run.pieces_done) {
      done = SaturatingSum(done, piece.names / shards);
      continue;
    }
    std::vector<SearchJob> jobs;
    std::vector<std::size_t> unit_of;  // of each job
    GuessPlan::SharedColumns columns;
    for (std::size_t u = piece.begin; u < piece.end; ++u)
      for (SearchJob& job : plan.JobsOf(order[u], columns)) {
        jobs.push_back(std::move(job));
        // A hit names its job by index, so this list must grow in step with jobs for chance_of to
        // find the unit the hit came from.
        unit_of.push_back(u);
      }
    const PlanStep& step = plan.Steps()[order[piece.begin].step];
    // A piece may hold units of several steps, and the label shown is that of its first.
    at_work = std::string(TierName(step.tier)) + " " + plan.PatternOf(step).text;
    auto chance_of = [&](const GuessHit& hit, const RankedHit& judged) {
      const GuessPlan::Unit& unit = order[unit_of[hit.job]];
      const double c = plan.ChanceOf(unit, hit.hash, SplitName(judged.name, plan.Values().Style()).folder) *
                       judge.Selectivity(judged, plan.NamesAFolder(unit), plan.Numbered(unit));
      // Above 1 too: of two hits that their searches expect more false hits than true names
      // of, the one of the nearer search ranks first, so that more search never buries it.
      return WrittenChance(std::min(kMostChance, c));
    };
    // The hits a search keeps of a hash are those that OrderHits puts first.
    options.rank = [&](const GuessHit& hit) {
      // The rank uses the same chance_of as the final result, so what a search keeps while running
      // agrees with the order applied at the end.
      const RankedHit judged = judge.Judge(hit);
      return HitRank(judged.score, chance_of(hit, judged));
    };
    if (run.found)
      options.found = [&](const GuessHit& hit) {
        RankedHit judged = judge.Judge(hit);
        judged.chance = chance_of(hit, judged);
        // The lock is held through run.found as well, so the caller gets the hits one at a time
        // and the chances streamed for a name only go down.
        std::lock_guard<std::mutex> lock(streamed_mutex);
        auto [was, first] = streamed.emplace(std::pair{judged.hash, judged.name}, judged.chance);
        // A hit found again is passed on only when its chance has improved: after 0.02, a find at
        // 0.05 is dropped and one at 0.01 is sent again.
        if (!first && was->second <= judged.chance) return;
        was->second = judged.chance;
        run.found(judged);
      };
    SearchResult result = RunJobs(jobs, options);
    outcome.tried += result.tried;
    outcome.dropped += result.dropped;
    // The larger of the two counts, so that a shard that tried less than its even part still moves
    // on by the piece's full part.
    done = SaturatingSum(done, std::max(result.tried, piece.names / shards));
    for (GuessHit& hit : result.hits) {
      // The chance has to be worked out before the next line moves the name out of the hit.
      const double odds = chance_of(hit, judge.Judge(hit));
      auto [was, added] = chance.emplace(std::pair{hit.hash, std::move(hit.name)}, odds);
      if (!added) was->second = std::min(was->second, odds);
    }
    outcome.cancelled = result.cancelled;
    outcome.timed_out = result.timed_out;
    // A piece cut short is not reported as done, so a resumed run does it again in full. Its hits
    // so far still go into the ranking below.
    if (outcome.cancelled || outcome.timed_out) break;
    // p + 1 is the count of finished pieces, the value that pieces_done takes when the run is
    // resumed.
    if (run.piece_done) run.piece_done(p + 1, RankChances(chance, judge));
  }
  outcome.ranked = RankChances(chance, judge);
  // Hits cut by the limit per hash are added to those the searches dropped themselves.
  outcome.dropped += chance.size() - outcome.ranked.size();
  return outcome;
}

// Times a made-up search against the real targets, to get the names tried a second on this
// machine, which the plan uses to turn seconds into work.
double MeasureRate(const std::vector<std::uint32_t>& targets, unsigned threads) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // About 2 x 10^8 names a thread: some 50 ms at the rates of today's cores.
  SlotValues values;
  // One empty folder, not none: an empty list would leave the {dir} slot without values and the
  // search without names.
  values.dirs = {""};
  // 2,000 words a thread, times 10,000 numbers of four digits, times 10 extensions make the 2 x
  // 10^8 names. The words grow with the threads, so each thread has the same load whatever their
  // number.
  for (unsigned i = 0; i < 2000 * threads; ++i) {
    std::string word = std::to_string(i * 7919u);
    word += '_';
    values.words.push_back(std::move(word));
  }
  values.exts = {".a", ".bb", ".ccc", ".dd", ".e", ".ff", ".ggg", ".hh", ".i", ".jj"};
  values.number_widths = 1u << 4;
  const std::vector<ExpandedPattern> pattern = {ExpandPattern(ParsePattern("{dir}{word}{num}{ext}"), values)};
  SearchOptions options;
  options.threads = threads;
  std::array<double, 3> rates{};
  for (double& rate : rates) {
    const auto start = std::chrono::steady_clock::now();
    const SearchResult result = RunSearch(pattern, targets, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // If the clock shows no time passed, a fixed rate stands in for a division by zero.
    rate = seconds > 0 ? static_cast<double>(result.tried) / seconds : 1e9;
  }
  std::sort(rates.begin(), rates.end());
  // The median of the three runs, so that a single run slowed or sped up by chance doesn't set the
  // rate.
  return rates[1];
}

}  // namespace mv
