// guess_search_test.cpp: the step backward, the end rule, patterns, and the search against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "core/error.h"
#include "core/guess/hash_step.h"
#include "mvlib/mvlib.h"
#include "core/guess/pattern.h"
#include "core/guess/search.h"
#include "core/guess/slot_values.h"

namespace mv {
namespace {

TEST(GuessHashStep, PeelingAbcWalksTheWorkedRowsBackToTheStart) {
  std::uint32_t h = 0xDD92DD8Eu;  // "abc"
  const std::uint32_t rows[] = {0x5E4CF418u, 0x66DDC43Bu, kHashStart};
  const char peeled[] = {'c', 'b', 'a'};
  for (int i = 0; i < 3; ++i) {
    h = HashStepBack(h, mv_char_value(static_cast<unsigned char>(peeled[i])));
    EXPECT_EQ(h, rows[i]) << "after peeling " << peeled[i];
  }
  EXPECT_EQ(HashBackward(0xDD92DD8Eu, HashValues("a.b\\c")), kHashStart);
  EXPECT_EQ(HashForward(kHashStart, HashValues("ABC")), 0xDD92DD8Eu);
}

TEST(GuessHashStep, StepBackUndoesEveryStep) {
  std::mt19937 random(7);
  for (int i = 0; i < 100000; ++i) {
    const std::uint32_t h = random();
    const std::uint32_t v = random() & 63u;
    ASSERT_EQ(HashStepBack(mv_step6(h, v), v), h);
  }
}

// The step and the end rule together give mv_gethash on names built to hit the rule's corners.
TEST(GuessHashStep, ForwardWithTheEndRuleIsTheLibraryHash) {
  const char* table[] = {"",           "x",          "x(ps2)",      "x(PS2)",  "x(Ps2)",    "x(gc)", "x(GC)",
                         "x(gc)(ps2)", "x(ps2)(gc)", "x(ps2)(ps2)", "x(P.S2)", "x(gc)(gc)", "(ps2)", "(gc)",
                         "(gc)(ps2)",  "gc)",        "x(ps3)",      "x(pc2)",  "a|b",       "\x80",  "Data\\A.bin"};
  for (const char* name : table) {
    std::string_view text = name;
    EXPECT_EQ(HashForward(kHashStart, HashValues(text.substr(0, HashedLength(text)))), mv_gethash(6, name)) << name;
  }
  std::mt19937 random(11);
  const std::string alphabet = "(pPsS2gGcC).\\x";
  for (int i = 0; i < 20000; ++i) {
    std::string name(random() % 12, ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    std::string_view text = name;
    ASSERT_EQ(HashForward(kHashStart, HashValues(text.substr(0, HashedLength(text)))), mv_gethash(6, name.c_str()))
        << name;
  }
}

TEST(GuessPattern, ReadsLiteralsAndSlots) {
  struct Case {
    const char* text;
    std::vector<PatternPart> parts;
  };
  const Case cases[] = {
      {"{dir}{word}{ext}", {{SlotKind::kDir, "", 0}, {SlotKind::kWord, "", 0}, {SlotKind::kExt, "", 0}}},
      {"{word}_{num:2}.dds",
       {{SlotKind::kWord, "", 0},
        {SlotKind::kLiteral, "_", 0},
        {SlotKind::kNum, "", 2},
        {SlotKind::kLiteral, ".dds", 0}}},
      {"a{{b}}{num}", {{SlotKind::kLiteral, "a{b}", 0}, {SlotKind::kNum, "", 0}}},
      {"x(ps2)", {{SlotKind::kLiteral, "x(ps2)", 0}}},
  };
  for (const Case& c : cases) {
    Pattern p = ParsePattern(c.text);
    ASSERT_EQ(p.parts.size(), c.parts.size()) << c.text;
    for (std::size_t i = 0; i < p.parts.size(); ++i) {
      EXPECT_EQ(p.parts[i].kind, c.parts[i].kind) << c.text << " part " << i;
      EXPECT_EQ(p.parts[i].literal, c.parts[i].literal) << c.text << " part " << i;
      EXPECT_EQ(p.parts[i].width, c.parts[i].width) << c.text << " part " << i;
    }
  }
}

TEST(GuessPattern, RefusesWhatItCannotRead) {
  for (const char* text : {"", "{word", "{name}", "{num:0}", "{num:7}", "{num:x}", "a{}"})
    EXPECT_THROW(ParsePattern(text), Error) << text;
}

TEST(GuessPattern, NumberSlotsCountAndPad) {
  const std::vector<std::string> plain = NumbersOfWidths(0, kDefaultNumberWidths);
  ASSERT_EQ(plain.size(), 11110u);
  EXPECT_EQ(plain[7], "7");
  EXPECT_EQ(plain[10], "00");
  EXPECT_EQ(plain.back(), "9999");
  const std::vector<std::string> two = NumbersOfWidths(2, kDefaultNumberWidths);
  ASSERT_EQ(two.size(), 100u);
  EXPECT_EQ(two[7], "07");
}

// With Shift-JIS, 0x83 0x5F and 0x83 0x61 are single characters whose second bytes are
// those of "_" and "a": neither cuts a word.
TEST(GuessSlots, StemsGiveTheirWords) {
  PathStyle sjis = PathStyle::Posix();
  sjis.lead_byte[0x83] = true;
  struct Case {
    std::string stem;
    const PathStyle& style;
    std::set<std::string> words;
  };
  const PathStyle plain = PathStyle::Posix();
  const Case cases[] = {
      {"grass_07", plain, {"grass_07", "grass_", "grass"}},
      {"GrassTile_2", plain, {"GrassTile_2", "GrassTile_", "Grass", "Tile"}},
      {"XMLFile", plain, {"XMLFile", "XML", "File"}},
      {"wind-loop", plain, {"wind-loop", "wind", "loop"}},
      {"items12b", plain, {"items12b", "items", "b"}},
      {"7", plain, {"7"}},
      {"\x83\x5Fgrass_07", sjis, {"\x83\x5Fgrass_07", "\x83\x5Fgrass_", "\x83\x5Fgrass"}},
      {"\x83\x61Tile", sjis, {"\x83\x61Tile"}},
      {"ab\x83\x61Tile", sjis, {"ab\x83\x61Tile"}},
      {"abTile\x83\x61", sjis, {"abTile\x83\x61", "ab", "Tile\x83\x61"}},
      {"\x83\x5Fgrass_07", plain, {"\x83\x5Fgrass_07", "\x83\x5Fgrass_", "\x83", "grass"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = StemWords(c.stem, c.style);
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()), c.words) << c.stem;
  }
}

// A Name's folder ends at its last separator, but never inside a double-byte character, whose
// second byte may be that of "\\".
TEST(GuessSlots, NamesSplitIntoFolderStemAndExtension) {
  PathStyle double_byte = PathStyle::Posix();
  double_byte.lead_byte[0x81] = true;
  struct Case {
    std::string name;
    const PathStyle& style;
    const char *folder, *stem, *ext;
  };
  const PathStyle posix = PathStyle::Posix();
  const Case cases[] = {
      {"Tex\\Ter\\grass_01.dds", posix, "Tex\\Ter\\", "grass_01", ".dds"},
      {"Tex/grass.dds", posix, "Tex/", "grass", ".dds"},
      {"readme", posix, "", "readme", ""},
      {"Tex\\.hidden", posix, "Tex\\", ".hidden", ""},
      {"a.b\\c", posix, "a.b\\", "c", ""},
      {"A\x81\\B.txt", double_byte, "", "A\x81\\B", ".txt"},
      {"A\x81\\B.txt", posix, "A\x81\\", "B", ".txt"},
      {"Ex\\A\x81\\.dds", double_byte, "Ex\\", "A\x81\\", ".dds"},
  };
  for (const Case& c : cases) {
    const NameParts parts = SplitName(c.name, c.style);
    EXPECT_EQ(parts.folder, c.folder) << c.name;
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.ext, c.ext) << c.name;
  }
}

// Every line is indexed, so the last one, with or without its break, gives values too.
TEST(GuessSlots, ListedNamesGiveFoldersWordsAndExtensions) {
  for (const char* end : {"\r\n", ""}) {
    NameList list = NameList::FromBytes(
        std::string("Tex\\Ter\\grass_01.dds\r\ntex\\ter\\Grass_02.DDS\r\nreadme\r\nlast\\never.xyz") + end);
    SlotValues values = DeriveSlotValues(list, {"extra"}, {".png"}, PathStyle::Posix());
    EXPECT_EQ(values.dirs, (std::vector<std::string>{"Tex\\Ter\\", "", "last\\"}));
    EXPECT_EQ(values.exts, (std::vector<std::string>{".dds", "", ".xyz", ".png"}));
    EXPECT_EQ(values.words,
              (std::vector<std::string>{"grass_01", "grass_", "grass", "Grass_02", "readme", "never", "extra"}));
  }
}

// Every name a set of columns makes, the first column's values the slowest to change.
std::vector<std::string> AllNames(const std::vector<std::vector<std::string>>& columns) {
  std::vector<std::string> names = {""};
  for (const auto& column : columns) {
    std::vector<std::string> longer;
    for (const std::string& n : names)
      for (const std::string& v : column) longer.push_back(n + v);
    names.swap(longer);
  }
  return names;
}

// Every name a set of columns makes, hashed whole: what an exact search must find.
std::set<std::pair<std::uint32_t, std::string>> BruteForce(const std::vector<std::vector<std::string>>& columns,
                                                           const std::set<std::uint32_t>& targets) {
  std::set<std::pair<std::uint32_t, std::string>> found;
  for (const std::string& n : AllNames(columns)) {
    const std::uint32_t h = mv_gethash(6, n.c_str());
    if (targets.contains(h)) found.insert({h, n});
  }
  return found;
}

// Values chosen so that names end in every piece of "(gc)(ps2)", in either case and across
// column borders, and with runs of ten sibling digits, which may be stepped several at once.
// (Values equal but for case are tried once, so each spelling stands once.)
TEST(GuessSearch, FindsExactlyWhatBruteForceFinds) {
  std::vector<std::vector<std::string>> columns = {
      {"", "a", "x(g", "Dir\\", "(Gc)", "(P"},
      {"C)", "S2)", "(pS2", "b.", "", "2)", ")", "c)x"},
      {"", ")", "(ps2)", "(gc)", ".dds", "s2)", "c)(ps2)"},
  };
  for (char d = '0'; d <= '9'; ++d) {
    columns[1].push_back(std::string("n") + d);
    columns[2].push_back(std::string(1, d));
  }
  const std::vector<std::string> all = AllNames(columns);
  // Every third name's hash and one that no name has; then every name's hash, so that a
  // name missed anywhere shows.
  std::set<std::uint32_t> some{0x12345678u}, every;
  for (std::size_t i = 0; i < all.size(); ++i) (i % 3 == 0 ? some : every).insert(mv_gethash(6, all[i].c_str()));
  every.insert(some.begin(), some.end());

  ExpandedPattern pattern{"test", {}};
  for (const auto& column : columns) pattern.columns.emplace_back(column);
  for (const std::set<std::uint32_t>& target_set : {some, every}) {
    const std::vector<std::uint32_t> targets(target_set.begin(), target_set.end());
    const auto expected = BruteForce(columns, target_set);
    // No ending peeled, the last column peeled, every column peeled; one thread and several;
    // every vector unit this processor has.
    for (std::uint64_t budget :
         {std::uint64_t{0}, std::uint64_t{columns[2].size() * targets.size()}, std::uint64_t{1} << 22})
      for (unsigned threads : {1u, 3u})
        for (VectorUnit unit : {VectorUnit::kScalar, VectorUnit::kAvx2, VectorUnit::kAvx512}) {
          if (!HasVectorUnit(unit)) continue;
          SearchOptions options;
          options.threads = threads;
          options.table_budget = budget;
          options.widest_unit = unit;
          SearchResult result = RunSearch({pattern}, targets, options);
          std::set<std::pair<std::uint32_t, std::string>> got;
          for (const GuessHit& hit : result.hits) got.insert({hit.hash, hit.name});
          EXPECT_EQ(got, expected) << targets.size() << " targets, budget " << budget << ", threads " << threads
                                   << ", unit " << static_cast<int>(unit);
          EXPECT_EQ(got.size(), result.hits.size()) << "a hit reported twice";
          EXPECT_EQ(result.tried, all.size());
          EXPECT_EQ(result.total, all.size());
        }
  }
}

// A search of some millions of names whose last column of the head is walked in many batches,
// with endings the end rule may read past ("", ")"): every unit gives the scalar one's hits, in
// its order, and the same counts.
TEST(GuessSearch, EveryVectorUnitFindsWhatTheScalarOneFinds) {
  SlotValues values{{"Tex\\", "Snd\\", "a(p", ""}, {"grass_", "wind", "s", "(gc", "s2", "x(ps"}, {".dds", "", ")", "2)"}};
  std::vector<ExpandedPattern> patterns;
  for (const char* text : {"{dir}{word}{num}{ext}", "{dir}{num}{word}{ext}"})
    patterns.push_back(ExpandPattern(ParsePattern(text), values));
  // Names the patterns make, two of them with a dropped end; random targets make false hits.
  const std::vector<std::string> names = {"Tex\\grass_0712.dds", "12x(ps2)", "Tex\\4(gc)", "a(ps2)"};
  std::vector<std::uint32_t> targets;
  for (const std::string& name : names) targets.push_back(mv_gethash(6, name.c_str()));
  std::mt19937 random(5);
  while (targets.size() < 2000) targets.push_back(random());
  SearchOptions scalar_options;
  scalar_options.widest_unit = VectorUnit::kScalar;
  const SearchResult scalar = RunSearch(patterns, targets, scalar_options);
  for (const std::string& name : names)
    EXPECT_TRUE(std::any_of(scalar.hits.begin(), scalar.hits.end(), [&](const GuessHit& hit) { return hit.name == name; }))
        << name;
  for (VectorUnit unit : {VectorUnit::kAvx2, VectorUnit::kAvx512}) {
    if (!HasVectorUnit(unit)) continue;
    SearchOptions options;
    options.widest_unit = unit;
    const SearchResult result = RunSearch(patterns, targets, options);
    EXPECT_EQ(result.hits, scalar.hits) << "unit " << static_cast<int>(unit);
    EXPECT_EQ(result.tried, scalar.tried);
    EXPECT_EQ(result.total, scalar.total);
  }
}

// Two columns of 64 make 4,096 pieces of work, so the third is walked within a piece and the
// fourth is the last column of the head: its heads (three a piece) wait for a whole vector
// of them, across pieces, and each must keep the values chosen for it before the last column.
TEST(GuessSearch, HeadsThatWaitForTheLastColumnKeepTheirOwnValues) {
  std::vector<std::vector<std::string>> columns(4);
  for (int i = 0; i < 64; ++i) {
    columns[0].push_back(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i / 26));
    columns[1].push_back(std::to_string(i) + "_");
  }
  columns[2] = {"x", "", "yz"};
  columns[3] = {"", ".a", ".b", ".bc", "1", "12"};
  const std::vector<std::string> names = AllNames(columns);
  // Every seventh name's hash, so that the last head kept in a batch is often one of an
  // earlier piece; then every name's.
  std::set<std::uint32_t> some, every;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::uint32_t hash = mv_gethash(6, names[i].c_str());
    if (i % 7 == 0) some.insert(hash);
    every.insert(hash);
  }
  ExpandedPattern pattern{"test", {}};
  for (const auto& column : columns) pattern.columns.emplace_back(column);
  for (const std::set<std::uint32_t>& target_set : {some, every}) {
    const std::vector<std::uint32_t> targets(target_set.begin(), target_set.end());
    const auto expected = BruteForce(columns, target_set);
    for (unsigned threads : {1u, 3u})
      for (VectorUnit unit : {VectorUnit::kScalar, VectorUnit::kAvx2, VectorUnit::kAvx512}) {
        if (!HasVectorUnit(unit)) continue;
        SearchOptions options;
        options.threads = threads;
        options.table_budget = 0;
        options.widest_unit = unit;
        const SearchResult result = RunSearch({pattern}, targets, options);
        std::set<std::pair<std::uint32_t, std::string>> got;
        for (const GuessHit& hit : result.hits) got.insert({hit.hash, hit.name});
        EXPECT_EQ(got, expected) << targets.size() << " targets, threads " << threads << ", unit "
                                 << static_cast<int>(unit);
      }
  }
}

