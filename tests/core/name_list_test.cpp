// name_list_test.cpp: the line rules of the name list, the hash index and name lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/hash_index.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "core/name_list.h"

namespace mv {
namespace {

// The lines are copied into strings of their own, because the list ends with this function.
std::vector<std::string> Lines(const std::string& text) {
  NameList list = NameList::FromBytes(text);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < list.size(); ++k) lines.emplace_back(list[k]);
  return lines;
}

struct LineCase {
  const char* what;
  // A std::string and not a C string, because some cases hold zero bytes.
  std::string text;
  std::vector<std::string> lines;
};

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, CutsTextIntoLines) { EXPECT_EQ(Lines(GetParam().text), GetParam().lines) << GetParam().what; }

// A break ends a line and does not open one: "a\r\nb\r\n" is two lines, and only a further break
// makes an empty third. CR LF counts once and a lone CR or LF once, so "\r\r\n" is two breaks. The
// zero byte cuts the text first: "a\r\0\nb" leaves "a\r", one line. Texts with a zero byte need
// their length spelled out, and the byte-order mark is a literal apart from "abc", since a, b and
// c would otherwise be read as more digits of the \xBF escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRules,
    ::testing::Values(
        LineCase{"empty text", "", {}}, LineCase{"a single CR LF", "\r\n", {""}},
        LineCase{"a single LF", "\n", {""}}, LineCase{"a single CR", "\r", {""}},
        LineCase{"one line without break", "abc", {"abc"}}, LineCase{"one line with break", "abc\r\n", {"abc"}},
        LineCase{"final break adds no line", "a\r\nb\r\n", {"a", "b"}},
        LineCase{"last line without break", "a\r\nb", {"a", "b"}},
        LineCase{"empty last line", "a\r\nb\r\n\r\n", {"a", "b", ""}},
        LineCase{"mixed breaks", "a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        LineCase{"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
        LineCase{"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        LineCase{"text ends at a zero byte", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        LineCase{"zero byte first", std::string("\0abc", 4), {}},
        LineCase{"blanks and tabs kept", " a \t\r\n\tb ", {" a \t", "\tb "}},
        LineCase{"byte-order mark kept", "\xEF\xBB\xBF" "abc\r\nx", {"\xEF\xBB\xBF" "abc", "x"}},
        LineCase{"high bytes kept", "\x80\xFF\\dir\\f.bin", {"\x80\xFF\\dir\\f.bin"}},
        LineCase{"final lone CR adds no line", "a\r", {"a"}}, LineCase{"two final CRs", "a\r\r", {"a", ""}},
        LineCase{"two LFs", "\n\n", {"", ""}}, LineCase{"CR LF then CR", "\r\n\r", {"", ""}},
        LineCase{"LF CR at the very end", "d\n\r", {"d", ""}},
        LineCase{"CR far from the next LF", "a\rb\rc\n", {"a", "b", "c"}},
        LineCase{"LF far from the next CR", "a\nb\nc\r\nd", {"a", "b", "c", "d"}},
        LineCase{"a zero byte splits CR from LF", std::string("a\r\0\nb", 5), {"a"}}));

// The same lines written with each kind of break, with and without a break after the last:
// a list is the same whichever system wrote it.
TEST(LineRules, EveryKindOfBreakGivesTheSameLines) {
  std::vector<std::string> lines = {"", "Textures\\Sky\\day.dds", " lead", "trail\t", "", "", "x"};
  for (int i = 0; i < 20000; ++i) lines.push_back(i % 7 == 0 ? "" : "Zone" + std::to_string(i) + "\\prop.mesh");
  // The last line must not be empty. Once its break is removed below, an empty line would leave no
  // trace in the text, and the result would be one line short.
  lines.push_back("last");
  for (const char* brk : {"\n", "\r", "\r\n"}) {
    std::string text;
    for (const std::string& line : lines) text += line + brk;
    EXPECT_EQ(Lines(text), lines) << "breaks " << ::testing::PrintToString(std::string(brk));
    text.resize(text.size() - std::string(brk).size());
    EXPECT_EQ(Lines(text), lines) << "no final break, breaks " << ::testing::PrintToString(std::string(brk));
  }
}

// The result tells the reader whether to go on: true after a chunk without a zero byte, even an
// empty one, and false once a zero byte is met. The bytes before the zero are still kept, here the
// "c", and those after it are not.
TEST(LineRules, ReadingStopsAtTheFirstZeroByte) {
  std::string text;
  EXPECT_TRUE(AppendTextChunk(text, "ab\r\n"));
  EXPECT_TRUE(AppendTextChunk(text, ""));
  EXPECT_FALSE(AppendTextChunk(text, std::string("c\0d", 3)));
  EXPECT_EQ(text, "ab\r\nc");
  std::string zeros;
  EXPECT_FALSE(AppendTextChunk(zeros, std::string(65536, '\0')));
  EXPECT_EQ(zeros, "");
}

// The index is built from the list already stored beside it. What it finds are line numbers, which
// mean something only together with that same list.
NameBase Base(const std::string& text) {
  NameBase base;
  base.names = NameList::FromBytes(text);
  base.index = HashIndex::Build(base.names);
  return base;
}

// "x(ps2)" and "x" have the same hash, because a closing "(ps2)" is left out of it, so the second
// line hides the third. All four lines are counted all the same. A hash no line has gives a
// made-up name that spells the hash. The two texts differ only in the final break, which must
// change nothing.
TEST(HashIndex, WorkedExampleIndexesEveryLine) {
  for (const char* text : {"abc\r\nx(ps2)\r\nx\r\nend", "abc\r\nx(ps2)\r\nx\r\nend\r\n"}) {
    NameBase base = Base(text);
    EXPECT_EQ(BaseRecordsText(base.index.size()), "Base Records: 4");
    EXPECT_EQ(base.Lookup(0x6A324205), "x(ps2)") << "the earliest of equal hashes wins";
    EXPECT_EQ(base.Lookup(0xDD92DD8E), "abc");
    EXPECT_EQ(base.Lookup(0x0B48E373), "end") << "the last line resolves too";
    EXPECT_EQ(base.Lookup(0x12345678), "__Unknown\\12345678");
  }
}

TEST(HashIndex, CountsAndResolvesEveryLine) {
  struct Case {
    std::string text;
    std::size_t count;
  } cases[] = {{"", 0}, {"\r\n", 1}, {"only", 1}, {"only\r\n", 1}, {"a\r\nb\r\n", 2}, {"a\r\nb\r\n\r\n", 3}};
  for (const Case& c : cases) {
    NameBase base = Base(c.text);
    EXPECT_EQ(base.index.size(), c.count) << c.text;
    // This holds only while no case has two lines of equal hash but different spelling: "x(ps2)"
    // followed by "x" would give "x(ps2)" for both.
    for (std::size_t k = 0; k < base.names.size(); ++k)
      EXPECT_EQ(base.Lookup(mv_gethash(6, base.names.c_str(k))), base.names[k]) << c.text << " line " << k;
  }
}

// An empty line is a real entry: its lookup gives "", where a miss would give
// "__Unknown\\71E315B1". "(gc)" has the same hash, since nothing remains once its closing "(gc)"
// is left out, so whichever of the two comes first is found.
TEST(HashIndex, EmptyLineHasTheEmptyNamesHash) {
  NameBase base = Base("a\r\n\r\nb");
  EXPECT_EQ(base.Lookup(0x71E315B1), "");
  NameBase earlier = Base("(gc)\r\n\r\n");
  EXPECT_EQ(earlier.Lookup(0x71E315B1), "(gc)") << "an earlier line with that hash wins";
}

// The hash ignores letter case, so both spellings of A.bin share one, and the lookup gives the
// first as it was typed. A leading blank does count: " abc" and "abc" are separate entries.
TEST(HashIndex, LinesKeepTheirOwnSpelling) {
  NameBase base = Base("Data\\A.bin\r\nDATA\\a.bin\r\n abc\r\nabc");
  EXPECT_EQ(base.Lookup(0xFDEE6B71), "Data\\A.bin");
  EXPECT_EQ(base.Lookup(0x59035B72), " abc");
  EXPECT_EQ(base.Lookup(0xDD92DD8E), "abc");
}

// The three bytes of the mark stay in the first line and enter its hash, so the hash of plain
// "abc" finds nothing.
TEST(HashIndex, ByteOrderMarkChangesTheFirstLinesHash) {
  NameBase base = Base("\xEF\xBB\xBF" "abc\r\n");
  EXPECT_EQ(base.Lookup(0xDD92DD8E), "__Unknown\\DD92DD8E");
  EXPECT_EQ(base.Lookup(mv_gethash(6, "\xEF\xBB\xBF" "abc")), "\xEF\xBB\xBF" "abc");
}

TEST(HashIndex, EarliestLineWinsAmongManyEqualHashes) {
  // Repeats far apart, so that the sorted order, not the input order, has to keep them apart.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "name" + std::to_string(i) + "\r\n";
  text += "X(PS2)\r\nx\r\nx(gc)\r\n";
  NameBase base = Base(text);
  EXPECT_EQ(base.Lookup(0x6A324205), "X(PS2)");
}

// Every line's hash finds the earliest line of that hash, over lines whose hashes differ in
// every digit the index is sorted by, many of them repeated far apart.
TEST(HashIndex, EveryHashFindsItsEarliestLine) {
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    const int j = i % 12000;  // lines from 12,000 on repeat earlier ones
    text += "dir" + std::to_string(j % 97) + "\\file" + std::to_string(j) + "\r\n";
  }
  NameBase base = Base(text);
  std::map<std::uint32_t, std::size_t> earliest;
  // emplace leaves an existing entry alone, so going through the lines in order keeps the first
  // line of each hash. Assigning instead would keep the last.
  for (std::size_t k = 0; k < base.names.size(); ++k) earliest.emplace(mv_gethash(6, base.names.c_str(k)), k);
  for (const auto& [hash, line] : earliest) ASSERT_EQ(base.index.Find(hash), line) << std::hex << hash;
  // The size counts lines, not different hashes: 30,000 here, though only 12,000 names differ.
  EXPECT_EQ(base.index.size(), base.names.size());
}

