// driver_unpack_scenarios.cpp: File > Open as a person uses it: good archives, impossible
// ones, the errors that end an unpack, and quitting while one runs.
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "app/control_ids.h"
#include "tests/e2e/driver_scenarios.h"
#include "tests/e2e/driver_screenshot.h"

namespace e2e {
namespace {

// The list inside a release copy. Giving the same file to mvdat makes both programs name entries
// from one source.
std::string ListPathOf(const std::string& exe) { return exe.substr(0, exe.rfind('\\')) + "\\Projects\\FileNames.list"; }

// Every row as the archive's table and the expected names say.
void ExpectRows(const App& app, const ArchiveBuilder& archive, const std::vector<std::string>& names) {
  const std::vector<Record> records = archive.Records();
  // Comparing the count first keeps the row reads below within the window's list. The names must
  // match the archive's records one to one and in table order.
  ExpectEq("rows of pReport", std::to_string(app.RowCount()), std::to_string(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Offsets show as eight hex digits and sizes in decimal: the empty readme.txt entry of
    // TestUnpack should read FFFFFF00 and 0.
    const std::vector<std::string> expected = {names[i], Hex8(records[i].offset), std::to_string(records[i].size)};
    const std::vector<std::string> row = app.Row(static_cast<int>(i));
    for (std::size_t column = 0; column < 3; ++column) {
      ExpectEq("row " + std::to_string(i) + " column " + std::to_string(column), row[column], expected[column]);
    }
  }
}

// The window's output tree equals what mvdat writes for the same archive and list, and
// holds the given number of files.
void ExpectSameTreeAsMvdat(const Environment& env, const std::string& archive, const std::string& list,
                           std::size_t files) {
  const std::string reference = env.work + "\\mvdat-" + FileNameOf(OutputFolderOf(archive));
  RunMvdatUnpack(env, archive, list, reference);
  const Tree expected = ReadTree(reference);
  // A tree maps a folder to nullopt and a file to its bytes, so counting the engaged values leaves
  // the folders out.
  const auto written =
      std::count_if(expected.begin(), expected.end(), [](const auto& node) { return node.second.has_value(); });
  // The reference is checked against a known number first; otherwise two trees that lack the same
  // files would pass as equal.
  ExpectEq("files that mvdat wrote for " + FileNameOf(archive), std::to_string(written), std::to_string(files));
  const std::string differences =
      TreeDifferences(ReadTree(OutputFolderOf(archive)), expected, "the window's output", "mvdat's");
  Expect(differences.empty(), "the output tree of " + FileNameOf(archive) + " differs from mvdat's:" + differences);
}

void ExpectFile(const std::string& path, const std::string& bytes) {
  const auto actual = ReadBytes(path);
  Expect(actual.has_value(), "no file was written at " + path);
  // The message gives sizes instead of contents, which can be 150000 bytes long. Equal sizes in it
  // mean that the bytes themselves differ.
  Expect(*actual == bytes, path + " holds " + std::to_string(actual->size()) + " bytes other than the " +
                               std::to_string(bytes.size()) + " expected");
}

void ExpectCaption(const App& app, const std::string& expected) { ExpectEq("caption", app.Caption(), expected); }

}  // namespace

// Opens two archives in one running program: one whose table holds unusual but valid entries, then
// one with no entries at all. Since the second follows the first, its checks also show that the
// old rows and the old caption are gone. Rows and caption are checked while the success box is up,
// the files after it is dismissed.
void TestUnpack(const Environment& env) {
  const std::string exe = MakeRelease(env, "unpack", StandardNames());
  const App app = StartApp(env, exe);

  struct Case {
    std::string file;
    ArchiveBuilder archive;
    std::vector<std::string> names;                          // the rows' names, in table order
    std::vector<std::pair<std::string, std::string>> files;  // some output files and their bytes
    std::size_t file_count = 0;                              // files in the output tree
  };
  // Sized at once, because the references full and empty, and the address comparison in the loop,
  // need elements that do not move.
  std::vector<Case> cases(2);

  Case& full = cases[0];
  full.file = "main.dat";
  const std::string map = PatternBytes(1000, 1);
  const std::string wav = PatternBytes(150000, 2);  // more than two copy blocks
  ArchiveBuilder& a = full.archive;
  a.Add(NameHash("Data\\Maps\\level1.map"), map);
  a.Add(NameHash("Sound\\intro.wav"), wav);
  // The wav follows the map's 1000 bytes in the data area. The zlast.txt range thus starts at
  // 1100, which is byte 100 of the wav, and should give wav.substr(100, 70000).
  const std::uint32_t wav_at = static_cast<std::uint32_t>(map.size());
  a.Add(NameHash("x"), "x");                                       // "x(ps2)" has the same hash and comes first
  a.Add(NameHash("DATA\\a.bin"), PatternBytes(7, 3));              // so does "Data\A.bin"
  a.Add(0x12345678, PatternBytes(64, 4));                          // a hash no listed name has
  a.AddRange(NameHash("readme.txt"), 0xFFFFFF00, 0);               // empty, its offset past the end
  a.AddRange(NameHash("Data\\Maps\\level2.map"), 0, 16);           // the count and the first record
  a.Add(NameHash("Data\\Maps\\level1.map"), PatternBytes(50, 5));  // a second entry of one name
  a.AddDataRange(NameHash("zlast.txt"), wav_at + 100, 70000);      // overlaps intro.wav
  a.Add(0, "zero");
  full.names = {"Data\\Maps\\level1.map",
                "Sound\\intro.wav",
                "x(ps2)",
                "Data\\A.bin",
                "__Unknown\\12345678",
                "readme.txt",
                "Data\\Maps\\level2.map",
                "Data\\Maps\\level1.map",
                "zlast.txt",
                "__Unknown\\00000000"};
  // Taken after the last entry is added: level2.map is a copy of the archive's own first 16 bytes,
  // and these include the final entry count.
  const std::string bytes = a.Bytes();
  // level1.map is expected with the bytes of its first entry, so the later entry of the same name
  // must not replace them. Entries not listed here are still covered by the comparison with mvdat.
  full.files = {{"Data\\Maps\\level1.map", map},
                {"Sound\\intro.wav", wav},
                {"x(ps2)", "x"},
                {"readme.txt", ""},
                {"Data\\Maps\\level2.map", bytes.substr(0, 16)},
                {"zlast.txt", wav.substr(100, 70000)},
                {"__Unknown\\00000000", "zero"}};
  full.file_count = 9;  // every entry but the second of its name

  // Names, files and file_count stay empty or 0, and the loop takes the empty name list as the
  // sign that no output folder may appear.
  Case& empty = cases[1];
  empty.file = "empty.dat";

  for (const Case& c : cases) {
    const std::string path = WriteArchive(env, c.file, c.archive.Bytes());
    const Box box = OpenAndWaitBox(app, path, "Information");
    ExpectEq(c.file + ": message", box.text, std::string(kUnpackedText));
    // With the box on screen the run is over: its lock file is gone from the output folder.
    if (IsFolder(OutputFolderOf(path)))
      Expect(!ReadTree(OutputFolderOf(path)).contains(std::string(kLockName)),
             c.file + ": the lock file stands in the output folder while the success box shows");
    Expect(OwnerOf(box.window) == app.Main(), c.file + ": the message box is not owned by the main window");
    // An archive without entries shows no counter: "[empty.dat]" alone, against "[main.dat]
    // [10/10]" for the full one.
    ExpectCaption(app, c.names.empty() ? std::string(kProgramTitle) + " - [" + c.file + "]"
                                       : ProgressCaption(path, c.names.size(), c.names.size()));
    // Success clears this panel, while a read error leaves the failing entry's name in it (see
    // TestReadError).
    ExpectEq(c.file + ": status panel 1", app.Panel(1), "");
    ExpectRows(app, c.archive, c.names);
    app.Dismiss(box);
    // Taken after the box is dismissed, so that it does not cover the window.
    if (&c == &full) SaveScreenshot(app.Main(), env.shots + "\\main-window-after-unpack.png");
    for (const auto& [name, content] : c.files) ExpectFile(OutputFolderOf(path) + "\\" + name, content);
    if (c.names.empty()) Expect(!IsFolder(OutputFolderOf(path)), c.file + ": an output folder was made");
    ExpectSameTreeAsMvdat(env, path, ListPathOf(exe), c.file_count);
  }
}

// Opens a good archive and then several whose entry count cannot fit their size. They must be
// refused before any output: an error box, no rows, a bare caption and no folder.
void TestInvalidArchive(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "invalid", StandardNames()));
  ArchiveBuilder good;
  good.Add(NameHash("readme.txt"), "read me");
  // Leaves one row in the list, so that the check for 0 rows after the first bad archive proves
  // that the list was cleared.
  app.Dismiss(OpenAndWaitBox(app, WriteArchive(env, "good.dat", good.Bytes()), "Information"));
  ExpectEq("rows after a good archive", std::to_string(app.RowCount()), "1");

