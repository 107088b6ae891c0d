// guess_evidence_test.cpp: magic bytes, the families of listed names, scores and what --accept takes.
#include <gtest/gtest.h>

#include "core/guess/evidence.h"
#include "core/guess/letter_case.h"
#include "mvlib/mvlib.h"
#include "tests/test_support.h"

namespace mv {
namespace {

TEST(GuessEvidence, ContentIsKnownByItsMagic) {
  struct Case {
    std::string head;
    std::string tail;
    std::uint64_t size;
    const char* label;
    bool magic;
  };
  const std::string tga_footer = std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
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
      {"<?xml version=\"1.0\"?>\n<svg xmlns=\"\"/>", "", 40, "SVG", false},
      {"<svg width=\"16\"/>", "", 18, "SVG", false},
      {"\x1f\x8b\x08\x00", "", 4, "gzip", true},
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
  ListProfile profile(NameList::FromBytes("Maps\\a.map\r\nMaps\\b.map\r\nQ\\q.lua\r\nend\r\n"), PathStyle::Posix());
  const ContentKind map1{"bytes 3150414D", {}, false};
  const ContentKind text{"text", {".txt"}, false};
  profile.LearnContent(".map", map1);
  EXPECT_TRUE(profile.SuggestedExts(map1).empty()) << "one file's first bytes are no signature";
  profile.LearnContent(".MAP", map1);
  profile.LearnContent(".lua", text);
  EXPECT_EQ(profile.SuggestedExts(map1), (std::vector<std::string>{".MAP"}));
  // Text says nothing of its kind: what listed text files are named is not learned.
  EXPECT_EQ(profile.SuggestedExts(text), (std::vector<std::string>{".txt"}));
}

TEST(GuessEvidence, HitsAreScoredAndRankedBestFirst) {
  ListProfile profile(NameList::FromBytes("Tex\\grass_01.dds\r\nTex\\grass_02.dds\r\nend\r\n"), PathStyle::Posix());
  const std::uint32_t dds = 0x11111111u, unseen = 0x22222222u;
  const std::map<std::uint32_t, ContentKind> contents = {{dds, {"DDS", {".dds"}, true}}, {unseen, {}}};
  const std::vector<GuessHit> hits = {{dds, "Snd\\zzz.wav"},
                                      {dds, "Tex\\grass_07.dds"},
                                      {dds, "Tex\\grass7.dds"},
                                      {dds, "Tex\\other.png"},
                                      {unseen, "foo"}};
  const HitJudge judge(contents, profile);
  std::vector<RankedHit> judged;
  for (const GuessHit& hit : hits) judged.push_back(judge.Judge(hit));
  const std::vector<RankedHit> ranked = OrderHits(judged, 0);
  struct Row {
    const char* name;
    int score;
    const char* evidence;
  };
  const Row rows[] = {
      {"Tex\\grass_07.dds", 8, "content=DDS,folder,numbering,case=folder"},
      {"Tex\\grass7.dds", 6, "content=DDS,folder,case=folder"},
      {"Tex\\other.png", -2, "content-mismatch=DDS,folder,odd-ending,case=unsure"},
      {"Snd\\zzz.wav", -4, "content-mismatch=DDS,odd-ending,case=unsure"},
      {"foo", 0, "hash-only,case=unsure"},
  };
  ASSERT_EQ(ranked.size(), std::size(rows));
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(ranked[i].name, rows[i].name) << i;
    EXPECT_EQ(ranked[i].score, rows[i].score) << rows[i].name;
    EXPECT_EQ(ranked[i].evidence, rows[i].evidence) << rows[i].name;
  }
}

// A file part listed in two other folders is a twin; one alone is what a word and an extension
// make by chance. A name ends like its folder's names from the second-last "." on.
TEST(GuessEvidence, TwinsAndEndingsAreReadFromTheList) {
  ListProfile profile(NameList::FromBytes("de\\man1\\ls.1.gz\r\nfr\\man1\\ls.1.gz\r\nFR\\MAN1\\LS.1.GZ\r\n"
                                          "man1\\cp.1.gz\r\nman5\\pc.5.gz\r\nicons\\a.svg\r\n"),
                      PathStyle::Posix());
  struct Case {
    const char* name;
    bool twin, ends_alike;
  };
  const Case cases[] = {
      {"man1\\ls.1.gz", true, true},      // in de\ and fr\ (fr\ twice, letter case aside: once)
      {"ja\\man1\\LS.1.gz", true, false},  // no listed name in that folder
      {"man1\\x\\cp.1.gz", false, false}, {"de\\man1\\cp.1.gz", false, true},
      {"man5\\pc5.gz", false, false},     {"man5\\tty.5.gz", false, true},
      {"icons\\b.svg", false, true},      {"icons\\b.png", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profile.HasTwin(c.name), c.twin) << c.name;
    EXPECT_EQ(profile.EndsLikeItsFolder(c.name), c.ends_alike) << c.name;
  }
  const std::map<std::uint32_t, ContentKind> contents = {{1, {"gzip", {".gz"}, true}}};
  const HitJudge judge(contents, profile);
  // "ls" is spelled two ways in the list: its case is not settled.
  RankedHit twin = judge.Judge({1, "man1\\ls.1.gz"});
  EXPECT_EQ(twin.evidence, "content=gzip,folder,twin,case=unsure");
  EXPECT_EQ(twin.score, 8);
  RankedHit plain = judge.Judge({1, "man5\\tty.5.gz"});
  RankedHit dotted = judge.Judge({1, "man5\\pc5.gz"});
  twin.letter_case = plain.letter_case = dotted.letter_case = CaseSource::kFolder;
  struct Accept {
    RankedHit* hit;
    double chance;
    bool taken;
  };
  const Accept accepts[] = {
      {&twin, 5e-3, true},     // a twin may come from a search of ten times the chance
      {&plain, 5e-3, false},   // another name may not
      {&plain, 1e-3, true},
      {&dotted, 1e-5, false},  // no name of man5\ ends in ".gz" alone
  };
  for (const Accept& a : accepts) {
    a.hit->chance = a.chance;
    EXPECT_EQ(AcceptedHits({*a.hit}).size(), a.taken ? 1u : 0u) << a.hit->name << " " << a.chance;
  }
}

TEST(GuessEvidence, AcceptTakesContentOrStructureWithAPlaceItsCaseAndAClearLead) {
  struct Hit {
    const char* name;
    int score;
    bool content, folder, mismatch, neighbours;
    double chance = 1e-5;
    CaseSource letter_case = CaseSource::kFolder;
    bool numbering = false, between = false, outside = false, edge_alias = false;
  };
  struct Case {
    const char* why;
    std::vector<Hit> hits;  // of one hash, best first
    bool accepted;
  };
  const Case cases[] = {
      {"content and folder, alone", {{"a", 6, true, true, false, false}}, true},
      {"content and neighbours", {{"a", 8, true, false, false, true}, {"b", 6, false, true, false, true}}, true},
      {"leads by exactly 2", {{"a", 6, true, true, false, false}, {"b", 4, true, false, false, false}}, true},
      {"leads by 1 only", {{"a", 8, true, true, false, true}, {"b", 7, true, true, false, false}}, false},
      {"a rival of the same score", {{"a", 6, true, true, false, false}, {"b", 6, true, true, false, false}}, false},
      {"a rival of the same score from a search of a hundred times the chance",
       {{"a", 6, true, true, false, false, 1e-5}, {"b", 6, true, true, false, false, 1e-3}},
       true},
      {"content without folder or neighbours", {{"a", 4, true, false, false, false}}, false},
      {"content against the magic", {{"a", 2, false, true, true, true}}, false},
      {"only the hash", {{"a", 0, false, false, false, false}}, false},
      {"found where many false hits are expected", {{"a", 6, true, true, false, false, 2e-3}}, false},
      {"found where few false hits are expected", {{"a", 6, true, true, false, false, 1e-3}}, true},
      {"its case unsure", {{"a", 6, true, true, false, false, 1e-5, CaseSource::kUnsure}}, false},
      {"its case from the list's words", {{"a", 6, true, true, false, false, 1e-5, CaseSource::kList}}, true},
      {"outside its neighbours' folder", {{"a", 6, true, true, false, false, 1e-5, CaseSource::kFolder, false, false, true}},
       false},
      {"at a folder's edge, an alias in another folder",
       {{"a", 10, true, true, false, true, 1e-5, CaseSource::kFolder, false, true, false, true}},
       false},
      // No kind of content the tool knows an extension of: the structure has to speak.
      {"content unknown, folder alone", {{"a", 2, false, true, false, false}}, false},
      {"content unknown, numbering", {{"a", 4, false, true, false, false, 1e-5, CaseSource::kFolder, true}}, true},
      {"content unknown, between its neighbours",
       {{"a", 6, false, true, false, true, 1e-5, CaseSource::kFolder, false, true}},
       true},
      {"content unknown, numbering, a rival close behind",
       {{"a", 4, false, true, false, false, 1e-5, CaseSource::kFolder, true},
        {"b", 4, false, true, false, false, 2e-5, CaseSource::kFolder, true}},
       false},
  };
  for (const Case& c : cases) {
    std::vector<RankedHit> ranked;
    for (const Hit& h : c.hits) {
      RankedHit r{7, h.name, h.score, h.content, h.folder, ""};
      r.mismatch = h.mismatch;
      r.neighbours = h.neighbours;
      r.chance = h.chance;
      r.letter_case = h.letter_case;
      r.numbering = h.numbering;
      r.between = h.between;
      r.outside = h.outside;
      r.edge_alias = h.edge_alias;
      ranked.push_back(r);
    }
    const std::vector<RankedHit> accepted = AcceptedHits(ranked);
    EXPECT_EQ(accepted.size(), c.accepted ? 1u : 0u) << c.why;
    if (!accepted.empty()) {
      EXPECT_EQ(accepted[0].name, "a") << c.why;
    }
  }
}

// A hit of an entry whose neighbours by offset are known: in their folder it gains
// "neighbours", and "between" when it also sorts between them as the hash folds letters.
// Neighbours of an archive whose data is in path order, letter case aside.
Neighbours Beside(const char* before, const char* after) {
  Neighbours neighbours;
  neighbours.before = before;
  neighbours.after = after;
  return neighbours;
}

TEST(GuessEvidence, NeighboursInTheArchiveSpeakForAFolderAndAPlace) {
  ListProfile profile(NameList::FromBytes("Tex\\b.dds\r\nTex\\d.dds\r\nSnd\\x.wav\r\n"), PathStyle::Posix());
  const std::uint32_t known = 1, lonely = 2;
  const std::map<std::uint32_t, ContentKind> contents = {{known, {"DDS", {".dds"}, true}},
                                                         {lonely, {"DDS", {".dds"}, true}}};
  const std::map<std::uint32_t, Neighbours> neighbours = {{known, Beside("Tex\\b.dds", "TEX\\D.DDS")}};
  const HitJudge judge(contents, profile, neighbours);
  struct Case {
    GuessHit hit;
    int score;
    const char* evidence;
  };
  const Case cases[] = {
      {{known, "Tex\\c.dds"}, 10, "content=DDS,folder,neighbours,between,case=unsure"},
      {{known, "tex\\C.dds"}, 10, "content=DDS,folder,neighbours,between,case=unsure"},
      {{known, "Tex\\e.dds"}, 8, "content=DDS,folder,neighbours,case=unsure"},
      {{known, "Snd\\c.dds"}, 6, "content=DDS,folder,odd-ending,outside-neighbours,case=unsure"},
      {{lonely, "Tex\\c.dds"}, 6, "content=DDS,folder,case=unsure"},  // data not in path order: no neighbours
  };
  for (const Case& c : cases) {
    const RankedHit r = judge.Judge(c.hit);
    EXPECT_EQ(r.score, c.score) << c.hit.name;
    EXPECT_EQ(r.evidence, c.evidence) << c.hit.name;
  }
  EXPECT_EQ(NeighbourFolders(Beside("Tex\\b.dds", "TEX\\D.DDS"), PathStyle::Posix()), (std::vector<std::string>{"Tex\\"}));
  EXPECT_EQ(NeighbourFolders(Beside("", "Snd\\x.wav"), PathStyle::Posix()), (std::vector<std::string>{"Snd\\"}));
  EXPECT_EQ(NeighbourFolders(Beside("Tex\\d.dds", "Snd\\x.wav"), PathStyle::Posix()), (std::vector<std::string>{"Tex\\", "Snd\\"}));
}

// The hash skips "\", so perl5\Time\Date.pm and perl5\TimeDate.pm are one hash. Between two
// folders' names the place tells neither apart; inside one folder's names it does.
TEST(GuessEvidence, AtTheEdgeOfAFolderAnAliasInAnotherFolderIsSaid) {
  ListProfile profile(NameList::FromBytes("perl5\\Text\\Wrap.pm\r\nperl5\\Time\\Local.pm\r\nperl5\\Time\\Piece.pm\r\n"
                                          "perl5\\strict.pm\r\nperl5\\Tk\\Wrap.pm\r\nSnd\\x.wav\r\nTex\\b.dds\r\n"),
                      PathStyle::Posix());
  const std::uint32_t hash = mv_gethash(6, "perl5\\TimeDate.pm");
  ASSERT_EQ(hash, mv_gethash(6, "perl5\\Time\\Date.pm"));
  const std::map<std::uint32_t, ContentKind> contents = {{hash, {"text", {".pm"}, false}}};
  struct Case {
    Neighbours beside;
    const char* name;
    bool edge_alias;
  };
  const Case cases[] = {
      {Beside("perl5\\Text\\Wrap.pm", "perl5\\Time\\Local.pm"), "perl5\\Time\\Date.pm", true},
      {Beside("perl5\\Text\\Wrap.pm", "perl5\\Time\\Local.pm"), "perl5\\TimeDate.pm", true},
      {Beside("perl5\\Time\\Local.pm", "perl5\\Time\\Piece.pm"), "perl5\\Time\\Date.pm", false},
      // perl5\TimeZone.pm sorts before the neighbours; no listed folder holds an alias of
      // Tex\a.pm (no name stands at the top).
      {Beside("perl5\\Time\\Local.pm", "perl5\\Tk\\Wrap.pm"), "perl5\\Time\\Zone.pm", false},
      {Beside("perl5\\Text\\Wrap.pm", "perl5\\Time\\Local.pm"), "perl5\\Time\\Zone.pm", true},
      {Beside("Snd\\x.wav", "Tex\\b.dds"), "Tex\\a.pm", false},
  };
  for (const Case& c : cases) {
    const std::map<std::uint32_t, Neighbours> neighbours = {{hash, c.beside}};
    const HitJudge judge(contents, profile, neighbours);
    const RankedHit r = judge.Judge({hash, c.name});
    EXPECT_EQ(r.edge_alias, c.edge_alias) << c.name << " beside " << c.beside.before << ", " << c.beside.after;
    EXPECT_EQ(r.evidence.find(",edge-alias") != std::string::npos, c.edge_alias) << r.evidence;
    EXPECT_EQ(ParseHitLine(HitLine(r).substr(0, HitLine(r).size() - 1))->edge_alias, c.edge_alias) << r.evidence;
  }
}

TEST(GuessEvidence, OrderedHitsAreKeptBestFirstOnceEachAndTiesSaySo) {
  auto hit = [](std::uint32_t hash, const char* name, int score) { return RankedHit{hash, name, score, false, false, "folder"}; };
  const std::vector<RankedHit> hits = {hit(2, "z", 4), hit(1, "c", 2), hit(1, "b", 6), hit(2, "y", 4),
                                       hit(1, "b", 6), hit(2, "x", 1), hit(2, "w", 4)};
  const std::vector<RankedHit> kept = OrderHits(hits, 2);
  struct Row {
    std::uint32_t hash;
    const char* name;
    bool tied;
  };
  const Row rows[] = {{1, "b", false}, {1, "c", false}, {2, "w", true}, {2, "y", true}};
  ASSERT_EQ(kept.size(), std::size(rows));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].hash, rows[i].hash) << i;
    EXPECT_EQ(kept[i].name, rows[i].name) << i;
    EXPECT_EQ(kept[i].tied, rows[i].tied) << i;
  }
  EXPECT_EQ(HitLine(kept[2]), "00000002\tw\t4\tfolder,tied\n");
}

