// guess_plan_test.cpp: the values of each tier, the plan's figures and choices, shards and the
// deadline of a search, and the order of the data that neighbour evidence needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/guess/folder_values.h"
#include "mvlib/mvlib.h"
#include "core/guess/plan.h"
#include "core/guess/search.h"
#include "core/guess/targets.h"

namespace mv {
namespace {

std::set<std::string> Set(const std::vector<std::string>& values) { return {values.begin(), values.end()}; }

// Two sibling folders under Tex\, one folder beside them, a name in no folder, and the last
// line without its break: every line gives values.
const char kList[] =
    "Tex\\Ter\\grass_01.dds\r\nTex\\Ter\\rock_02.dds\r\nTex\\UI\\button7.png\r\nTex\\logo.tga\r\n"
    "Snd\\wind.wav\r\nreadme.txt\r\nSnd\\rain.ogg";

TEST(GuessTiers, EachFolderHasItsOwnValuesAndItsFamilysToo) {
  const FolderValues values(NameList::FromBytes(kList), {"extra"}, {".bmp"}, PathStyle::Posix());
  const std::vector<SlotValues> folders = values.FolderGroups();
  ASSERT_EQ(folders.size(), 5u);
  struct Row {
    const char* folder;
    std::set<std::string> words, exts;
    std::uint32_t widths;
  };
  const Row rows[] = {
      {"Tex\\Ter\\", {"grass_01", "grass_", "grass", "rock_02", "rock_", "rock", "extra"}, {".dds", ".bmp"}, 1u << 2},
      {"Tex\\UI\\", {"button7", "button", "extra"}, {".png", ".bmp"}, 1u << 1},
      {"Tex\\", {"logo", "extra"}, {".tga", ".bmp"}, 0},
      {"Snd\\", {"wind", "rain", "extra"}, {".wav", ".ogg", ".bmp"}, 0},
      {"", {"readme", "extra"}, {".txt", ".bmp"}, 0},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(folders[i].dirs, std::vector<std::string>{rows[i].folder});
    EXPECT_EQ(Set(folders[i].words), rows[i].words) << rows[i].folder;
    EXPECT_EQ(Set(folders[i].exts), rows[i].exts) << rows[i].folder;
    EXPECT_EQ(folders[i].number_widths, rows[i].widths) << rows[i].folder;
  }

  // A family: the subfolders of a parent, with the parent's values and all of theirs.
  SlotValues near;
  ASSERT_TRUE(values.NearbyGroup("tex\\ui\\", near));
  EXPECT_EQ(near.dirs, std::vector<std::string>{"Tex\\UI\\"});
  EXPECT_EQ(Set(near.exts), (std::set<std::string>{".dds", ".png", ".tga", ".bmp"}));
  EXPECT_EQ(near.number_widths, (1u << 1) | (1u << 2));
  EXPECT_EQ(near.listed, 4u);
  EXPECT_FALSE(values.NearbyGroup("Nowhere\\", near));
  std::set<std::set<std::string>> families;
  for (const SlotValues& group : values.NearbyGroups()) families.insert(Set(group.dirs));
  EXPECT_EQ(families, (std::set<std::set<std::string>>{{"Tex\\Ter\\", "Tex\\UI\\"}, {"Tex\\", "Snd\\", ""}}));

  EXPECT_EQ(values.Whole().dirs.size(), 5u);
  EXPECT_EQ(values.Whole().listed, 7u);
  EXPECT_EQ(values.Whole().number_widths, kEveryNumberWidth);
}

TEST(GuessTiers, NumbersFollowTheWidthsTheFolderUses) {
  struct Case {
    int width;
    std::uint32_t widths;
    std::uint64_t count;
    const char* last;
  };
  const Case cases[] = {
      {0, 1u << 1, 10, "9"},       {0, (1u << 1) | (1u << 3), 1000, "999"}, {0, 1u << 6, 10000, "9999"},
      {2, 1u << 2, 100, "99"},     {2, 1u << 3, 0, ""},                     {0, 0, 0, ""},
      {0, kEveryNumberWidth, 10000, "9999"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> numbers = NumbersOfWidths(c.width, c.widths);
    EXPECT_EQ(NumberCount(c.width, c.widths), c.count) << c.width << " " << c.widths;
    ASSERT_EQ(numbers.size(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(numbers.back(), c.last);
    }
  }
}

std::vector<Pattern> Patterns(std::initializer_list<const char*> texts) {
  std::vector<Pattern> patterns;
  for (const char* text : texts) patterns.push_back(ParsePattern(text));
  return patterns;
}

TEST(GuessPlanSteps, TellNamesFalseHitsAndTimeAndRunNearestFirstWithinTheLimits) {
  const FolderValues values(NameList::FromBytes(kList), {}, {}, PathStyle::Posix());
  const std::vector<Pattern> patterns = Patterns({"{dir}{word}{ext}", "{dir}{word}{num}{ext}"});
  const std::vector<std::uint32_t> targets = {1, 2, 3, 4};
  // Target 1 lies between known names of Tex\Ter\.
  const std::map<std::uint32_t, std::vector<std::string>> neighbours = {{1, {"Tex\\Ter\\"}}};
  PlanLimits limits;
  limits.rate = 1e6;
  const GuessPlan plan(patterns, values, targets, neighbours, limits);
  struct Row {
    Tier tier;
    std::size_t pattern;
    std::uint64_t names;
    std::size_t groups;
  };
  // {num} of a folder: its own widths (Tex\Ter\ 2 digits, Tex\UI\ 1); the whole list: 0 to 9999.
  const Row rows[] = {
      {Tier::kNeighbours, 0, 6 * 1 * 1, 1},
      {Tier::kNeighbours, 1, 6 * 100 * 1, 1},
      {Tier::kNeighboursNearby, 0, 9 * 3, 1},  // the values of Tex\Ter\, Tex\UI\ and Tex\ together
      {Tier::kNeighboursNearby, 1, 9 * 100 * 3, 1},
      {Tier::kFolder, 0, 6 + 2 + 1 + 2 * 2 + 1, 5},
      {Tier::kFolder, 1, 6 * 100 + 2 * 10, 2},
      {Tier::kNearby, 0, 2 * 9 * 3 + 3 * 4 * 4, 2},  // the family in Tex\ and the one at the top
      {Tier::kNearby, 1, 2 * 9 * 100 * 3, 1},
      {Tier::kWholeList, 0, 5 * 12 * 6, 1},
      {Tier::kWholeList, 1, 5 * 12 * 10000 * 6, 1},
  };
  ASSERT_EQ(plan.Steps().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const PlanStep& step = plan.Steps()[i];
    SCOPED_TRACE(std::string(TierName(step.tier)) + " " + patterns[step.pattern].text);
    EXPECT_EQ(step.tier, rows[i].tier);
    EXPECT_EQ(step.pattern, rows[i].pattern);
    EXPECT_EQ(step.names, rows[i].names);
    EXPECT_EQ(step.groups, rows[i].groups);
    // The neighbours' steps try one target of four; the others every target.
    const double per_target = static_cast<double>(step.names) / 4294967296.0;
    EXPECT_DOUBLE_EQ(step.false_hits, step.tier <= Tier::kNeighboursNearby ? per_target / 4 : per_target);
    EXPECT_DOUBLE_EQ(step.seconds, static_cast<double>(step.names) / 1e6);
    EXPECT_EQ(step.groups_run, step.groups) << "all fit in 0.1 false hits a target";
  }
  EXPECT_NEAR(plan.ChosenSeconds(), 3.61, 0.01);

  // Within a second: the whole list's {num} step (3.6 s) does not fit, the others do.
  limits.seconds = 1;
  const GuessPlan timed(patterns, values, targets, neighbours, limits);
  for (const PlanStep& step : timed.Steps())
    EXPECT_EQ(step.chosen(), step.tier != Tier::kWholeList || step.pattern == 0) << TierName(step.tier);
  EXPECT_LE(timed.ChosenSeconds(), 1);
}

TEST(GuessPlanSteps, AStepThatDoesNotFitRunsItsCheapestGroupsOrNotAtAll) {
  // One folder whose {num} names are few for its listed names, one whose are many.
  std::string list;
  for (int i = 0; i < 50; ++i) list += "Few\\f" + std::to_string(i % 10) + ".a\r\n";
  list += "Many\\m1234.b\r\n";
  const FolderValues values(NameList::FromBytes(list), {}, {}, PathStyle::Posix());
  const std::vector<Pattern> patterns = Patterns({"{dir}{word}{num}{ext}"});
  const std::vector<std::uint32_t> targets = {7};
  PlanLimits limits;
  limits.false_hits = 3e-7;  // room for Few\ (10 words x 10 numbers = 100 names, 2.3e-8), not for Many\ (2 x 10^4)
  const GuessPlan plan(patterns, values, targets, {}, limits);
  const PlanStep& folder = *std::find_if(plan.Steps().begin(), plan.Steps().end(),
                                         [](const PlanStep& step) { return step.tier == Tier::kFolder; });
  EXPECT_EQ(folder.groups, 2u);
  EXPECT_EQ(folder.groups_run, 1u);
  EXPECT_EQ(folder.names_run, 11u * 10u);
  const std::vector<SearchJob> jobs = plan.Jobs(folder);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pattern.Candidates(), 110u);
  for (const PlanStep& step : plan.Steps())
    if (step.tier != Tier::kFolder) {
      EXPECT_FALSE(step.chosen()) << TierName(step.tier);
    }
  // A hit in Few\ was one of 110 names made for 50 listed ones.
  const std::unordered_map<std::string, double> chances = plan.Chances(folder);
  ASSERT_EQ(chances.size(), 1u);
  EXPECT_DOUBLE_EQ(chances.at("FEW\\"), 110.0 / 4294967296.0 * 51 / 50);

  // One entry of a hundred lies in Many\: few false hits a target of all, too many for its own.
  std::vector<std::uint32_t> hundred;
  for (std::uint32_t t = 0; t < 100; ++t) hundred.push_back(t);
  const std::map<std::uint32_t, std::vector<std::string>> in_many = {{7, {"Many\\"}}};
  const GuessPlan lonely(patterns, values, hundred, in_many, limits);
  EXPECT_EQ(lonely.Steps()[0].tier, Tier::kNeighbours);
  EXPECT_LT(lonely.Steps()[0].false_hits, limits.false_hits);
  EXPECT_FALSE(lonely.Steps()[0].chosen());

  limits.deep = true;
  const GuessPlan deep(patterns, values, targets, {}, limits);
  for (const PlanStep& step : deep.Steps()) EXPECT_EQ(step.groups_run, step.groups) << TierName(step.tier);
}

// What the shards find together is what one search finds, on any number of threads.
TEST(GuessShards, TogetherFindWhatOneSearchFinds) {
  SlotValues values{{"Tex\\", "Snd\\", ""}, {"grass_", "wind", "hero", "a", "b"}, {".dds", ".wav", ".x"}};
  std::vector<SearchJob> jobs;
  std::vector<std::uint32_t> targets;
  for (int i = 0; i < 40; ++i) {
    targets.push_back(mv_gethash(6, ("Snd\\wind" + std::to_string(i * 37) + ".wav").c_str()));
    targets.push_back(mv_gethash(6, ("hero_a" + std::to_string(i + 10) + ".x").c_str()));
  }
  targets.push_back(mv_gethash(6, "Tex\\grass_.dds"));
  for (const char* text : {"{dir}{word}{num}{ext}", "{dir}{word}_{word}{num:2}{ext}", "{word}{ext}"})
    jobs.push_back({ExpandPattern(ParsePattern(text), values), targets});
  jobs.push_back({ExpandPattern(ParsePattern("{dir}{word}{ext}"), values), {targets.back()}});
  SearchOptions one;
  one.threads = 3;
  const SearchResult whole = RunJobs(jobs, one);
  ASSERT_GT(whole.hits.size(), 10u);
  for (std::uint32_t count : {2u, 5u}) {
    std::vector<GuessHit> together;
    std::uint64_t tried = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
      SearchOptions shard;
      shard.threads = 1 + k % 4;
      shard.shard = {k, count};
      const SearchResult part = RunJobs(jobs, shard);
      EXPECT_EQ(part.tried, part.total);
      tried += part.tried;
      together.insert(together.end(), part.hits.begin(), part.hits.end());
    }
    std::sort(together.begin(), together.end(), [](const GuessHit& a, const GuessHit& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.name < b.name;
    });
    EXPECT_EQ(together, whole.hits) << count << " shards";
    EXPECT_EQ(tried, whole.tried) << count << " shards";
  }
}

TEST(GuessShards, ASearchPastItsDeadlineStopsAndSaysSo) {
  SlotValues values{{""}, {"a", "b"}, {".x"}};
  SearchOptions options;
  options.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const SearchResult result = RunSearch({ExpandPattern(ParsePattern("{word}{num}{ext}"), values)}, {1u}, options);
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.tried, 0u);
}

TEST(GuessNeighbours, NeedDataInPathOrder) {
  struct Case {
    std::vector<std::string_view> names;
    bool in_order;
  };
  const Case cases[] = {
      {{"a\\1", "A\\2", "b\\1", "b\\3"}, true},                                  // letter case aside
      {{"b\\1", "a\\1", "c\\1", "d\\1"}, false},                                 // one of three out of order
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "a"}, true},  // one of eleven
      {{"a", "b"}, false},                                                   // one pair says too little
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(InPathOrder(c.names), c.in_order) << c.names.size();
}

}  // namespace
}  // namespace mv
