// guess_plan_test.cpp: the values of each tier, what the list says each pattern finds, the
// plan's figures and choices, shards and the deadline of a search, and the orders of the data
// that neighbour evidence needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "core/guess/folder_values.h"
#include "core/name_order.h"
#include "mvlib/mvlib.h"
#include "core/guess/pattern_shares.h"
#include "core/guess/plan.h"
#include "core/guess/search.h"
#include "core/guess/targets.h"
#include "platform/system.h"
#include "tests/test_support.h"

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
  ASSERT_EQ(values.Folders(), 5u);
  struct Row {
    const char* folder;
    std::set<std::string> words, exts;
    std::uint32_t widths;
    std::size_t listed;
  };
  const Row rows[] = {
      {"Tex\\Ter\\", {"grass_01", "grass_", "grass", "rock_02", "rock_", "rock", "extra"}, {".dds", ".bmp"}, 1u << 2, 2},
      {"Tex\\UI\\", {"button7", "button", "extra"}, {".png", ".bmp"}, 1u << 1, 1},
      {"Tex\\", {"logo", "extra"}, {".tga", ".bmp"}, 0, 1},
      {"Snd\\", {"wind", "rain", "extra"}, {".wav", ".ogg", ".bmp"}, 0, 2},
      {"", {"readme", "extra"}, {".txt", ".bmp"}, 0, 1},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const SlotValues folder = values.FolderGroup(i);
    EXPECT_EQ(folder.dirs, std::vector<std::string>{rows[i].folder});
    EXPECT_EQ(Set(folder.words), rows[i].words) << rows[i].folder;
    EXPECT_EQ(Set(folder.exts), rows[i].exts) << rows[i].folder;
    EXPECT_EQ(folder.number_widths, rows[i].widths) << rows[i].folder;
    EXPECT_EQ(values.Listed(i), rows[i].listed) << rows[i].folder;
    EXPECT_EQ(values.FindFolder(rows[i].folder), i);
  }
  EXPECT_EQ(values.FindFolder("TEX\\ui\\"), 1u) << "letter case aside";
  EXPECT_FALSE(values.FindFolder("Nowhere\\"));

  // A family: the subfolders of a parent, with the parent's values and all of theirs.
  const SlotValues& near = values.FamilyGroup(values.FamilyOf(1));
  EXPECT_EQ(Set(near.dirs), (std::set<std::string>{"Tex\\Ter\\", "Tex\\UI\\"}));
  EXPECT_EQ(Set(near.exts), (std::set<std::string>{".dds", ".png", ".tga", ".bmp"}));
  EXPECT_EQ(near.number_widths, (1u << 1) | (1u << 2));
  EXPECT_EQ(near.listed, 4u);
  std::set<std::set<std::string>> families;
  for (std::size_t f = 0; f < values.Families(); ++f) families.insert(Set(values.FamilyGroup(f).dirs));
  EXPECT_EQ(families, (std::set<std::set<std::string>>{{"Tex\\Ter\\", "Tex\\UI\\"}, {"Tex\\", "Snd\\", ""}}));

  EXPECT_EQ(values.Whole().dirs.size(), 5u);
  EXPECT_EQ(values.Whole().listed, 7u);
  EXPECT_EQ(values.Whole().number_widths, (1u << 1) | (1u << 2));
}