TEST(GuessSearch, EveryReportedNameHasItsHash) {
  SlotValues values{{"Tex\\", "Snd\\"}, {"grass_", "wind", "hero"}, {".dds", ".wav"}};
  std::vector<ExpandedPattern> patterns;
  for (const std::string& text : DefaultPatterns()) patterns.push_back(ExpandPattern(ParsePattern(text), values));
  const std::vector<std::uint32_t> targets = {mv_gethash(6, "Tex\\grass_07.dds"), mv_gethash(6, "Snd\\wind_hero.wav"),
                                              mv_gethash(6, "Tex\\hero1234.dds")};
  SearchResult result = RunSearch(patterns, targets, {});
  std::set<std::string> names;
  for (const GuessHit& hit : result.hits) {
    EXPECT_EQ(mv_gethash(6, hit.name.c_str()), hit.hash) << hit.name;
    names.insert(hit.name);
  }
  EXPECT_TRUE(names.contains("Tex\\grass_07.dds"));
  EXPECT_TRUE(names.contains("Snd\\wind_hero.wav"));
  EXPECT_TRUE(names.contains("Tex\\hero1234.dds"));
  std::uint64_t total = 0;
  for (const ExpandedPattern& p : patterns) total += p.Candidates();
  EXPECT_EQ(result.total, total);
  EXPECT_EQ(result.tried, total);
}