  // One whole record of 12 bytes: hash, offset and size.
  const std::string record = U32(NameHash("readme.txt")) + U32(0) + U32(4);
  struct Case {
    std::string file;
    std::string bytes;
  };
  // With the count, one record makes 16 bytes. A count of 2 needs 4 + 2 * 12 = 28, and 1048576
  // needs 12582916. The three-byte file is too short even for the count.
  const Case cases[] = {
      {"count-1048576.dat", U32(1048576) + record},
      {"count-ffffffff.dat", U32(0xFFFFFFFF) + record},  // too large, never read as -1
      {"three-bytes.dat", std::string("\x01\x00\x00", 3)},
      {"table-cut-short.dat", U32(2) + record},
  };
  for (const Case& c : cases) {
    const std::string path = WriteArchive(env, c.file, c.bytes);
    const Box box = OpenAndWaitBox(app, path, "Error");
    ExpectEq(c.file + ": message", box.text, "Invalid DAT archive!");
    Expect(OwnerOf(box.window) == app.Main(), c.file + ": the message box is not owned by the main window");
    ExpectCaption(app, std::string(kProgramTitle));
    ExpectEq(c.file + ": rows", std::to_string(app.RowCount()), "0");
    ExpectEq(c.file + ": status panel 1", app.Panel(1), "");
    app.Dismiss(box);
    Expect(!IsFolder(OutputFolderOf(path)), c.file + ": an output folder was made for an invalid archive");
  }
}

