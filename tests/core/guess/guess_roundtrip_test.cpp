// guess_roundtrip_test.cpp: names taken out of a list come back from the default patterns and
// plan; more search never ranks fewer of them first, and the threads change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>

#include "core/guess/evidence.h"
#include "core/guess/pattern_shares.h"
#include "core/guess/plan.h"
#include "core/guess/search.h"
#include "core/guess/session.h"
#include "core/guess/targets.h"
#include "core/name_base.h"
#include "mvlib/mvlib.h"
#include "platform/system.h"
#include "tests/test_support.h"

namespace mv {
namespace {

// A stem of a word and a number (`width` digits, zero-padded and counting from 1; 0: not
// padded, at random below 2000), of two words joined by "_", or of a word alone.
enum class Form { kWordNumber, kWordWord, kWord };

struct Kind {
  const char* folder;
  const char* ext;
  std::string magic;  // what the content starts with; empty for a TGA, known by its footer
  bool has_magic;     // the content says what it is without help from the list
  Form form;
  int width;  // kWordNumber
  std::vector<const char*> words;
  std::vector<const char*> second_words;  // kWordWord
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"Textures\\Terrain\\", ".dds", "DDS |", true, Form::kWordNumber, 2, {"grass", "rock", "sand", "dirt", "snow"}, {}},
      {"Textures\\UI\\", ".png", "\x89PNG\r\n\x1a\n", true, Form::kWordNumber, 2, {"button", "icon", "frame"}, {}},
      {"Textures\\Anim\\", ".dds", "DDS |", true, Form::kWordNumber, 3, {"tex", "fx"}, {}},
      {"Sounds\\Ambient\\",
       ".wav",
       std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
       true,
       Form::kWordWord,
       0,
       {"wind", "rain", "fire", "water", "birds"},
       {"loop", "day", "night", "soft", "far"}},
      {"Sounds\\Music\\", ".ogg", "OggS", true, Form::kWordNumber, 0, {"theme", "battle", "town"}, {}},
      {"Sounds\\Voice\\", ".ogg", "OggS", true, Form::kWordNumber, 5, {"npc_"}, {}},
      {"Scripts\\Quests\\", ".lua", "-- quest\r\n", false, Form::kWordNumber, 0, {"quest", "dialog"}, {}},
      {"Maps\\", ".map", std::string("MAP1\0\x01", 6), false, Form::kWordNumber, 2, {"region", "forest", "cave"}, {}},
      {"Data\\",
       ".xml",
       "<?xml version=\"1.0\"?>\n",
       true,
       Form::kWord,
       0,
       {"items", "spells", "units", "quests", "shops", "loot", "skills", "npcs"},
       {}},
      {"Models\\Units\\",
       ".tga",
       "",
       true,
       Form::kWordWord,
       0,
       {"hero", "orc", "elf", "dwarf"},
       {"armor", "skin", "face", "cape"}},
  };
  return kinds;
}

std::string Number(int n, int width) {
  const std::string digits = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0') + digits;
}

std::vector<std::string> NamesOf(const Kind& kind, std::mt19937& random) {
  std::vector<std::string> stems;
  switch (kind.form) {
    case Form::kWordNumber:
      for (const char* w : kind.words)
        for (int n = 1; n <= 30; ++n)
          stems.push_back(std::string(w) + (kind.width > 0 ? Number(n, kind.width) : std::to_string(random() % 2000)));
      break;
    case Form::kWordWord:
      for (const char* a : kind.words)
        for (const char* b : kind.second_words) stems.push_back(std::string(a) + "_" + b);
      break;
    case Form::kWord:
      // Each word alone and joined to the next, so that a word alone taken out of the list
      // is still known from its joined forms.
      for (std::size_t i = 0; i < kind.words.size(); ++i) {
        stems.push_back(kind.words[i]);
        stems.push_back(std::string(kind.words[i]) + "_" + kind.words[(i + 1) % kind.words.size()]);
        stems.push_back(std::string(kind.words[(i + 3) % kind.words.size()]) + "_" + kind.words[i]);
      }
      break;
  }
  std::vector<std::string> names;
  for (const std::string& stem : stems) names.push_back(kind.folder + stem + kind.ext);
  return names;
}