// {num} takes every string of each width the names use, so "007" and "20127" alike; {num:W}
// its own width where the names use it.
TEST(GuessTiers, NumbersFollowTheWidthsTheFolderUses) {
  struct Case {
    int width;
    std::uint32_t widths;
    std::uint64_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {0, 1u << 1, 10, "0", "9"},
      {0, (1u << 1) | (1u << 3), 1010, "0", "999"},
      {0, (1u << 3) | (1u << 5), 101000, "000", "99999"},
      {0, 1u << 6, 1000000, "000000", "999999"},
      {2, 1u << 2, 100, "00", "99"},
      {3, (1u << 3) | (1u << 5), 1000, "000", "999"},
      {2, 1u << 3, 0, "", ""},
      {0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> numbers = NumbersOfWidths(c.width, c.widths);
    EXPECT_EQ(NumberCount(c.width, c.widths), c.count) << c.width << " " << c.widths;
    ASSERT_EQ(numbers.size(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(numbers.front(), c.first);
      EXPECT_EQ(numbers.back(), c.last);
    }
  }
  // The widths come from the stems of the folder's names, up to six digits.
  const FolderValues values(NameList::FromBytes("Fx\\fx_0012.tga\r\nTex\\tex_007.dds\r\nNls\\c_20127.nls\r\n"
                                                "Nls\\c_437.nls\r\nLog\\run_20261222093000.log\r\n"),
                            {}, {}, PathStyle::Posix());
  std::map<std::string, std::uint32_t> widths;
  for (std::size_t f = 0; f < values.Folders(); ++f) widths[values.FolderName(f)] = values.NumberWidths(f);
  EXPECT_EQ(widths, (std::map<std::string, std::uint32_t>{
                        {"Fx\\", 1u << 4}, {"Tex\\", 1u << 3}, {"Nls\\", (1u << 3) | (1u << 5)}, {"Log\\", 0}}));
}

// A search with numbers of five digits or more makes the same names with two columns for each
// wide width: one job for the narrow numbers, one for each wide width.
TEST(GuessTiers, WideNumbersAreSearchedInColumnsThatFitTheCaches) {
  SlotValues values{{""}, {"a", "b"}, {".x"}};
  values.number_widths = (1u << 1) | (1u << 5);
  NumberColumns numbers;
  const std::vector<ExpandedPattern> split = ExpandPatterns(ParsePattern("{word}{num}{ext}"), values, numbers);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].Candidates(), 2u * 10u);
  ASSERT_EQ(split[1].columns.size(), 4u);
  EXPECT_EQ(split[1].columns[1].size(), 100u);
  EXPECT_EQ(split[1].columns[2].size(), 1000u);
  EXPECT_EQ(split[0].Candidates() + split[1].Candidates(), NamesOf(ParsePattern("{word}{num}{ext}"), values));
  const std::vector<std::uint32_t> targets = {mv_gethash(6, "b7.x"), mv_gethash(6, "a00412.x"), mv_gethash(6, "b98765.x")};
  std::vector<SearchJob> jobs;
  for (const ExpandedPattern& pattern : split) jobs.push_back({pattern, targets});
  std::set<std::string> found;
  for (const GuessHit& hit : RunJobs(jobs, {}).hits) found.insert(hit.name);
  for (const char* name : {"b7.x", "a00412.x", "b98765.x"}) EXPECT_TRUE(found.contains(name)) << name;
  // An explicit width is one form: {num:6} as three digits and three.
  EXPECT_EQ(NumberForms(6, 1u << 6).size(), 1u);
  EXPECT_TRUE(NumberForms(6, 1u << 5).empty());
}

// Each listed name is judged as if it were the one not listed: what the others give.
TEST(GuessShares, ComeFromTheOtherNamesOfTheFolderItsFamilyAndTheList) {
  std::string list;
  for (int i = 1; i <= 12; ++i) list += "Tex\\Ter\\grass_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dds\r\n";
  list += "Snd\\wind_loop.wav\r\nSnd\\wind.wav\r\nSnd\\loop.wav\r\nSnd\\rain.wav\r\n";
  list += "Snd\\Far\\rain_loop.wav\r\nSnd\\Far\\thunder.wav\r\n";
  list += "Odd\\unique.bin\r\nOdd\\other.txt\r\n";
  const std::vector<Pattern> patterns = {ParsePattern("{dir}{word}{ext}"), ParsePattern("{dir}{word}{num}{ext}"),
                                         ParsePattern("{dir}{word}_{word}{ext}")};
  const PatternShares shares(patterns, NameList::FromBytes(list), {}, {}, PathStyle::Posix());
  // Every grass_NN: "grass_" and two digits from the other eleven, found first by {num}.
  EXPECT_GT(shares.Share(1, Scope::kFolder, "tex\\ter\\"), 0.8);
  EXPECT_LT(shares.Share(0, Scope::kFolder, "Tex\\Ter\\"), 0.1);
  // In Snd: wind, loop and wind_loop make each other, rain only from the whole list (Snd\Far
  // is no family of Snd's: Snd is its parent). Snd\Far\rain_loop takes its words from its parent.
  EXPECT_GT(shares.Share(0, Scope::kFolder, "Snd\\"), 0.1);
  EXPECT_GT(shares.Share(2, Scope::kFolder, "Snd\\"), 0.1);
  EXPECT_GT(shares.Share(0, Scope::kWhole, "Snd\\"), 0.1);
  EXPECT_GT(shares.Share(2, Scope::kFamily, "Snd\\Far\\"), 0.15);
  EXPECT_LT(shares.Share(2, Scope::kFolder, "Snd\\Far\\"), shares.Share(2, Scope::kFamily, "Snd\\Far\\"));
  // A word that no other name has makes nothing: Odd is reached by nothing but the prior.
  EXPECT_LT(shares.Share(0, Scope::kFolder, "Odd\\"), shares.Share(0, Scope::kFolder, "Snd\\"));
  EXPECT_EQ(shares.Share(1, Scope::kWhole, "Nowhere\\"), shares.Share(1, Scope::kWhole, "Also\\Nowhere\\"));
}