// Searches that expect more false hits than true names still rank their hits: the one of the
// nearer search first, so that a further search's hit of the same evidence cannot bury it.
TEST(GuessEvidence, ChancesAboveOneRankTheirHits) {
  RankedHit near{9, "Tex\\icons\\face.svg", 6, true, true, "content=SVG,folder"};
  near.chance = 2;
  RankedHit far = near;
  far.name = "Tex\\16x16\\gold_face.svg";
  far.chance = 300;
  const std::vector<RankedHit> ranked = OrderHits({far, near}, 0);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].name, near.name);
  EXPECT_FALSE(ranked[0].tied);
  std::string line = HitLine(far);
  line.pop_back();
  EXPECT_NE(line.find(",chance=3.0e+02"), std::string::npos) << line;
  const std::optional<RankedHit> back = ParseHitLine(line);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->chance, 300);
  for (const char* bad : {"AB12CD34\tname\t4\tfolder,chance=-1.0e+00", "AB12CD34\tname\t4\tfolder,chance=1.0e+31"})
    EXPECT_FALSE(ParseHitLine(bad).has_value()) << bad;
}

TEST(GuessEvidence, HitLinesReadBackAsTheyWereWritten) {
  RankedHit hit{0xAB12CD34u, "Tex\\a b.dds", -2, false, true,
                "content-mismatch=PNG,folder,neighbours,between,odd-ending"};
  hit.mismatch = true;
  hit.neighbours = true;
  std::string line = HitLine(hit);
  line.pop_back();
  const std::optional<RankedHit> back = ParseHitLine(line + ",tied");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->hash, hit.hash);
  EXPECT_EQ(back->name, hit.name);
  EXPECT_EQ(back->score, -2);
  EXPECT_EQ(back->evidence, hit.evidence);
  EXPECT_TRUE(back->mismatch && back->folder && back->neighbours && back->between && !back->content);
  EXPECT_FALSE(back->ends_alike);
  const std::optional<RankedHit> placed = ParseHitLine("AB12CD34\tx\\a1.bin\t2\tfolder,numbering,outside-neighbours,case=style");
  ASSERT_TRUE(placed.has_value());
  EXPECT_TRUE(placed->numbering && placed->outside && placed->ContentUnknown());
  EXPECT_EQ(placed->letter_case, CaseSource::kStyle);
  for (const char* bad : {"", "AB12CD34\tname\t4", "ab12cd34\tname\t4\tfolder", "AB12CD3\tname\t4\tfolder",
                          "AB12CD34\tname\tfour\tfolder", "AB12CD34\tname\t4\tfolder,guessed",
                          "AB12CD34\t\t4\tfolder", "AB12CD34\tname\t4\tfolder\textra",
                          "AB12CD34\tname\t4\tfolder,case=maybe"})
    EXPECT_FALSE(ParseHitLine(bad).has_value()) << bad;
}