std::string ContentOf(const Kind& kind, const std::string& name, std::mt19937& random) {
  std::string bytes = kind.magic + name + "\n";
  const std::size_t extra = 32 + random() % 400;
  for (std::size_t i = 0; i < extra; ++i) bytes += static_cast<char>('a' + random() % 26);
  if (std::string(kind.ext) == ".tga")
    bytes = std::string("\0\0\x02\0", 4) + bytes + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
  return bytes;
}

struct Named {
  std::string name;
  const Kind* kind;
};

// A game's archive with 200 of its names taken out of the list, the data as a packer writes it
// (in path order) or in an order that says nothing, and the search that the default run makes.
class RemovedNames {
 public:
  explicit RemovedNames(bool path_order) : random_(20261222) {
    std::vector<Named> all;
    std::set<std::uint32_t> seen_hashes;
    for (const Kind& kind : Kinds())
      for (const std::string& name : NamesOf(kind, random_))
        if (seen_hashes.insert(mv_gethash(6, name.c_str())).second) all.push_back({name, &kind});
    entries_ = all.size();
    std::vector<Named> data_order = all;
    if (path_order) {
      std::sort(data_order.begin(), data_order.end(),
                [](const Named& a, const Named& b) { return FoldedText(a.name) < FoldedText(b.name); });
    } else {
      std::shuffle(data_order.begin(), data_order.end(), random_);
    }
    test::ArchiveBuilder archive;
    for (const Named& n : data_order) archive.Add(mv_gethash(6, n.name.c_str()), ContentOf(*n.kind, n.name, random_));
    std::vector<Named> shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), random_);
    removed_.assign(shuffled.begin(), shuffled.begin() + 200);
    std::string list;
    for (std::size_t i = 200; i < shuffled.size(); ++i) list += shuffled[i].name + "\r\n";
    test::WriteFile(scratch_.path() / "game.dat", archive.Bytes());
    test::WriteFile(scratch_.path() / "FileNames.list", list);

    fs_ = NewSystemFileSystem();
    base_ = LoadNameList(*fs_, (scratch_.path() / "FileNames.list").string());
    profile_.emplace(base_.names, fs_->Style());
    targets_ = CollectTargets(*fs_, {(scratch_.path() / "game.dat").string()}, base_, *profile_);
    values_.emplace(base_.names, std::vector<std::string>{}, targets_.content_exts, fs_->Style());
    for (const auto& [hash, beside] : targets_.neighbours) neighbour_folders_[hash] = NeighbourFolders(beside, fs_->Style());
    for (const std::string& text : DefaultPatterns()) patterns_.push_back(ParsePattern(text));
    shares_.emplace(patterns_, base_.names, std::vector<std::string>{}, targets_.content_exts, fs_->Style());
    judge_.emplace(targets_.contents, *profile_, targets_.neighbours);
  }

  const std::vector<Named>& Removed() const { return removed_; }
  std::size_t Entries() const { return entries_; }
  const GuessTargets& Targets() const { return targets_; }

  GuessPlan Plan(const PlanLimits& limits) const {
    return GuessPlan(patterns_, *values_, *shares_, targets_.hashes, neighbour_folders_, limits);
  }

  std::vector<RankedHit> Run(const PlanLimits& limits, unsigned threads) const {
    const PlanOutcome outcome = RunWith(Plan(limits), Options(threads), {});
    EXPECT_FALSE(outcome.cancelled);
    return outcome.ranked;
  }

  static SearchOptions Options(unsigned threads) {
    SearchOptions options;
    options.threads = threads;
    options.keep_per_target = kKeptHitsPerHash;
    return options;
  }

  PlanOutcome RunWith(const GuessPlan& plan, const SearchOptions& options, const PlanRun& run) const {
    return RunPlan(plan, options, *judge_, run);
  }

  // The removed names that a ranking puts first, letter case aside.
  std::size_t RankedFirst(const std::vector<RankedHit>& ranked) const {
    std::size_t first = 0;
    for (const Named& n : removed_) {
      const std::uint32_t hash = mv_gethash(6, n.name.c_str());
      auto best = std::find_if(ranked.begin(), ranked.end(), [&](const RankedHit& r) { return r.hash == hash; });
      first += best != ranked.end() && FoldedText(best->name) == FoldedText(n.name);
    }
    return first;
  }

 private:
  std::mt19937 random_;
  test::ScratchFolder scratch_;
  std::vector<Named> removed_;
  std::size_t entries_ = 0;
  std::unique_ptr<FileSystem> fs_;
  NameBase base_;
  std::optional<ListProfile> profile_;
  GuessTargets targets_;
  std::optional<FolderValues> values_;
  std::map<std::uint32_t, std::vector<std::string>> neighbour_folders_;
  std::vector<Pattern> patterns_;
  std::optional<PatternShares> shares_;
  std::optional<HitJudge> judge_;
};

