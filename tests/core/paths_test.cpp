// paths_test.cpp: output folders, path splits and the confinement of targets.
#include <gtest/gtest.h>

#include "core/paths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mv {
namespace {

// The folder is named after the archive's file name without its last extension. Where there is no
// extension, or dropping it would leave nothing or only dots, the whole file name gets "_unpacked"
// instead: "..dat" cut to "." would name the archive's own folder, and "...dat" cut to ".." the
// one above. Dots in the folders before the file name do not count.
TEST(OutputRoot, FromTheArchivesOwnFileName) {
  struct Case {
    const char* archive;
    const char* root;
  } windows[] = {{"D:\\Game\\data.dat", "D:\\Game\\data\\"},
                 {"D:\\Mods\\new.set\\data.dat", "D:\\Mods\\new.set\\data\\"},
                 {"D:\\Games\\Morvane 1.5\\data.dat", "D:\\Games\\Morvane 1.5\\data\\"},
                 {"D:\\Game\\DATA", "D:\\Game\\DATA_unpacked\\"},
                 {"D:\\Game\\.dat", "D:\\Game\\.dat_unpacked\\"},
                 {"D:\\Game\\..dat", "D:\\Game\\..dat_unpacked\\"},
                 {"D:\\Game\\...dat", "D:\\Game\\...dat_unpacked\\"},
                 {"D:\\Game\\...", "D:\\Game\\..._unpacked\\"},
                 {"D:\\Game\\.x.dat", "D:\\Game\\.x\\"},
                 {"D:\\Game\\a.b.dat", "D:\\Game\\a.b\\"},
                 {"D:data.dat", "D:data\\"},
                 {"data.dat", "data\\"}},
    posix[] = {{"/g/data.dat", "/g/data/"}, {"/g/v1.5/DATA", "/g/v1.5/DATA_unpacked/"},
               {"rel/x.DAT", "rel/x/"}, {"/g/a\\b.dat", "/g/a\\b/"}};
  for (const Case& c : windows) EXPECT_EQ(OutputRootFor(c.archive, PathStyle::Windows()), c.root) << c.archive;
  for (const Case& c : posix) EXPECT_EQ(OutputRootFor(c.archive, PathStyle::Posix()), c.root) << c.archive;
}

TEST(SplitPath, AtTheLastSeparatorOrColon) {
  PathStyle w = PathStyle::Windows();
  EXPECT_EQ(SplitPath("a\\b\\c.ext", w).folder, "a\\b\\");
  EXPECT_EQ(SplitPath("a\\b\\c.ext", w).file, "c.ext");
  EXPECT_EQ(SplitPath("C:x", w).folder, "C:");
  EXPECT_EQ(SplitPath("plain", w).folder, "");
  EXPECT_EQ(SplitPath("dir\\", w).file, "");
  EXPECT_EQ(SplitPath("/a/b", PathStyle::Posix()).file, "b");
  EXPECT_EQ(SplitPath("a\\b", PathStyle::Posix()).file, "a\\b");
}

TEST(SplitPath, SecondByteOfADoubleByteCharacterIsNoSeparator) {
  PathStyle w = PathStyle::Windows();
  w.lead_byte[0x83] = true;  // Shift-JIS: 0x83 0x5C is one character whose second byte is "\"
  const std::string name = "dir\\\x83\\.bin";
  EXPECT_EQ(SplitPath(name, w).folder, "dir\\");
  EXPECT_EQ(SplitPath(name, w).file, "\x83\\.bin");
  EXPECT_EQ(ConfinedTarget("R\\", name, w).path, "R\\dir\\\x83\\.bin");
  EXPECT_EQ(SplitPath(name, PathStyle::Windows()).file, ".bin") << "without the code page it is a separator";
  // Lead bytes in a row pair up from the first: the byte after an even run stands alone.
  EXPECT_EQ(SplitPath("\x83\x83\\x", w).folder, "\x83\x83\\");
  // Of three lead bytes the first two form one character and the third takes the backslash as its
  // second byte, so no separator is left. The next line shows that the pairing starts anew after a
  // real separator.
  EXPECT_EQ(SplitPath("\x83\x83\x83\\x", w).folder, "");
  EXPECT_EQ(SplitPath("a\\\x83\x83\x83\\x", w).folder, "a\\");
}

// SplitPath and EndsWithSeparator look from the end; they agree with the walk from the start
// on every string of separators, lead bytes and letters.
TEST(SplitPath, FromTheEndAgreesWithTheWalkFromTheStart) {
  PathStyle sjis = PathStyle::Windows();
  sjis.lead_byte[0x83] = true;
  sjis.lead_byte[static_cast<unsigned char>(':')] = true;  // a lead byte that separates stands alone
  PathStyle posix = PathStyle::Posix();
  posix.lead_byte[0x83] = true;
  const char bytes[] = {'a', '/', '\\', ':', '\x83'};
  // The fixed seed gives the same texts on every run. The unsigned arithmetic wraps at 32 bits by
  // definition, and values are taken from bit 16 upwards because the low bits of such a generator
  // repeat after short periods. Lengths run from 0 to 8.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    seed = seed * 1103515245 + 12345;
    for (std::uint32_t n = (seed >> 16) % 9, k = 0; k < n; ++k) {
      seed = seed * 1103515245 + 12345;
      text += bytes[(seed >> 16) % sizeof bytes];
    }
    for (const PathStyle* style : {&sjis, &posix}) {
      // The last component starts where the file part does, so its start is also the folder's
      // length: "a/b" has components at 0 and 2, and "a/" is 2 bytes long.
      std::size_t cut = 0;
      ComponentIterator drive(text, *style, Separators::kFolderOrDrive);
      while (std::optional<Component> c = drive.Next()) cut = c->start;
      EXPECT_EQ(SplitPath(text, *style).folder.size(), cut) << text;
      Component last;
      ComponentIterator folder(text, *style, Separators::kFolder);
      while (std::optional<Component> c = folder.Next()) last = *c;
      // A separator at the end shows as an empty last component. Its start has to be tested as
      // well, since an empty text also yields one empty component, at 0, but ends in no separator.
      EXPECT_EQ(EndsWithSeparator(text, *style), last.start > 0 && last.text.empty()) << text;
    }
  }
}