// The hash folds letter case, so a found name is spelled as the list spells its folder, its file
// elsewhere, the words of its folder, the style of its folder's words or the list's words.
TEST(GuessLetterCase, ComesFromTheListsSpellings) {
  const NameList names = NameList::FromBytes(
      "Sounds\\Music\\Orb_Victory.ogg\r\nSounds\\Music\\Walk_Battle.ogg\r\nSounds\\Music\\Rain_Dawn.ogg\r\n"
      "Textures\\FX\\desert_spark\\desert_spark_0001.tga\r\nTextures\\FX\\desert_spark\\desert_spark_0002.tga\r\n"
      "include\\X11\\Xproto.h\r\ninclude\\X11\\xlib.h\r\ninclude\\X11\\Xutil.h\r\n"
      "include\\GL\\gl.h\r\ninclude\\GL\\glu.h\r\ninclude\\GL\\glext.h\r\n"
      "perl\\constant.pm\r\nperl5\\constant.pm\r\nvendor\\foo.pm\r\nsite\\Foo.pm\r\nlib\\perl\\Constant\\Base.pm\r\n"
      "UI\\MENU\\BTN_OK.TGA\r\nUI\\MENU\\BTN_BACK.TGA\r\nUI\\MENU\\LOGO.TGA\r\n"
      "lib\\sys\\wait.ph\r\nlib\\sys\\time.ph\r\nlib\\sys\\syslog.ph\r\nlib\\Sys\\Hostname.pm\r\n"
      "TAP\\Version.pm\r\nCPAN\\Version.pm\r\nDpkg\\Version.pm\r\nbase\\version.pm\r\n"
      "MakeMaker\\Locale.pm\r\nMakeMaker\\Config.pm\r\nMakeMaker\\Tutorial.pod\r\n"
      "Ea\\A.pl\r\nEa\\N.pl\r\nEa\\W.pl\r\nHst\\NA.pl\r\nAge\\NA.pl\r\nInPC\\NA.pl\r\n"
      "low\\a.pl\r\nlow\\b.pl\r\nlow\\c.pl\r\nHst\\ab.pl\r\nAge\\ab.pl\r\n");
  const LetterCase letter_case(names, PathStyle::Posix());
  struct Case {
    const char* found;
    const char* spelled;
    CaseSource source;
  };
  const Case cases[] = {
      // Music's words are all in Title Case; Dawn is spelled so there already.
      {"sounds\\music\\desert_dawn.ogg", "Sounds\\Music\\Desert_Dawn.ogg", CaseSource::kStyle},
      {"Textures\\FX\\DESERT_SPARK\\DESERT_SPARK_0003.TGA", "Textures\\FX\\desert_spark\\desert_spark_0003.tga",
       CaseSource::kFolder},
      {"INCLUDE\\GL\\GLEW.H", "include\\GL\\glew.h", CaseSource::kStyle},
      // X11's names are spelled every way: nothing settles xext.
      {"include\\X11\\xext.h", "include\\X11\\xext.h", CaseSource::kUnsure},
      // constant.pm is spelled so in two folders, whatever Constant is elsewhere; unless the
      // folder's own names are spelled otherwise.
      {"VENDOR\\Constant.pm", "vendor\\constant.pm", CaseSource::kFolder},
      {"site\\constant.pm", "site\\constant.pm", CaseSource::kUnsure},
      {"ui\\menu\\btn_start.tga", "UI\\MENU\\BTN_START.TGA", CaseSource::kStyle},
      {"lib\\perl\\constant\\BASE2.PM", "lib\\perl\\Constant\\Base2.pm", CaseSource::kFolder},
      // No folder to spell it; Orb is seen once only, ogg three times.
      {"Nowhere\\orb.OGG", "Nowhere\\orb.ogg", CaseSource::kUnsure},
      {"12\\34.5", "12\\34.5", CaseSource::kTwin},
      // sys\ and Sys\ are two folders where case tells names apart: the hash cannot say which.
      {"lib\\sys\\syslog.pm", "lib\\sys\\syslog.pm", CaseSource::kUnsure},
      // MakeMaker writes Title Case, but version.pm is spelled both ways elsewhere.
      {"makemaker\\version.pm", "MakeMaker\\Version.pm", CaseSource::kUnsure},
      {"makemaker\\faq.pod", "MakeMaker\\Faq.pod", CaseSource::kStyle},
      // Single capitals do not tell Na from NA; single small letters leave lower case only.
      {"EA\\NA.PL", "Ea\\NA.pl", CaseSource::kUnsure},
      {"LOW\\AB.PL", "low\\ab.pl", CaseSource::kFolder},
  };
  for (const Case& c : cases) {
    const Spelled spelled = letter_case.Spell(c.found);
    EXPECT_EQ(spelled.name, c.spelled) << c.found;
    EXPECT_EQ(spelled.source, c.source) << c.found << ": " << CaseSourceName(spelled.source);
  }
}