// Names that differ only in dots and backslashes all have the hash of "ab": many hits of one target.
TEST(GuessSearch, KeepsTheBestRankedHitsOfEachTarget) {
  ExpandedPattern pattern{"test", {}};
  pattern.columns.emplace_back(std::vector<std::string>{"a", "a.", ".a", "a\\"});
  pattern.columns.emplace_back(std::vector<std::string>{"b", ".b", "b.", "\\b"});
  SearchOptions options;
  options.keep_per_target = 3;
  options.rank = [](const GuessHit& hit) {
    return static_cast<int>(std::count(hit.name.begin(), hit.name.end(), '\\'));
  };
  for (std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1} << 22}) {
    options.table_budget = budget;
    SearchResult result = RunSearch({pattern}, {mv_gethash(6, "ab")}, options);
    std::vector<std::string> names;
    for (const GuessHit& hit : result.hits) names.push_back(hit.name);
    // Fourteen names ("a\" + "b" is "a" + "\b", "a." + "b" is "a" + ".b"): one has two
    // backslashes, and of the five with one the first two by name are kept.
    EXPECT_EQ(names, (std::vector<std::string>{".a\\b", "a.\\b", "a\\\\b"})) << "budget " << budget;
    EXPECT_EQ(result.dropped, 11u);
  }
}

TEST(GuessSearch, ACancelledSearchStopsAndSaysSo) {
  SlotValues values{{""}, {"a", "b"}, {".x"}};
  SearchOptions options;
  options.cancel = [] { return true; };
  SearchResult result = RunSearch({ExpandPattern(ParsePattern("{word}{num}{ext}"), values)}, {1u, 2u}, options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.tried, 0u);
  EXPECT_EQ(result.total, 2u * 11110u);
}

TEST(GuessSearch, ExpectedFalseHitsIsCandidatesTimesTargetsOver2To32) {
  EXPECT_DOUBLE_EQ(ExpectedFalseHits(std::uint64_t{1} << 32, 3), 3.0);
  EXPECT_DOUBLE_EQ(ExpectedFalseHits(1000, 0), 0.0);
}

}  // namespace
}  // namespace mv