// Names are cut at both slashes even in the Posix style and joined with the style's own separator.
// A ".." is dropped, not resolved, so it takes back no level: "a\..\..\b" becomes "R/a/b". A colon
// marks a drive just in the first component: "x:y\z" loses "x:", while "a\b:c" keeps "b:c".
TEST(ConfinedTarget, StaysInsideTheOutputFolder) {
  struct Case {
    const char* name;
    const char* folder;
    const char* path;
  } cases[] = {
      {"a\\b\\c.ext", "R/a/b/", "R/a/b/c.ext"},
      {"plain", "R/", "R/plain"},
      {"a/b", "R/a/", "R/a/b"},
      {"..\\..\\etc\\passwd", "R/etc/", "R/etc/passwd"},
      {"a\\..\\..\\b", "R/a/", "R/a/b"},
      {".\\a\\.\\b", "R/a/", "R/a/b"},
      {"\\abs\\x", "R/abs/", "R/abs/x"},
      {"/abs/x", "R/abs/", "R/abs/x"},
      {"C:\\Windows\\x.dll", "R/Windows/", "R/Windows/x.dll"},
      {"C:x", "R/", "R/x"},
      {"a\\\\b", "R/a/", "R/a/b"},
      {"dir\\", "R/dir/", "R/dir/"},
      {"", "R/", "R/"},
      {"a\\..", "R/a/", "R/a/"},
      {"..", "R/", "R/"},
      {"__Unknown\\0000ABCD", "R/__Unknown/", "R/__Unknown/0000ABCD"},
      {"x:y\\z", "R/y/", "R/y/z"},
      {"a\\b:c", "R/a/", "R/a/b:c"},
  };
  // One target used again for every Name, longer ones before shorter, gives what a new one does.
  Target reused = ConfinedTarget("R", "a\\very\\long\\folder\\path\\of\\an\\earlier\\entry.txt", PathStyle::Posix());
  for (const Case& c : cases) {
    Target t = ConfinedTarget("R", c.name, PathStyle::Posix());
    EXPECT_EQ(t.folder, c.folder) << c.name;
    EXPECT_EQ(t.path, c.path) << c.name;
    // This overload writes into a target that still holds the strings of the row before, so a part
    // that was not reset or cut to length would show up here as a leftover tail.
    ConfinedTarget("R", c.name, PathStyle::Posix(), reused);
    EXPECT_EQ(reused.folder, c.folder) << c.name;
    EXPECT_EQ(reused.path, c.path) << c.name;
  }
  Target w = ConfinedTarget("D:\\Game\\data\\", "..\\x/y", PathStyle::Windows());
  EXPECT_EQ(w.path, "D:\\Game\\data\\x\\y");
}