std::vector<Pattern> Patterns(std::initializer_list<const char*> texts) {
  std::vector<Pattern> patterns;
  for (const char* text : texts) patterns.push_back(ParsePattern(text));
  return patterns;
}

TEST(GuessPlanSteps, TellNamesFalseHitsWorkAndTime) {
  const NameList names = NameList::FromBytes(kList);
  const FolderValues values(names, {}, {}, PathStyle::Posix());
  const std::vector<Pattern> patterns = Patterns({"{dir}{word}{ext}", "{dir}{word}{num}{ext}"});
  const PatternShares shares(patterns, names, {}, {}, PathStyle::Posix());
  const std::vector<std::uint32_t> targets = {1, 2, 3, 4};
  // Target 1 lies between known names of Tex\Ter\.
  const std::map<std::uint32_t, std::vector<std::string>> neighbours = {{1, {"Tex\\Ter\\"}}};
  PlanLimits limits;
  limits.rate = 1e6;
  const GuessPlan plan(patterns, values, shares, targets, neighbours, limits);
  struct Row {
    Tier tier;
    std::size_t pattern;
    std::uint64_t names;
    std::size_t groups;
  };
  // {num} of a folder: its own widths (Tex\Ter\ 2 digits, Tex\UI\ 1), 10 + 100 in its family;
  // the whole list a group for each folder's widths.
  const Row rows[] = {
      {Tier::kNeighbours, 0, 6 * 1 * 1, 1},
      {Tier::kNeighbours, 1, 6 * 100 * 1, 1},
      {Tier::kNeighboursNearby, 0, 9 * 3, 1},  // the values of Tex\Ter\, Tex\UI\ and Tex\ together
      {Tier::kNeighboursNearby, 1, 9 * 110 * 3, 1},
      {Tier::kFolder, 0, 6 + 2 + 1 + 2 * 2 + 1, 5},
      {Tier::kFolder, 1, 6 * 100 + 2 * 10, 2},
      {Tier::kNearby, 0, 2 * 9 * 3 + 3 * 4 * 4, 2},  // the family in Tex\ and the one at the top
      {Tier::kNearby, 1, 2 * 9 * 110 * 3, 1},
      {Tier::kWholeList, 0, 5 * 12 * 6, 1},
      {Tier::kWholeList, 1, 12 * 100 * 6 + 12 * 10 * 6, 2},
  };
  ASSERT_EQ(plan.Steps().size(), std::size(rows));
  double work = 0;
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
    EXPECT_GT(step.work, static_cast<double>(step.names)) << "a job costs more than its names";
    EXPECT_DOUBLE_EQ(step.seconds, step.work / 1e6);
    work += step.work_run;
  }
  EXPECT_NEAR(plan.ChosenSeconds(), work / 1e6, 1e-9);
  EXPECT_EQ(plan.Budget(), kDefaultWork);
}

