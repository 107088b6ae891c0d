// guess_roundtrip_test.cpp: names taken out of a list come back from the default patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "core/guess/evidence.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "core/guess/plan.h"
#include "core/guess/search.h"
#include "platform/system.h"
#include "core/guess/targets.h"
#include "tests/test_support.h"

namespace mv {
namespace {

enum class Form { kWordNumber2, kWordNumber, kWordWord, kWord };

struct Kind {
  const char* folder;
  const char* ext;
  std::string magic;  // what the content starts with; empty for a TGA, known by its footer
  bool has_magic;     // the content says what it is without help from the list
  Form form;
  std::vector<const char*> words;
  std::vector<const char*> second_words;  // kWordWord
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"Textures\\Terrain\\", ".dds", "DDS |", true, Form::kWordNumber2, {"grass", "rock", "sand", "dirt", "snow"}, {}},
      {"Textures\\UI\\", ".png", "\x89PNG\r\n\x1a\n", true, Form::kWordNumber2, {"button", "icon", "frame"}, {}},
      {"Sounds\\Ambient\\",
       ".wav",
       std::string("RIFF\x24\0\0\0WAVEfmt ", 16),
       true,
       Form::kWordWord,
       {"wind", "rain", "fire", "water", "birds"},
       {"loop", "day", "night", "soft", "far"}},
      {"Sounds\\Music\\", ".ogg", "OggS", true, Form::kWordNumber, {"theme", "battle", "town"}, {}},
      {"Scripts\\Quests\\", ".lua", "-- quest\r\n", false, Form::kWordNumber, {"quest", "dialog"}, {}},
      {"Maps\\", ".map", std::string("MAP1\0\x01", 6), false, Form::kWordNumber2, {"region", "forest", "cave"}, {}},
      {"Data\\",
       ".xml",
       "<?xml version=\"1.0\"?>\n",
       true,
       Form::kWord,
       {"items", "spells", "units", "quests", "shops", "loot", "skills", "npcs"},
       {}},
      {"Models\\Units\\",
       ".tga",
       "",
       true,
       Form::kWordWord,
       {"hero", "orc", "elf", "dwarf"},
       {"armor", "skin", "face", "cape"}},
  };
  return kinds;
}

std::string Number(int n, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, n);
  return text;
}

std::vector<std::string> NamesOf(const Kind& kind, std::mt19937& random) {
  std::vector<std::string> stems;
  switch (kind.form) {
    case Form::kWordNumber2:
      for (const char* w : kind.words)
        for (int n = 1; n <= 30; ++n) stems.push_back(std::string(w) + "_" + Number(n, 2));
      break;
    case Form::kWordNumber:
      for (const char* w : kind.words)
        for (int i = 0; i < 30; ++i) stems.push_back(std::string(w) + std::to_string(random() % 2000));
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

// The data as a packer writes it, in path order, and in an order that says nothing.
void RecoverRemovedNames(bool path_order) {
  std::mt19937 random(20261222);
  struct Named {
    std::string name;
    const Kind* kind;
  };
  std::vector<Named> all;
  std::set<std::uint32_t> seen_hashes;
  for (const Kind& kind : Kinds())
    for (const std::string& name : NamesOf(kind, random))
      if (seen_hashes.insert(mv_gethash(6, name.c_str())).second) all.push_back({name, &kind});
  ASSERT_GT(all.size(), 500u);

  std::vector<Named> data_order = all;
  if (path_order) {
    std::sort(data_order.begin(), data_order.end(),
              [](const Named& a, const Named& b) { return FoldedText(a.name) < FoldedText(b.name); });
  } else {
    std::shuffle(data_order.begin(), data_order.end(), random);
  }
  test::ArchiveBuilder archive;
  for (const Named& n : data_order) archive.Add(mv_gethash(6, n.name.c_str()), ContentOf(*n.kind, n.name, random));
  std::vector<Named> shuffled = all;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  const std::vector<Named> removed(shuffled.begin(), shuffled.begin() + 200);
  std::string list;
  for (std::size_t i = 200; i < shuffled.size(); ++i) list += shuffled[i].name + "\r\n";

  test::ScratchFolder scratch;
  test::WriteFile(scratch.path() / "game.dat", archive.Bytes());
  test::WriteFile(scratch.path() / "FileNames.list", list);
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  NameBase base = LoadNameList(*fs, (scratch.path() / "FileNames.list").string());
  ListProfile profile(base.names, fs->Style());
  GuessTargets targets = CollectTargets(*fs, {(scratch.path() / "game.dat").string()}, base, profile);
  ASSERT_EQ(targets.hashes.size(), 200u);
  EXPECT_EQ(targets.neighbours.size(), path_order ? 200u : 0u);
  EXPECT_EQ(targets.entries, all.size());

  // The default run: the plan's steps within its budget of false hits.
  const FolderValues values(base.names, {}, targets.content_exts, fs->Style());
  std::map<std::uint32_t, std::vector<std::string>> neighbour_folders;
  for (const auto& [hash, beside] : targets.neighbours) neighbour_folders[hash] = NeighbourFolders(beside, fs->Style());
  std::vector<Pattern> patterns;
  for (const std::string& text : DefaultPatterns()) patterns.push_back(ParsePattern(text));
  const GuessPlan plan(patterns, values, targets.hashes, neighbour_folders, PlanLimits{});
  const HitJudge judge(targets.contents, profile, targets.neighbours);
  SearchOptions options;
  options.keep_per_target = kKeptHitsPerHash;
  const PlanOutcome outcome = RunPlan(plan, options, judge);
  ASSERT_FALSE(outcome.cancelled);
  const std::vector<RankedHit>& ranked = outcome.ranked;

  std::size_t recovered = 0;
  for (const Named& n : removed) {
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
  EXPECT_GE(recovered * 100, removed.size() * 95);
  // What --accept would append: recovered names only; nearly all of them where the
  // neighbours speak for them, most of them where nothing does.
  std::set<std::string> accepted;
  for (const RankedHit& r : AcceptedHits(ranked)) accepted.insert(r.name);
  std::size_t accepted_right = 0;
  for (const Named& n : removed) accepted_right += accepted.contains(n.name);
  EXPECT_EQ(accepted_right, accepted.size()) << "a wrong name accepted";
  EXPECT_GE(accepted_right * 100, removed.size() * (path_order ? 95 : 50));
}

TEST(GuessRoundTrip, DefaultPatternsRecoverNamesTakenOutOfTheListWithDataInPathOrder) { RecoverRemovedNames(true); }

TEST(GuessRoundTrip, DefaultPatternsRecoverNamesTakenOutOfTheListWithDataInNoOrder) { RecoverRemovedNames(false); }

}  // namespace
}  // namespace mv
