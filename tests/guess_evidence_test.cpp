// guess_evidence_test.cpp: magic bytes, the families of listed names, scores and what --accept takes.
#include <gtest/gtest.h>

#include "evidence.h"
#include "test_support.h"

namespace mv {
namespace {

// Drives the guessing steps with small hand-made inputs: bytes become a ContentKind, listed names
// become a ListProfile, the two together score and rank hits, the best hits are accepted, and
// accepted hits become list text. Each test builds its own input for its step, so the tests share
// no state and can run in any order.
TEST(GuessEvidence, ContentIsKnownByItsMagic) {
  struct Case {
    std::string head;
    std::string tail;
    // Kept apart from head because head may be a mere part of the entry: the TGA row has 6 bytes
    // of head, 26 of tail and a size of 900.
    std::uint64_t size;
    const char* label;
    bool magic;
  };
  // The length 18 keeps the closing zero byte, which a plain literal would lose; with the 8 bytes
  // before it the footer is 26 bytes long.
  const std::string tga_footer = std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
  // A head built with a length keeps its zero bytes, while a plain literal ends at the first one,
  // so the OggS head is just four letters. Bytes of no known kind are labelled by their first four
  // read as a little-endian number: "MAP1" is 4D 41 50 31, hence 3150414D.
  const Case cases[] = {
      {"DDS |\x7c\0\0\0", "", 9, "DDS", true},
      {"\x89PNG\r\n\x1a\n\0\0", "", 10, "PNG", true},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "", 24, "WAVE", true},
      {std::string("RIFF\x10\0\0\0AVI LIST", 16), "", 24, "AVI", true},
      {"OggS\0\x02", "", 6, "OggS", true},
      {"PK\x03\x04\x14\0", "", 6, "PK", true},
      {std::string("BM\x20\0\0\0\0\0", 8), "", 32, "BMP", true},
      {std::string("\0\0\x02\0\0\0", 6), tga_footer, 900, "TGA", true},
      {"<?xml version=\"1.0\"?>\n<a/>", "", 27, "XML", false},
      {"-- quest script\r\nreturn 1\r\n", "", 27, "text", false},
      {std::string("MAP1\0\x01\x02\x03", 8), "", 8, "bytes 3150414D", false},
      {"", "", 0, "", false},
  };
  for (const Case& c : cases) {
    ContentKind kind = SniffContent({c.head, c.tail, c.size});
    EXPECT_EQ(kind.label, c.label) << c.head;
    EXPECT_EQ(kind.magic, c.magic) << c.head;
  }
  // "BM" whose size field is not the entry's size is no bitmap.
  EXPECT_NE(SniffContent({std::string("BM\x20\0\0\0\x01\x02", 8), "", 33}).label, "BMP");
}

TEST(GuessEvidence, ListedEntriesTeachWhatTheirExtensionsHold) {
  ListProfile profile(NameList::FromBytes("Maps\\a.map\r\nMaps\\b.map\r\nQ\\q.lua\r\nend\r\n"));
  const ContentKind map1{"bytes 3150414D", {}, false};
  const ContentKind text{"text", {".txt"}, false};
  profile.LearnContent(".map", map1);
  EXPECT_TRUE(profile.SuggestedExts(map1).empty()) << "one file's first bytes are no signature";
  profile.LearnContent(".MAP", map1);
  profile.LearnContent(".lua", text);
  EXPECT_EQ(profile.SuggestedExts(map1), (std::vector<std::string>{".MAP"}));
  // The extension that text has by itself comes first, then the learned one. One .lua file was
  // enough here, whereas the unknown bytes above needed a second sighting.
  EXPECT_EQ(profile.SuggestedExts(text), (std::vector<std::string>{".txt", ".LUA"}));
}

TEST(GuessEvidence, HitsAreScoredAndRankedBestFirst) {
  ListProfile profile(NameList::FromBytes("Tex\\grass_01.dds\r\nTex\\grass_02.dds\r\nend\r\n"));
  const std::uint32_t dds = 0x11111111u, unseen = 0x22222222u;
  // The second hash has an empty ContentKind, so its hit can neither gain nor lose by content.
  const std::map<std::uint32_t, ContentKind> contents = {{dds, {"DDS", {".dds"}, true}}, {unseen, {}}};
  const std::vector<GuessHit> hits = {{dds, "Snd\\zzz.wav"},
                                      {dds, "Tex\\grass_07.dds"},
                                      {dds, "Tex\\grass7.dds"},
                                      {dds, "Tex\\other.png"},
                                      {unseen, "foo"}};
  std::vector<RankedHit> ranked = RankHits(hits, HitJudge(contents, profile));
  struct Row {
    const char* name;
    int score;
    const char* evidence;
  };
  // Matching content counts 4, a mismatch -4, a listed folder 2 and a fitting number 2: grass_07
  // gets 4 + 2 + 2 = 8, other.png -4 + 2 = -2. Best first holds within one hash, which is why foo
  // with 0 stands below -4.
  const Row rows[] = {
      {"Tex\\grass_07.dds", 8, "content=DDS,folder,numbering"},
      {"Tex\\grass7.dds", 6, "content=DDS,folder"},
      {"Tex\\other.png", -2, "content-mismatch=DDS,folder"},
      {"Snd\\zzz.wav", -4, "content-mismatch=DDS"},
      {"foo", 0, "hash-only"},
  };
  ASSERT_EQ(ranked.size(), std::size(rows));
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(ranked[i].name, rows[i].name) << i;
    EXPECT_EQ(ranked[i].score, rows[i].score) << rows[i].name;
    EXPECT_EQ(ranked[i].evidence, rows[i].evidence) << rows[i].name;
  }
}

TEST(GuessEvidence, AcceptTakesAClearBestWithContentOrFolder) {
  auto hit = [](std::uint32_t hash, const char* name, int score, bool content, bool folder) {
    return RankedHit{hash, name, score, content, folder, ""};
  };
  // Hash 2 yields nothing, since neither name beats the other at 4. Hash 4 shows that a folder
  // alone is enough without content.
  const std::vector<RankedHit> ranked = {
      hit(1, "clear", 6, true, true),   hit(1, "worse", 2, false, true),  // taken
      hit(2, "tie-a", 4, true, false),  hit(2, "tie-b", 4, true, false),  // a rival of the same score
      hit(3, "bare", 0, false, false),                                    // only the hash
      hit(4, "folder", 2, false, true),                                   // taken
  };
  std::vector<std::string> names;
  for (const RankedHit& r : AcceptedHits(ranked)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"clear", "folder"}));
}

TEST(GuessEvidence, AcceptedNamesBecomeCrLfLinesOfTheList) {
  const std::vector<RankedHit> accepted = {{1, "Tex\\a.dds", 6, true, true, ""}, {2, "b.wav", 4, true, false, ""}};
  EXPECT_EQ(AcceptedLines(accepted, true), "Tex\\a.dds\r\nb.wav\r\n");
  // With false a line break comes first, so the first name gets a line of its own even after text
  // that lacks a final break.
  EXPECT_EQ(AcceptedLines(accepted, false), "\r\nTex\\a.dds\r\nb.wav\r\n");
  EXPECT_EQ(AcceptedLines({}, true), "");
}

}  // namespace
}  // namespace mv