// The units run by the true names they are expected to find for their work, and as many as
// the budget holds: --time turns seconds into work at the measured rate, --deep takes all.
TEST(GuessPlanSteps, RunTheMostFindsForTheirWorkFirstWithinTheBudget) {
  std::string list;
  for (int i = 1; i <= 40; ++i) list += "Tex\\Ter\\grass_" + std::to_string(100 + i) + ".dds\r\n";
  for (const char* a : {"wind", "rain", "fire", "birds"})
    for (const char* b : {"loop", "day", "night"}) list += std::string("Snd\\") + a + "_" + b + ".wav\r\n";
  list += "Data\\items.xml\r\nData\\spells.xml\r\nData\\items_spells.xml\r\n";
  const NameList names = NameList::FromBytes(list);
  const FolderValues values(names, {}, {}, PathStyle::Posix());
  const std::vector<Pattern> patterns = Patterns({"{dir}{word}{ext}", "{dir}{word}{num}{ext}", "{dir}{word}_{word}{ext}"});
  const PatternShares shares(patterns, names, {}, {}, PathStyle::Posix());
  std::vector<std::uint32_t> targets;
  for (std::uint32_t t = 0; t < 30; ++t) targets.push_back(t);
  PlanLimits limits;
  limits.rate = 1e6;
  auto check = [&](const GuessPlan& plan) {
    double work = 0;
    for (std::size_t i = 0; i < plan.Order().size(); ++i) {
      const GuessPlan::Unit& unit = plan.Order()[i];
      EXPECT_GT(unit.finds, 0) << i;
      if (i > 0) {
        EXPECT_LE(unit.finds / unit.work, plan.Order()[i - 1].finds / plan.Order()[i - 1].work * (1 + 1e-9)) << i;
      }
      work += unit.work;
    }
    EXPECT_LE(work, plan.Budget());
    return work;
  };
  const GuessPlan plan(patterns, values, shares, targets, {}, limits);
  ASSERT_FALSE(plan.Order().empty());
  check(plan);
  // Snd's joined words and grass_1NN's numbers are found in their folders for next to no work:
  // those run first.
  std::set<std::size_t> first_patterns;
  for (std::size_t i = 0; i < 2; ++i) {
    const PlanStep& step = plan.Steps()[plan.Order()[i].step];
    EXPECT_EQ(step.tier, Tier::kFolder) << i;
    first_patterns.insert(step.pattern);
  }
  EXPECT_EQ(first_patterns, (std::set<std::size_t>{1, 2}));

  limits.seconds = 0.5;
  const GuessPlan timed(patterns, values, shares, targets, {}, limits);
  EXPECT_DOUBLE_EQ(timed.Budget(), 0.5 * 1e6);
  const double work = check(timed);
  EXPECT_LT(timed.Order().size(), plan.Order().size());
  EXPECT_LE(timed.ChosenSeconds(), 0.5);
  EXPECT_NEAR(timed.ChosenSeconds(), work / 1e6, 1e-9);

  limits.seconds.reset();
  limits.deep = true;
  const GuessPlan deep(patterns, values, shares, targets, {}, limits);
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
  for (const Case& c : cases) EXPECT_EQ(OrderOf(c.names, PathStyle::Posix()).has_value(), c.in_order) << c.names.size();
}

// Known names of an archive with the data in one of the orders packers write, one unknown entry
// among them: it has neighbours, and its own name sorts between them as that order has it.
struct Packed {
  GuessTargets targets;
  std::uint32_t unknown;
};

Packed Pack(const std::vector<std::string>& data_order, const std::string& unknown) {
  test::ArchiveBuilder archive;
  std::string list;
  for (const std::string& name : data_order) {
    archive.Add(mv_gethash(6, name.c_str()), name);
    if (name != unknown) list += name + "\r\n";
  }
  test::ScratchFolder scratch;
  test::WriteFile(scratch.path() / "a.dat", archive.Bytes());
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  const NameBase names = test::NamesFrom(list);
  ListProfile profile(names.names, fs->Style());
  return {CollectTargets(*fs, {(scratch.path() / "a.dat").string()}, names, profile), mv_gethash(6, unknown.c_str())};
}

