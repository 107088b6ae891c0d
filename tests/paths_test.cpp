// paths_test.cpp: output folders, path splits and the confinement of targets.
#include <gtest/gtest.h>

#include "paths.h"

namespace mv {
namespace {

// Checks how archive and entry names turn into output paths, using given strings and expected
// results. PathStyle decides which characters separate folders and which separator is written, so
// most helpers are tried in both styles. OutputRootFor gives the folder to unpack into, SplitPath
// cuts a path in two, ConfinedTarget joins an entry's name to a root without leaving it, and
// IsReservedDeviceName picks out names that Windows keeps for devices.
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
  // The root is the archive's name without its extension. Where there is none, or where nothing
  // but dots would remain, _unpacked is added to the full name: DATA would otherwise clash with
  // the archive itself, and "...dat" would leave "..", the parent folder. Dots in the folders
  // before the name do not count.
  for (const Case& c : windows) EXPECT_EQ(OutputRootFor(c.archive, PathStyle::Windows()), c.root) << c.archive;
  // A backslash is an ordinary character here, so "a\b.dat" is one file name.
  for (const Case& c : posix) EXPECT_EQ(OutputRootFor(c.archive, PathStyle::Posix()), c.root) << c.archive;
}

TEST(SplitPath, AtTheLastSeparatorOrColon) {
  PathStyle w = PathStyle::Windows();
  // The folder keeps its closing separator or colon, so folder and file put together give the path
  // back.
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
  // A byte marked here takes the next byte with it, so the backslash after 0x83 is passed over and
  // the split falls after "dir".
  w.lead_byte[0x83] = true;  // Shift-JIS: 0x83 0x5C is one character whose second byte is "\"
  const std::string name = "dir\\\x83\\.bin";
  EXPECT_EQ(SplitPath(name, w).folder, "dir\\");
  EXPECT_EQ(SplitPath(name, w).file, "\x83\\.bin");
  EXPECT_EQ(ConfinedTarget("R\\", name, w).path, "R\\dir\\\x83\\.bin");
  EXPECT_EQ(SplitPath(name, PathStyle::Windows()).file, ".bin") << "without the code page it is a separator";
}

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
  // Parts that are empty, "." or ".." are dropped and do not climb: "a\..\..\b" becomes R/a/b, not
  // R/b. A prefix up to a colon goes from the first part alone, so "x:y\z" loses "x:" while
  // "a\b:c" keeps its colon. Both kinds of slash separate, even in the Posix style.
  for (const Case& c : cases) {
    Target t = ConfinedTarget("R", c.name, PathStyle::Posix());
    EXPECT_EQ(t.folder, c.folder) << c.name;
    EXPECT_EQ(t.path, c.path) << c.name;
  }
  // A root that already ends in a separator gets no second one, and the slash in "x/y" is written
  // in the style's own form.
  Target w = ConfinedTarget("D:\\Game\\data\\", "..\\x/y", PathStyle::Windows());
  EXPECT_EQ(w.path, "D:\\Game\\data\\x\\y");
}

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
      {"a.\\b", "R\\a.\\b", "R/a./b"},
  };
  // Windows ignores dots and blanks at the end of a part, so ".. " would act as "..". A part made
  // wholly of them is therefore dropped in that style, while "a." holds a letter and stays as
  // written. In the Posix style ".. " is an ordinary name and is kept.
  for (const Case& c : cases) {
    EXPECT_EQ(ConfinedTarget("R", c.name, PathStyle::Windows()).path, c.windows) << c.name;
    EXPECT_EQ(ConfinedTarget("R", c.name, PathStyle::Posix()).path, c.posix) << c.name;
  }
}

TEST(ReservedDeviceNames, AnyCaseWithOrWithoutExtension) {
  // The last three end their stem in the superscript digits 1, 2 and 3 of Windows-1252, which
  // Windows counts as port numbers too.
  for (const char* name : {"CON", "con", "Nul.txt", "aux", "PRN.dat", "COM1", "lpt9.x", "com0", "NUL ", "CONIN$",
                           "conout$.txt", "COM\xB9", "lpt\xB2", "LPT\xB3.a"})
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  // Near misses: two digits, a letter or no digit after the port name, further letters around a
  // device name, and CONIN without its dollar sign.
  for (const char* name : {"CONSOLE", "COM10", "LPT", "nul_", "xCON", "COMa", "", "data", "CONIN", "COM\xB4"})
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
}

}  // namespace
}  // namespace mv