// Blocks the second of three entries, checks where the unpack stops, then removes the obstacle and
// opens the same archive again in the same program.
void TestCreateError(const Environment& env) {
  const std::string exe = MakeRelease(env, "create", StandardNames());
  const App app = StartApp(env, exe);
  ArchiveBuilder archive;
  archive.Add(NameHash("Data\\Maps\\level1.map"), PatternBytes(300, 1));
  archive.Add(NameHash("Data\\Maps\\level2.map"), PatternBytes(300, 2));
  archive.Add(NameHash("Sound\\intro.wav"), PatternBytes(300, 3));
  const std::string path = WriteArchive(env, "create.dat", archive.Bytes());
  const std::string out = OutputFolderOf(path);
  const std::string blocked = out + "\\Data\\Maps\\level2.map";
  // The list goes from parent to child. The last folder bears the name of the file to be written,
  // so that file cannot be created.
  for (const std::string& folder : {out, out + "\\Data", out + "\\Data\\Maps", blocked}) MakeFolder(folder);

  const Box box = OpenAndWaitBox(app, path, std::string(kProgramTitle));
  ExpectErrorText(box, "Cannot create file \"" + blocked + "\". ");
  // The owner differs from that of the "Information" and "Error" boxes, which belong to the main
  // window; hence the separate check that the main window is disabled.
  Expect(OwnerOf(box.window) == app.ApplicationWindow(), "the error box is not owned by the application window");
  Expect(IsWindowEnabled(app.Main()) == 0, "the main window takes input while the error box is open");
  ExpectCaption(app, ProgressCaption(path, 2, 3));
  // The failing entry has its row already, so 2 of 3 rows show although one file was written.
  ExpectEq("rows after the create error", std::to_string(app.RowCount()), "2");
  ExpectEq("the last row", app.Row(1).at(0), "Data\\Maps\\level2.map");
  app.Dismiss(box);
  Expect(IsFile(out + "\\Data\\Maps\\level1.map"), "the entry before the failing one was not written");
  Expect(!IsFile(out + "\\Sound\\intro.wav"), "an entry after the failing one was written");

  // Shows that the window still handles input after the error.
  ExpectCalculator(app, "abc", "DD92DD8E");
  // RemoveDirectoryA works only on an empty folder, so this also fails if something was written
  // inside it.
  Expect(RemoveDirectoryA(blocked.c_str()) != 0, "cannot remove the folder that blocked the entry");
  // level1.map is left over from the first run, so this run must also cope with a file that exists
  // already.
  const Box done = OpenAndWaitBox(app, path, "Information");
  ExpectEq("message of the second run", done.text, std::string(kUnpackedText));
  ExpectEq("rows of the second run", std::to_string(app.RowCount()), "3");
  app.Dismiss(done);
  ExpectSameTreeAsMvdat(env, path, ListPathOf(exe), 3);
}