void RecoverRemovedNames(bool path_order) {
  const RemovedNames game(path_order);
  ASSERT_EQ(game.Targets().hashes.size(), 200u);
  EXPECT_EQ(game.Targets().neighbours.size(), path_order ? 200u : 0u);
  EXPECT_GT(game.Entries(), 600u);

  const std::vector<RankedHit> ranked = game.Run(PlanLimits{}, 0);
  std::size_t recovered = 0;
  for (const Named& n : game.Removed()) {
    const std::uint32_t hash = mv_gethash(6, n.name.c_str());
    auto best = std::find_if(ranked.begin(), ranked.end(), [&](const RankedHit& r) { return r.hash == hash; });
    if (best == ranked.end()) {
      ADD_FAILURE() << "not found: " << n.name;
      continue;
    }
    EXPECT_EQ(best->name, n.name) << "ranked first instead: " << best->evidence;
    if (best->name != n.name) continue;
    ++recovered;
    if (n.kind->has_magic) {
      EXPECT_TRUE(best->content) << n.name << ": " << best->evidence;
    }
  }
  EXPECT_GE(recovered * 100, game.Removed().size() * 95);
  // What --accept would append: recovered names only; nearly all of them where the
  // neighbours speak for them, many of them where nothing does.
  std::set<std::string> accepted;
  for (const RankedHit& r : AcceptedHits(ranked)) accepted.insert(r.name);
  std::size_t accepted_right = 0;
  for (const Named& n : game.Removed()) accepted_right += accepted.contains(n.name);
  EXPECT_EQ(accepted_right, accepted.size()) << "a wrong name accepted";
  EXPECT_GE(accepted_right * 100, game.Removed().size() * (path_order ? 90 : 40));
}

TEST(GuessRoundTrip, DefaultPatternsRecoverNamesTakenOutOfTheListWithDataInPathOrder) { RecoverRemovedNames(true); }

TEST(GuessRoundTrip, DefaultPatternsRecoverNamesTakenOutOfTheListWithDataInNoOrder) { RecoverRemovedNames(false); }

// Names numbered as their folders number them (3 digits zero-padded, 5 digits) come back.
TEST(GuessRoundTrip, NumbersOfTheFoldersOwnWidthsComeBack) {
  const RemovedNames game(false);
  const std::vector<RankedHit> ranked = game.Run(PlanLimits{}, 0);
  std::size_t wide = 0, first = 0;
  for (const Named& n : game.Removed()) {
    if (n.kind->width < 3) continue;
    ++wide;
    const std::uint32_t hash = mv_gethash(6, n.name.c_str());
    auto best = std::find_if(ranked.begin(), ranked.end(), [&](const RankedHit& r) { return r.hash == hash; });
    first += best != ranked.end() && best->name == n.name;
  }
  ASSERT_GT(wide, 10u);
  EXPECT_EQ(first, wide);
}