// Case variants of one name are one hit; names that differ only where "\" or "." stands have
// one hash too, and are rivals.
TEST(GuessLetterCase, VariantsAreOneHitAndAliasesRivals) {
  const ListProfile profile(
      NameList::FromBytes("perl\\File\\Spec.pm\r\nperl\\strict.pm\r\nperl\\warnings.pm\r\nperl\\vars.pm\r\n"),
      PathStyle::Posix());
  const std::uint32_t hash = mv_gethash(6, "perl\\FileTest.pm");
  ASSERT_EQ(hash, mv_gethash(6, "perl\\File\\Test.pm"));
  const std::map<std::uint32_t, ContentKind> contents = {{hash, {"text", {".txt", ".pm"}, false}}};
  const HitJudge judge(contents, profile);
  std::vector<RankedHit> judged;
  for (const char* name : {"PERL\\FILETEST.PM", "perl\\filetest.pm", "perl\\File\\Test.pm"}) {
    judged.push_back(judge.Judge({hash, name}));
    judged.back().chance = 1e-6;
  }
  const std::vector<RankedHit> ranked = OrderHits(judged, 0);
  ASSERT_EQ(ranked.size(), 2u);
  SCOPED_TRACE(ranked[0].evidence + " / " + ranked[1].evidence);
  EXPECT_EQ(ranked[0].name, "perl\\File\\Test.pm");
  EXPECT_EQ(ranked[1].name, "perl\\filetest.pm");
  EXPECT_TRUE(ranked[0].tied && ranked[1].tied);
  EXPECT_TRUE(AcceptedHits(ranked).empty());
}

}  // namespace
}  // namespace mv