// Windows stores a name without the dots and blanks at its end: the target is made as it will
// stand, for folders and files alike, and a component of nothing else names no level.
TEST(ConfinedTarget, WindowsReadsDotsAndBlanksAtAComponentsEndAsNothing) {
  struct Case {
    const char* name;
    const char* windows;
    const char* posix;
  } cases[] = {
      {".. \\x", "R\\x", "R/.. /x"},
      {"...\\x", "R\\x", "R/.../x"},
      {"a\\. .\\x", "R\\a\\x", "R/a/. ./x"},
      {"a\\.. ", "R\\a\\", "R/a/.. "},
      {"a.\\b", "R\\a\\b", "R/a./b"},
      {"dir \\x.txt", "R\\dir\\x.txt", "R/dir /x.txt"},
      {"d. .\\x.txt. ", "R\\d\\x.txt", "R/d. ./x.txt. "},
  };
  // The Windows style trims a component before judging it: ".. " and "..." leave nothing and name
  // no level, so "a\.. " gives just "R\a\". The Posix style compares with "." and ".." exactly,
  // which makes ".. " an ordinary name there.
  for (const Case& c : cases) {
    EXPECT_EQ(ConfinedTarget("R", c.name, PathStyle::Windows()).path, c.windows) << c.name;
    EXPECT_EQ(ConfinedTarget("R", c.name, PathStyle::Posix()).path, c.posix) << c.name;
  }
}