// The plan's first units are the folders whose names their own values make; what is run
// finds nearly all the names it expects to.
TEST(GuessRoundTrip, ThePlanRunsTheFoldersOwnValuesFirst) {
  const RemovedNames game(false);
  const GuessPlan plan = game.Plan(PlanLimits{});
  ASSERT_FALSE(plan.Order().empty());
  for (std::size_t i = 0; i < 5 && i < plan.Order().size(); ++i)
    EXPECT_EQ(plan.Steps()[plan.Order()[i].step].tier, Tier::kFolder) << i;
  const std::size_t first = game.RankedFirst(game.Run(PlanLimits{}, 0));
  EXPECT_GE(static_cast<double>(first), 0.8 * plan.ChosenFinds());
  EXPECT_LE(plan.ChosenFinds(), 200.0 * 1.05);
}

// More search never loses a true name: hits of far tiers rank below those of near ones.
TEST(GuessRoundTrip, DeepRanksAtLeastAsManyTrueNamesFirstAsTheDefault) {
  for (const bool path_order : {true, false}) {
    const RemovedNames game(path_order);
    PlanLimits deep;
    deep.deep = true;
    const std::size_t by_default = game.RankedFirst(game.Run(PlanLimits{}, 0));
    const std::size_t by_deep = game.RankedFirst(game.Run(deep, 0));
    EXPECT_GE(by_deep, by_default) << (path_order ? "path order" : "no order");
    EXPECT_GT(by_default, 150u);
  }
}

// A run stopped after some pieces of its plan and resumed from its session ends with the hits
// of one run: the stop is asked for as the second piece is kept, so it lands in the third.
TEST(GuessRoundTrip, AResumedRunEndsWithTheHitsOfOneRun) {
  const RemovedNames game(false);
  const GuessPlan plan = game.Plan(PlanLimits{});
  ASSERT_GE(plan.Pieces().size(), 3u);
  const std::vector<RankedHit> one = game.Run(PlanLimits{}, 2);
  std::atomic<bool> stop{false};
  Session session{PlanFingerprint(plan, game.Targets().hashes), 1e9, 0, {}};
  PlanRun stopped;
  stopped.piece_done = [&](std::size_t pieces, const std::vector<RankedHit>& kept) {
    if (pieces == 2) {
      session.pieces = pieces;
      session.kept = kept;
      stop = true;
    }
  };
  SearchOptions options = RemovedNames::Options(2);
  options.cancel = [&] { return stop.load(); };
  EXPECT_TRUE(game.RunWith(plan, options, stopped).cancelled);
  ASSERT_EQ(session.pieces, 2u);
  // Through the session's file, as a resumed run reads it.
  const std::optional<Session> read = ParseSession(SessionText(session));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->plan, session.plan);
  PlanRun resumed;
  resumed.pieces_done = read->pieces;
  resumed.kept = read->kept;
  const PlanOutcome again = game.RunWith(game.Plan(PlanLimits{}), RemovedNames::Options(3), resumed);
  EXPECT_FALSE(again.cancelled);
  ASSERT_EQ(again.ranked.size(), one.size());
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(HitLine(again.ranked[i]), HitLine(one[i])) << i;
}

// The plan is decided from the list and the archive, not the machine: the same hits on 2 threads
// as on 15.
TEST(GuessRoundTrip, TheSameHitsOnTwoThreadsAsOnFifteen) {
  const RemovedNames game(true);
  const std::vector<RankedHit> two = game.Run(PlanLimits{}, 2), fifteen = game.Run(PlanLimits{}, 15);
  ASSERT_EQ(two.size(), fifteen.size());
  for (std::size_t i = 0; i < two.size(); ++i) EXPECT_EQ(HitLine(two[i]), HitLine(fifteen[i])) << i;
}

}  // namespace
}  // namespace mv