TEST(GuessNeighbours, EveryPackersOrderGivesThem) {
  using L = NameOrder::Letters;
  using F = NameOrder::Folders;
  struct Case {
    const char* order;
    std::vector<std::string> names;  // as that order sorts them
    NameOrder expected;
  };
  const Case cases[] = {
      {"a to z read as A to Z",
       {"Tex\\Alpha.dds", "Tex\\beta.dds", "Tex\\delta.dds", "Tex\\Gamma.dds", "Tex\\Sub\\one.dds", "Tex\\Sub\\two.dds",
        "Tex\\zeta.dds", "Tex\\_under.dds"},
       {L::kUpper, F::kWholeText}},
      {"bytes",
       {"Tex\\Alpha.dds", "Tex\\Gamma.dds", "Tex\\Sub\\one.dds", "Tex\\Sub\\two.dds", "Tex\\_under.dds", "Tex\\beta.dds",
        "Tex\\delta.dds", "Tex\\zeta.dds"},
       {L::kBytes, F::kWholeText}},
      {"A to Z read as a to z",
       {"Tex\\_under.dds", "Tex\\Alpha.dds", "Tex\\beta.dds", "Tex\\delta.dds", "Tex\\Gamma.dds", "Tex\\Sub\\one.dds",
        "Tex\\Sub\\two.dds", "Tex\\zeta.dds"},
       {L::kLower, F::kWholeText}},
      {"files before folders",
       {"Tex\\Alpha.dds", "Tex\\beta.dds", "Tex\\delta.dds", "Tex\\Gamma.dds", "Tex\\zeta.dds", "Tex\\_under.dds",
        "Tex\\Sub\\one.dds", "Tex\\Sub\\two.dds"},
       {L::kUpper, F::kFilesFirst}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    std::vector<std::string_view> names(c.names.begin(), c.names.end());
    EXPECT_EQ(OrderOf(names, PathStyle::Posix()), c.expected);
    const Packed packed = Pack(c.names, "Tex\\delta.dds");
    ASSERT_EQ(packed.targets.neighbours.size(), 1u);
    const Neighbours& beside = packed.targets.neighbours.at(packed.unknown);
    EXPECT_TRUE(beside.whole_archive);
    EXPECT_TRUE(SortsBetween("Tex\\delta.dds", beside, PathStyle::Posix()));
    EXPECT_TRUE(SortsBetween("Tex\\DELTA.dds", beside, PathStyle::Posix()) == (c.expected.letters != L::kBytes));
    EXPECT_FALSE(SortsBetween("Tex\\aardvark.dds", beside, PathStyle::Posix()));
  }
}

// Where the archive as a whole follows no order, a folder whose names lie together and ascend
// still gives its unknown entries neighbours; a folder scattered among others does not.
TEST(GuessNeighbours, AreJudgedFolderByFolder) {
  std::vector<std::string> data;
  for (const char* name : {"Mix\\q.txt", "Old\\k.txt", "Mix\\b.txt", "Old\\c.txt", "Mix\\x.txt", "Old\\a.txt"})
    data.emplace_back(name);
  for (const char* name : {"Tex\\a.dds", "Tex\\b.dds", "Tex\\c.dds", "Tex\\d.dds", "Tex\\e.dds", "Tex\\f.dds"})
    data.emplace_back(name);
  for (const char* name : {"Mix\\m.txt", "Old\\z.txt", "Mix\\d.txt", "Old\\b.txt", "Mix\\a.txt", "Old\\y.txt"})
    data.emplace_back(name);
  const Packed in_folder = Pack(data, "Tex\\c.dds");
  ASSERT_EQ(in_folder.targets.neighbours.size(), 1u);
  const Neighbours& beside = in_folder.targets.neighbours.at(in_folder.unknown);
  EXPECT_FALSE(beside.whole_archive);
  EXPECT_EQ(NeighbourFolders(beside, PathStyle::Posix()), std::vector<std::string>{"Tex\\"});
  EXPECT_TRUE(SortsBetween("Tex\\c.dds", beside, PathStyle::Posix()));
  EXPECT_FALSE(SortsBetween("Tex\\g.dds", beside, PathStyle::Posix()));
  EXPECT_TRUE(Pack(data, "Mix\\x.txt").targets.neighbours.empty());
  // Data in the table's order (by hash) follows no order anywhere.
  std::vector<std::string> by_hash = data;
  std::sort(by_hash.begin(), by_hash.end(),
            [](const std::string& a, const std::string& b) { return mv_gethash(6, a.c_str()) < mv_gethash(6, b.c_str()); });
  EXPECT_TRUE(Pack(by_hash, "Tex\\c.dds").targets.neighbours.empty());
}

}  // namespace
}  // namespace mv