// A search from where the one before ended finds what a search of the whole index finds, in
// any order of hashes: rising (a table in hash order), falling, repeated, and absent ones.
TEST(HashIndex, SearchFromThePreviousOneFindsTheSameLine) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line" + std::to_string(i % 2500) + "\r\n";  // 500 repeated
  NameBase base = Base(text);
  std::vector<std::uint32_t> hashes;
  for (std::size_t k = 0; k < base.names.size(); ++k) hashes.push_back(mv_gethash(6, base.names.c_str(k)));
  std::vector<std::uint32_t> absent;
  for (std::uint32_t h : hashes) {
    // The neighbours of a listed hash fall just beside its entry, where a search that stops one
    // place off would show. The sums are unsigned, so at 0 or 0xFFFFFFFF they wrap round to the
    // other end. A neighbour that happens to be listed is left out.
    for (std::uint32_t near : {h - 1, h + 1})
      if (!base.index.Find(near)) absent.push_back(near);
  }
  std::vector<std::uint32_t> rising = hashes;
  // The 500 repeated names put equal hashes side by side, so a search that starts at the entry
  // just found must find it again and not move past it.
  std::sort(rising.begin(), rising.end());
  std::vector<std::uint32_t> falling(rising.rbegin(), rising.rend());
  std::vector<std::uint32_t> mixed = hashes;
  mixed.insert(mixed.end(), absent.begin(), absent.end());
  std::vector<std::uint32_t> rising_with_absent = mixed;
  std::sort(rising_with_absent.begin(), rising_with_absent.end());
  // Jumps from one end of the index to the other and back, with 0 and 0xFFFFFFFF as the lowest and
  // highest hashes there are, so the kept position is tried at both of its limits.
  std::vector<std::uint32_t> ends = {0, 0xFFFFFFFF, rising.front(), 0, rising.back(), 0xFFFFFFFF, rising.back()};
  const std::pair<const char*, const std::vector<std::uint32_t>*> orders[] = {
      {"rising", &rising}, {"falling", &falling}, {"in list order, then absent ones", &mixed},
      {"rising with absent ones", &rising_with_absent}, {"the ends and past them", &ends}};
  for (const auto& [what, order] : orders) {
    SCOPED_TRACE(what);
    // Carried from one search to the next and reset only for a new order. The plain Find beside it
    // keeps no position and serves as the measure.
    std::size_t at = 0;
    for (std::uint32_t h : *order) ASSERT_EQ(base.index.Find(h, at), base.index.Find(h)) << std::hex << h;
  }
}