// The second of three entries claims more data than the archive has. The unpack must stop there
// and leave no partial file, and a second run over the leftovers must end in the same way.
void TestReadError(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "read", StandardNames()));
  ArchiveBuilder archive;
  archive.Add(NameHash("Data\\Maps\\level1.map"), PatternBytes(300, 1));
  // Reaches past the end of the archive after more than one whole copy block.
  archive.AddDataRange(NameHash("Data\\Maps\\level2.map"), 0, 200000);
  // Brings the data to 300 + 100000 = 100300 bytes. The 200000 asked for above thus start well but
  // cannot be completed.
  archive.Add(NameHash("Sound\\intro.wav"), PatternBytes(100000, 3));
  const std::string path = WriteArchive(env, "read.dat", archive.Bytes());
  const std::string out = OutputFolderOf(path);

  for (int run = 1; run <= 2; ++run) {
    const std::string which = "run " + std::to_string(run) + ": ";
    const Box box = OpenAndWaitBox(app, path, std::string(kProgramTitle));
    // The whole text is compared, as this message carries no reason from the system, unlike the
    // create error.
    ExpectEq(which + "error box", box.text, "Stream read error.");
    ExpectCaption(app, ProgressCaption(path, 2, 3));
    ExpectEq(which + "rows", std::to_string(app.RowCount()), "2");
    ExpectEq(which + "status panel 1", app.Panel(1), "Data\\Maps\\level2.map");
    app.Dismiss(box);
    // Only the complete file stands: nothing of the failed copy, under any name.
    const Tree tree = ReadTree(out);
    // No "Sound" folder is expected: the unpack ends at the second entry, before the third could
    // create it.
    const Tree expected = {
        {"Data", std::nullopt}, {"Data\\Maps", std::nullopt}, {"Data\\Maps\\level1.map", PatternBytes(300, 1)}};
    const std::string differences = TreeDifferences(tree, expected, "the output", "the expected tree");
    Expect(differences.empty(), which + "the output after the read error is not just the complete file:" + differences);
    ExpectCalculator(app, "abc", "DD92DD8E");
  }
}

// Edits the names of two rows in place, ending one edit with Enter, which keeps the text, and the
// other with Escape, which brings the old name back.
void TestRowEdit(const Environment& env) {
  const App app = StartApp(env, MakeRelease(env, "edit", StandardNames()));
  ArchiveBuilder archive;
  archive.Add(NameHash("readme.txt"), "read me");
  archive.Add(NameHash("Sound\\intro.wav"), "wave");
  const std::string path = WriteArchive(env, "edit.dat", archive.Bytes());
  app.Dismiss(OpenAndWaitBox(app, path, "Information"));
  const HWND report = app.Control(MV_ID_REPORT);

  struct Case {
    int row;
    std::string_view key_name;
    WORD key;
    std::string shown;  // the row's first column afterwards
  };
  const Case cases[] = {
      {0, "Enter", VK_RETURN, "renamed.txt"},
      {1, "Escape", VK_ESCAPE, "Sound\\intro.wav"},
  };
  for (const Case& c : cases) {
    const std::string which = "row " + std::to_string(c.row) + " after " + std::string(c.key_name);
    const HWND edit = StartLabelEdit(report, c.row);
    // Emptied first, so that the typed characters replace the old name instead of adding to it.
    SetControlText(edit, "");
    PostChars(edit, "renamed.txt");
    // The characters are posted, so the test waits for the full text before it sends the key that
    // ends the edit.
    WaitFor("the typed text in the edit of " + which, kStepTimeout, [&] { return ControlText(edit) == "renamed.txt"; });
    PostKey(edit, c.key);
    WaitFor(
        which + " to read " + Quote(c.shown), kStepTimeout,
        [&] { return !IsWindow(edit) && app.Row(c.row).at(0) == c.shown; },
        [&] { return "it reads " + Quote(app.Row(c.row).at(0)); });
  }
  // The edit may change the first column alone. The size is 7, the length of "read me".
  const std::vector<Record> records = archive.Records();
  ExpectEq("row 0 offset after the edit", app.Row(0).at(1), Hex8(records[0].offset));
  ExpectEq("row 0 size after the edit", app.Row(0).at(2), "7");

  // Nothing but the row's text follows from an edit: the file keeps its name, and the next
  // File > Open lists the names of its own archive.
  const std::string out = OutputFolderOf(path);
  Expect(IsFile(out + "\\readme.txt") && !IsFile(out + "\\renamed.txt"), "the edit renamed the unpacked file");
  app.Dismiss(OpenAndWaitBox(app, path, "Information"));
  ExpectEq("row 0 after the archive was opened again", app.Row(0).at(0), "readme.txt");
}