TEST(ComponentIterator, CutsAtTheSeparatorsAskedForAndKeepsDoubleByteCharactersWhole) {
  PathStyle sjis = PathStyle::Windows();
  sjis.lead_byte[0x83] = true;
  struct Case {
    const char* text;
    // Some rows bind this reference straight to the result of PathStyle::Windows() or Posix(). If
    // that is a temporary, brace initialisation of an aggregate keeps it alive as long as the
    // array; giving Case a constructor would leave the reference dangling.
    const PathStyle& style;
    // kName cuts at both slashes even in the Posix style, kFolder at the style's own folder
    // separators, and kFolderOrDrive also at a colon if the style is Windows: "C:a\b:s" then gives
    // "C:", "a\", "b:" and "s".
    Separators separators;
    std::vector<std::string> components;  // each with the byte that ended it, "|" for none
  } cases[] = {
      {"", PathStyle::Windows(), Separators::kName, {"|"}},
      {"a\\b/c\\", PathStyle::Posix(), Separators::kName, {"a\\", "b/", "c\\", "|"}},
      {"a\\\\b", PathStyle::Posix(), Separators::kName, {"a\\", "\\", "b|"}},
      {"a\\b/c", PathStyle::Posix(), Separators::kFolder, {"a\\b/", "c|"}},
      {"C:a\\b/c", PathStyle::Windows(), Separators::kFolder, {"C:a\\", "b/", "c|"}},
      {"C:a\\b:s", PathStyle::Windows(), Separators::kFolderOrDrive, {"C:", "a\\", "b:", "s|"}},
      {"C:a/b", PathStyle::Posix(), Separators::kFolderOrDrive, {"C:a/", "b|"}},
      {"d\\\x83\\x\\y", sjis, Separators::kName, {"d\\", "\x83\\x\\", "y|"}},
      {"d\\\x83", sjis, Separators::kName, {"d\\", "\x83|"}},
      {"\x83:\x83/", sjis, Separators::kFolderOrDrive, {"\x83:\x83/|"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    std::size_t expected_start = 0;
    ComponentIterator components(c.text, c.style, c.separators);
    // Each start must lie one byte past the separator before it, so the loop also checks that no
    // byte is skipped or given twice. A separator of 0 marks the last component; a text that ends
    // in a separator still yields an empty one after it.
    while (std::optional<Component> component = components.Next()) {
      EXPECT_EQ(component->start, expected_start) << c.text;
      expected_start = component->start + component->text.size() + 1;
      got.push_back(std::string(component->text) + (component->separator ? component->separator : '|'));
    }
    EXPECT_EQ(got, c.components) << c.text;
  }
}

TEST(TrailingSeparator, IsAddedUnlessTheLastCharacterIsOne) {
  PathStyle sjis = PathStyle::Windows();
  sjis.lead_byte[0x83] = true;  // 0x83 0x5C is one character that ends in the byte of "\\"
  struct Case {
    const char* folder;
    const PathStyle& style;
    // An empty folder stays empty, since a separator alone would turn the current folder into a
    // root. "out\" gets a "/" in the Posix style because the backslash is part of the name there.
    const char* with;
  } cases[] = {
      {"", PathStyle::Windows(), ""},           {"out", PathStyle::Windows(), "out\\"},
      {"out\\", PathStyle::Windows(), "out\\"}, {"out/", PathStyle::Windows(), "out/"},
      {"out\\", PathStyle::Posix(), "out\\/"},  {"out/", PathStyle::Posix(), "out/"},
      {"\x83\\", sjis, "\x83\\\\"},           {"\x83\\\\", sjis, "\x83\\\\"},
      {"\x83\\", PathStyle::Windows(), "\x83\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithTrailingSeparator(c.folder, c.style), c.with) << c.folder;
  // A target below a folder whose name ends in such a character lies inside it.
  EXPECT_EQ(ConfinedTarget("R\\\x83\\", "f", sjis).path, "R\\\x83\\\\f");
}

TEST(SameFileKeys, WritersFoldEveryByteRepackFollowsTheFileSystem) {
  PathStyle sjis = PathStyle::Windows();
  sjis.lead_byte[0x83] = true;
  struct Case {
    const char* a;
    const char* b;
    bool wait;           // the writers order the two
    bool same_windows;   // repack takes them for one file on Windows (Shift-JIS)
    bool same_posix;
  } cases[] = {
      {"R/a/B.txt", "R/a/b.txt", true, true, false},
      {"R\\a", "R/a", false, true, false},
      {"R/x", "R/y", false, false, false},
      {"R/\x83\x61", "R/\x83\x41", true, false, false},  // second bytes, no letters there
      {"R/\xE9", "R/\xC9", false, false, false},
      {"R/Folder/Sub/FILE.TXT", "R/fOLDER/sub/file.txt", true, true, false},  // past eight bytes
      {"R/folder/sub/file.txt", "R/folder/sub/file.txu", false, false, false},
      {"R/folder/sub/file.txt", "R/folder/sub/file.tx", false, false, false},
  };
  for (const Case& c : cases) {
    // WriteWaitKey takes no style, so it folds ASCII letters in second bytes too: 0x83 0x61 and
    // 0x83 0x41 share a key here, while SameFileKey with the Shift-JIS lead bytes tells them
    // apart. It also keeps "\" and "/" distinct.
    EXPECT_EQ(WriteWaitKey(c.a) == WriteWaitKey(c.b), c.wait) << c.a << " " << c.b;
    EXPECT_EQ(SameFileKey(c.a, sjis) == SameFileKey(c.b, sjis), c.same_windows) << c.a << " " << c.b;
    EXPECT_EQ(SameFileKey(c.a, PathStyle::Posix()) == SameFileKey(c.b, PathStyle::Posix()), c.same_posix)
        << c.a << " " << c.b;
  }
}

TEST(ReservedDeviceNames, AnyCaseWithOrWithoutExtension) {
  // COM and LPT need exactly one digit after them, and the Latin-1 superscripts one, two and three
  // (0xB9, 0xB2, 0xB3) count as digits; 0xB4 does not. An extension or a blank at the end does not
  // free the name.
  for (const char* name : {"CON", "con", "Nul.txt", "aux", "PRN.dat", "COM1", "lpt9.x", "com0", "NUL ", "CONIN$",
                           "conout$.txt", "COM\xB9", "lpt\xB2", "LPT\xB3.a"})
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  for (const char* name : {"CONSOLE", "COM10", "LPT", "nul_", "xCON", "COMa", "", "data", "CONIN", "COM\xB4"})
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
}

TEST(WithinLengthLimits, APathAndEachComponentCountAsTheSystemCounts) {
  PathStyle small = PathStyle::Posix();
  small.longest_path = 10;
  small.longest_component = 4;
  PathStyle double_byte = PathStyle::Windows();
  double_byte.lead_byte[0x82] = true;
  double_byte.longest_path = 10;
  double_byte.longest_component = 4;
  struct Case {
    const char* what;
    std::string path;
    const PathStyle& style;
    bool fits;
  };
  const Case cases[] = {
      {"path and components at the limits", "abcd/efgh/", small, true},
      {"one byte past the path's limit", "abcd/efgh/i", small, false},
      {"a component one byte past its limit", "abcde", small, false},
      {"a double-byte character counts once", "\x82\xa0\x82\xa0\x82\xa0\x82\xa0", double_byte, true},
      {"five double-byte characters are one too many", "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0", double_byte,
       false},
      {"a second byte that looks like \\ separates nothing: one component of five", "ab\x82\\cd", double_byte,
       false},
  };
  // In the last row, 0x5C read as a separator would give components of three and two characters,
  // which fit. Kept with its lead byte, it makes one component of a, b, the pair, c and d: five
  // against a limit of four.
  for (const Case& c : cases) EXPECT_EQ(WithinLengthLimits(c.path, c.style), c.fits) << c.what;
}

}  // namespace
}  // namespace mv