TEST(HashIndex, BuildTicksDuringLongBuilds) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "n" + std::to_string(i) + "\n";
  NameList names = NameList::FromBytes(text);
  int ticks = 0;
  HashIndex index = HashIndex::Build(names, [&] { ++ticks; });
  EXPECT_EQ(index.size(), 20000u);
  EXPECT_GE(ticks, 1);
  // At most 20 ticks for the 20,000 lines.
  EXPECT_LE(ticks, 20000 / 1000) << "a tick every few thousand lines, not every line";
}

// The program's folder is given with its closing separator, and the style supplies the one after
// Projects. Because the style is an argument, both forms can be checked on either system.
TEST(DefaultNameList, StandsInProjectsBesideTheProgram) {
  EXPECT_EQ(DefaultNameListPath("C:\\Game\\", PathStyle::Windows()), "C:\\Game\\Projects\\FileNames.list");
  EXPECT_EQ(DefaultNameListPath("/opt/mv/", PathStyle::Posix()), "/opt/mv/Projects/FileNames.list");
}

TEST(UnknownName, UpperCaseEightDigits) {
  EXPECT_EQ(UnknownName(0), "__Unknown\\00000000");
  EXPECT_EQ(UnknownName(0xFFFFFFFF), "__Unknown\\FFFFFFFF");
  EXPECT_EQ(UnknownName(0x0000ABCD), "__Unknown\\0000ABCD");
}