// Quits in both ways while an unpack is running. The quit must wait: all entries are written, the
// final message shows, and the program ends once that message is dismissed.
void TestExitDuringUnpack(const Environment& env) {
  // Small entries in one folder: long enough to be caught running on a slow machine, while
  // Wine's cost per new file, which grows with the folder, stays low.
  constexpr std::size_t kEntries = 1500;
  ArchiveBuilder archive;
  archive.Add(0x10000000, PatternBytes(4096, 7));
  // The entries share the 4096 bytes of the first one, which keeps the archive small. The start is
  // at most 2047, so 2048 bytes end at 4095 or earlier: i = 100 starts at 3700 % 2048 = 1652 and
  // ends at 3700. The hashes all differ, so 1500 separate files result.
  for (std::uint32_t i = 1; i < kEntries; ++i) archive.AddDataRange(0x10000000 + i, (i * 37) % 2048, 2048);
  const std::string exe = MakeRelease(env, "exit", StandardNames());

  for (const QuitWay& way : kQuitWays) {
    const std::string how(way.how);
    // A file name of its own gives each way a fresh output folder, so files of the first pass
    // cannot count for the second.
    const std::string file = "big-" + std::string(way.tag) + ".dat";
    const App app = StartApp(env, exe);
    const std::string path = WriteArchive(env, file, archive.Bytes());
    app.OpenArchive(path);
    // The entry that a caption "Morvane DAT Unpacker - [F] [i/N]" shows, if it is one of
    // the entries before the last.
    auto running_entry = [&]() -> std::optional<std::size_t> {
      const std::string caption = app.Caption();
      const std::string prefix = std::string(kProgramTitle) + " - [" + file + "] [";
      if (!StartsWith(caption, prefix)) return std::nullopt;
      char* end = nullptr;
      const std::size_t entry = std::strtoul(caption.c_str() + prefix.size(), &end, 10);
      // For "[big-exit.dat] [12/1500]" strtoul reads 12 and must stop at "/1500]". Entry 1500 is
      // refused, since the unpack could be over before the quit arrives.
      if (std::string_view(end) != "/" + std::to_string(kEntries) + "]" || entry == 0 || entry >= kEntries) {
        return std::nullopt;
      }
      return entry;
    };
    const std::string panel = WaitFor(
        "the caption to show the unpack's progress", kBigUnpackTimeout,
        [&]() -> std::optional<std::string> {
          // The caption is checked before and after the panel is read, so the name is known to
          // come from a running unpack and not from one that ended in between.
          if (!running_entry()) return std::nullopt;
          std::string name = app.Panel(1);
          if (!running_entry()) return std::nullopt;
          return name;
        },
        [&] { return "the caption reads " + Quote(app.Caption()); });
    // The hashes are not in the name list, so the entry on show must have a name made from its
    // hash.
    Expect(StartsWith(panel, "__Unknown\\"), "status panel 1 during the unpack: " + Quote(panel));

    way.quit(app);
    // WaitBox fails should the program end first: the quit would have ended the unpack.
    const Box box = app.WaitBox("Information", kBigUnpackTimeout);
    ExpectEq(how + ": message", box.text, std::string(kUnpackedText));
    // Gives a quit that does not wait for the box the time to end the program, which the next
    // check would then notice.
    std::this_thread::sleep_for(kSettle);
    Expect(app.Running(), how + ": the program ended before its final message was dismissed");
    // A full list shows that the quit did not cut the unpack short.
    ExpectEq(how + ": rows", std::to_string(app.RowCount()), std::to_string(kEntries));
    app.Dismiss(box);
    // No second quit is sent: the one made during the unpack must take effect now.
    Expect(app.WaitExit(kStepTimeout).has_value(), how + ": the program did not end after the unpack's final message");
    // The unknown entries lie directly in this folder, so the size of the tree is the number of
    // files, and anything left over would raise it above 1500.
    const Tree tree = ReadTree(OutputFolderOf(path) + "\\__Unknown");
    ExpectEq(how + ": files written", std::to_string(tree.size()), std::to_string(kEntries));
  }
}

}  // namespace e2e