// The prefix must match exactly, in case and separator, and stand at the very start. Exactly eight
// hexadecimal digits must follow, in either case. "0x00ABCD" is eight characters long too, so the
// length alone would not do: its "x" is no digit.
TEST(UnknownName, GivesBackTheHashItSpells) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> hash;
  } cases[] = {{"__Unknown\\0000ABCD", 0x0000ABCD}, {"__Unknown\\deadbeef", 0xDEADBEEF},
               {"__Unknown\\FFFFFFFF", 0xFFFFFFFF}, {"__Unknown\\0000ABC", std::nullopt},
               {"__Unknown\\0000ABCDE", std::nullopt}, {"__Unknown\\0x00ABCD", std::nullopt},
               {"__Unknown/0000ABCD", std::nullopt},  {"__unknown\\0000ABCD", std::nullopt},
               {"x\\__Unknown\\0000ABCD", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(UnknownNameHash(c.name), c.hash) << c.name;
  // Values with leading zeros and with the top bit set: 0x1C has to come back from "0000001C".
  for (std::uint32_t hash : {0u, 0x1Cu, 0x80000000u}) EXPECT_EQ(UnknownNameHash(UnknownName(hash)), hash);
}

// A hash is read as hexadecimal with or without "0x", so "1c" is 28. Short texts are accepted, but
// nine digits are refused because they could exceed 32 bits, and so is a prefix with nothing after
// it.
TEST(HashText, FormatsAndParses) {
  EXPECT_EQ(HashText(0x1C), "0000001C");
  EXPECT_EQ(HashText(0xDEADBEEF), "DEADBEEF");
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {{"DD92DD8E", 0xDD92DD8E}, {"0xdd92dd8e", 0xDD92DD8E}, {"1c", 0x1C}, {"0X0", 0},
               {"", std::nullopt},       {"0x", std::nullopt},      {"123456789", std::nullopt},
               {"12g4", std::nullopt},   {"-1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseHashText(c.text), c.value) << c.text;
}

// Unlike hashes, numbers are hexadecimal only after "0x": "12a" is refused here. A leading zero
// changes nothing, so "010" is 10 and not 8, and "09" is valid. One past 0xFFFFFFFF is refused in
// either base instead of wrapping to 0, and signs and blanks are not skipped.
TEST(HashText, NumbersAreDecimalOrHexadecimalNeverOctal) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {{"0", 0},           {"6", 6},
               {"010", 10},        {"09", 9},
               {"0x10", 16},       {"0XfF", 255},
               {"4294967295", 0xFFFFFFFF}, {"0xFFFFFFFF", 0xFFFFFFFF},
               {"4294967296", std::nullopt}, {"0x100000000", std::nullopt},
               {"", std::nullopt}, {"0x", std::nullopt},
               {"-1", std::nullopt}, {"0x-1", std::nullopt},
               {"+1", std::nullopt}, {" 1", std::nullopt},
               {"1 ", std::nullopt}, {"1e3", std::nullopt},
               {"0b1", std::nullopt}, {"12a", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

// The limit applies after the unit is multiplied in. 17179869183 is 2^34 - 1, and with G it gives
// 2^64 - 2^30, which still fits; one more gives 2^64, which would wrap to 0 and is refused. A unit
// is a single letter K, M or G in either case and needs a whole number before it.
TEST(HashText, SizesAreBytesOrUnitsOf1024) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {{"0", 0},
               {"0K", 0},
               {"4096", 4096},
               {"512K", 512 * 1024},
               {"512k", 512 * 1024},
               {"64M", 64ull << 20},
               {"1G", 1ull << 30},
               {"3g", 3ull << 30},
               {"18446744073709551615", ~0ull},
               {"17179869183G", 17179869183ull << 30},
               {"17179869184G", std::nullopt},  // 2^64 bytes
               {"18446744073709551616", std::nullopt},
               {"", std::nullopt},
               {"K", std::nullopt},
               {"1T", std::nullopt},
               {"1KB", std::nullopt},
               {"-1", std::nullopt},
               {"+1", std::nullopt},
               {"1.5G", std::nullopt},
               {" 1G", std::nullopt},
               {"0x10", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseSize(c.text), c.value) << c.text;
}

// The last character decides. A letter, a digit, "?", ":" or "]" gets a period after it; "!", ".",
// ")", a quotation mark or a comma does not. An empty message has no last character and stays
// empty.
TEST(Messages, ErrorBoxPeriodRule) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {{"Invalid DAT archive!", "Invalid DAT archive!"}, {"done.", "done."}, {"(x)", "(x)"},
               {"say \"a\"", "say \"a\""},                       {"abc", "abc."},   {"9", "9."},
               {"why?", "why?."},                                {"a:", "a:."},     {"[r4]", "[r4]."},
               {"", ""},                                         {"a,", "a,"}};
  for (const Case& c : cases) EXPECT_EQ(WithClosingPeriod(c.message), c.shown) << c.message;
}

// Periods, blanks, tabs and line breaks are cut from the end in whatever mix they come: ". . \t"
// goes piece by piece until the "d" of "denied". The start is left alone, so the leading blank
// stays, and a text of nothing but such characters becomes empty.
TEST(Messages, SystemTextTrimmedAtItsEnd) {
  EXPECT_EQ(TrimSystemText("The system cannot find the file specified.\r\n"),
            "The system cannot find the file specified");
  EXPECT_EQ(TrimSystemText(" Access is denied. . \t"), " Access is denied");
  EXPECT_EQ(TrimSystemText("No such file or directory"), "No such file or directory");
  EXPECT_EQ(TrimSystemText("...\r\n"), "");
}

}  // namespace
}  // namespace mv
