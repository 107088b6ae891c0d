// unpack_test.cpp: the unpack command end to end through the system's real file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/entry_files.h"
#include "core/error.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "platform/system.h"
#include "tests/test_support.h"
#include "core/unpack.h"

namespace mv {
namespace {

using test::ArchiveBuilder;
using Tree = std::map<std::string, std::string>;

// Remembers everything the command shows.
class RecordingView final : public UnpackView {
 public:
  // With refresh_always false, ShouldRefresh keeps answering no, which lets a test show that the
  // run asks before it hands over events.
  explicit RecordingView(bool refresh_always = true) : refresh_always_(refresh_always) {}
  void SetCaption(const std::string& caption) override { captions.push_back(caption); }
  void SetCurrentName(const std::string& name) override { current_name = name; }
  void ClearRows() override { rows.clear(); }
  void AppendRow(const ArchiveEntry& entry, const std::string& name) override {
    // A row becomes one string, name|offset in hex|size, so a test compares all three at once. The
    // offset is counted from the start of the archive file.
    rows.push_back(name + "|" + HashText(entry.offset) + "|" + std::to_string(entry.size));
  }
  void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) override {
    // The icon is folded into the text, so comparing messages also catches an error shown with the
    // wrong icon.
    messages.push_back(std::string(title) + ": " + std::string(text) + (icon == MessageIcon::kError ? " (error)" : ""));
  }
  void ProcessEvents() override { ++events; }
  bool ShouldRefresh() override { return refresh_always_; }

  std::vector<std::string> captions;
  // A start value that no run sets, so a later check for an empty name proves that the run cleared
  // it.
  std::string current_name = "(unset)";
  std::vector<std::string> rows;
  std::vector<std::string> messages;
  int events = 0;

 private:
  bool refresh_always_;
};

// Tests below give dup.bin and DUP.BIN to this hash and expect both entries to find the one listed
// Name, so they depend on it not telling case apart.
std::uint32_t H(const std::string& name) { return test::NameHash(name); }

NameBase Names(const std::string& text) { return test::NamesFrom(text); }

class Unpack : public ::testing::Test {
 protected:
  // Writes the archive as "data.dat" in the scratch folder and unpacks it beside itself.
  ArchiveStatus Run(const ArchiveBuilder& archive, const NameBase& names, const std::string& file = "data.dat") {
    // Kept in the fixture because RunAgain takes the archive from here; tests that write raw bytes
    // or want no file set it themselves and skip Run.
    archive_path = scratch.text() + file;
    test::WriteFile(archive_path, archive.Bytes());
    return RunAgain(names);
  }
  ArchiveStatus RunAgain(const NameBase& names) {
    // While output_root is unset the output goes to a folder beside the archive, named without the
    // extension: data.dat unpacks into data. An unset include lets every entry through.
    UnpackRequest request{archive_path, output_root, include};
    return RunUnpack(request, names, *fs, view, summary);
  }
  // Returns the error's text for the caller to compare. ADD_FAILURE is used for the missing error
  // because FAIL returns without a value and cannot stand in a function that returns a string.
  std::string RunExpectingError(const ArchiveBuilder& archive, const NameBase& names) {
    try {
      Run(archive, names);
    } catch (const Error& e) {
      return e.what();
    }
    ADD_FAILURE() << "the run did not fail";
    return "";
  }
  // Reads the default folder whatever output_root says, so a test that chooses its own folder must
  // read that one itself. Keys use / on every platform, and an empty folder shows as a key ending
  // in /.
  Tree Output() const { return test::ReadTree(scratch.path() / "data"); }
  std::string Sep() const { return std::string(1, fs->Style().separator); }

  test::ScratchFolder scratch;
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  RecordingView view;
  // The fixture does not clear this between runs; a test that checks the counts of a second run
  // resets it first.
  UnpackSummary summary;
  std::string archive_path;
  std::string output_root;
  std::function<bool(std::string_view)> include;
};

// Offsets follow from the layout: a 4-byte count and three 12-byte records put the first content
// at 40, or 0x28. The contents of 7 and 5 bytes before the third entry put that one at 52, or
// 0x34. The total is 7 + 5 + 7 = 19 bytes.
TEST_F(Unpack, WritesEveryEntryUnderItsNameAndListsItsRow) {
  ArchiveBuilder a;
  a.Add(H("Textures\\Sky.dds"), "DDS sky");
  a.Add(H("readme.txt"), "hello");
  a.Add(0x0000ABCD, "mystery");
  ASSERT_EQ(Run(a, Names("Textures\\Sky.dds\r\nreadme.txt\r\n")), ArchiveStatus::kValid);

  // The entry whose hash matches no listed Name goes under __Unknown, with its hash in eight hex
  // digits as the file name.
  EXPECT_EQ(Output(), (Tree{{"Textures/Sky.dds", "DDS sky"}, {"readme.txt", "hello"}, {"__Unknown/0000ABCD", "mystery"}}));
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_EQ(view.rows[0], "Textures\\Sky.dds|00000028|7");
  EXPECT_EQ(view.rows[2], "__Unknown\\0000ABCD|00000034|7");
  EXPECT_EQ(view.captions.front(), "Morvane DAT Unpacker - [data.dat]");
  EXPECT_EQ(view.captions.back(), "Morvane DAT Unpacker - [data.dat] [3/3]");
  EXPECT_EQ(view.current_name, "");
  EXPECT_EQ(view.messages, (std::vector<std::string>{"Information: DAT Archive Successfully Unpacked."}));
  EXPECT_EQ(summary.written, 3u);
  EXPECT_EQ(summary.bytes_written, 19u);
}

// An archive with a count of zero is valid and still ends with one message, but its caption gets
// no [n/n] part and the output folder is not made.
TEST_F(Unpack, EmptyArchiveListsNothingAndMakesNoFolder) {
  ASSERT_EQ(Run(ArchiveBuilder{}, Names("")), ArchiveStatus::kValid);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "data"));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(view.captions.back(), "Morvane DAT Unpacker - [data.dat]");
  EXPECT_EQ(view.messages.size(), 1u);
}

// An entry may point at any bytes of the file, the count and the table included, and entries may
// share bytes. The range 0 to 16 is the 4-byte count plus the first 12-byte record; the range 4 to
// 16 is that record alone.
TEST_F(Unpack, RangesAnywhereOverlappingAndOverTheTable) {
  ArchiveBuilder a;
  a.AddRaw(H("table"), 0, 16);  // the header and this very record
  a.AddRaw(H("same1"), 4, 12);
  a.AddRaw(H("same2"), 4, 12);
  a.AddRaw(H("empty"), 0xFFFFFFF0, 0);  // far past the end, but nothing is read
  a.AddRaw(0, 0, 4);                   // hash 0 is a hash like any other
  ASSERT_EQ(Run(a, Names("table\nsame1\nsame2\nempty\n")), ArchiveStatus::kValid);
  // The expected contents are cut from the archive's own bytes, since the ranges lie over the
  // table and not over content added by the test.
  std::string bytes = a.Bytes();
  EXPECT_EQ(Output(), (Tree{{"table", bytes.substr(0, 16)},
                            {"same1", bytes.substr(4, 12)},
                            {"same2", bytes.substr(4, 12)},
                            {"empty", ""},
                            {"__Unknown/00000000", bytes.substr(0, 4)}}));
}

// Both entries get a row, but the second one finds its Name already used in this run and counts as
// shared_name, not as skipped.
TEST_F(Unpack, FirstEntryOfASharedNameWinsAndTheRestAreListed) {
  ArchiveBuilder a;
  a.Add(H("dup.bin"), "first");
  a.Add(H("DUP.BIN"), "second");
  ASSERT_EQ(Run(a, Names("dup.bin\r\n")), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"dup.bin", "first"}}));
  EXPECT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(summary.written, 1u);
  EXPECT_EQ(summary.skipped, 0u) << "no file stood there before the run";
  EXPECT_EQ(summary.shared_name, 1u);
}

// In a folder that stood before the run, a file found there is told apart by whether an
// earlier entry of the run had the same Name.
TEST_F(Unpack, SharedNamesInAFolderThatStoodBeforeAreNotCountedAsExisting) {
  // The four entries split into three counts: the first keep.txt meets the file from before and is
  // skipped, the first new.txt is written, and the second entry of each Name is shared. The second
  // keep.txt must not add to skipped, although an older file stands there too.
  ArchiveBuilder a;
  a.Add(H("keep.txt"), "from the archive");
  a.Add(H("KEEP.TXT"), "again");
  a.Add(H("new.txt"), "new");
  a.Add(H("NEW.TXT"), "new again");
  std::filesystem::create_directories(scratch.path() / "data");
  test::WriteFile(scratch.path() / "data" / "keep.txt", "mine");
  ASSERT_EQ(Run(a, Names("keep.txt\r\nnew.txt\r\n")), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"keep.txt", "mine"}, {"new.txt", "new"}}));
  EXPECT_EQ(summary.written, 1u);
  EXPECT_EQ(summary.skipped, 1u);
  EXPECT_EQ(summary.shared_name, 2u);
}

TEST_F(Unpack, ExistingFilesAreLeftExactlyAsTheyWere) {
  ArchiveBuilder a;
  a.Add(H("keep.txt"), "from the archive");
  a.Add(H("new.txt"), "new");
  std::filesystem::create_directories(scratch.path() / "data");
  // The old content is longer than the entry's, so cutting the file short or overwriting just its
  // start would show as well as a full replacement.
  test::WriteFile(scratch.path() / "data" / "keep.txt", "mine, longer than the entry's content");
  ASSERT_EQ(Run(a, Names("keep.txt\nnew.txt\n")), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"keep.txt", "mine, longer than the entry's content"}, {"new.txt", "new"}}));
  EXPECT_EQ(view.rows.size(), 2u);
}

TEST_F(Unpack, SecondRunWritesNothingAndListsAgain) {
  ArchiveBuilder a;
  a.Add(H("a\\b\\c.ext"), "abc");
  a.Add(H("z"), "z");
  NameBase names = Names("a\\b\\c.ext\nz\n");
  ASSERT_EQ(Run(a, names), ArchiveStatus::kValid);
  Tree first = Output();
  // Without this the counts of the first run could reach the checks below.
  summary = {};
  ASSERT_EQ(RunAgain(names), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), first);
  EXPECT_EQ(summary.written, 0u);
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(view.rows.size(), 2u) << "the rows of the first run are cleared";
}

// Entries of size 0 still make files, also when they come before any entry with content, and hash
// 0 is named like any other unknown hash.
TEST_F(Unpack, EntriesBeforeTheFirstNonEmptyOneGoUnderTheirOwnArchive) {
  ArchiveBuilder a;
  a.Add(0, "");            // hash 0, size 0
  a.Add(H("empty"), "");   // size 0
  a.Add(H("full"), "x");
  ASSERT_EQ(Run(a, Names("empty\nfull\n")), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"__Unknown/00000000", ""}, {"empty", ""}, {"full", "x"}}));
}

// The bytes are a std::string because most cases hold zero bytes, which would end a plain C string
// early.
struct InvalidCase {
  const char* what;
  std::string bytes;
};

// Deriving from the fixture as well gives the parameterised test the same scratch folder, view and
// RunAgain as the other tests.
class InvalidArchive : public Unpack, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidArchive, IsRejectedWithNothingListedOrWritten) {
  archive_path = scratch.text() + "data.dat";
  test::WriteFile(archive_path, GetParam().bytes);
  ASSERT_EQ(RunAgain(Names("a\n")), ArchiveStatus::kInvalid) << GetParam().what;
  // The caption falls back to the bare title, without the name of the rejected file. The rejection
  // is a status and a message here, not an exception.
  EXPECT_EQ(view.captions.back(), "Morvane DAT Unpacker");
  EXPECT_EQ(view.messages, (std::vector<std::string>{"Error: Invalid DAT archive! (error)"}));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "data"));
}

// Counts are stored low byte first, so 00 00 10 00 is 0x100000, one more than the largest accepted
// count. The lengths are given because a literal would otherwise end at its first zero byte. In
// the last case a count of 2 needs 4 + 2 * 12 = 28 bytes and the file has 16 + 11 = 27, one too
// few.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidArchive,
    ::testing::Values(InvalidCase{"count 1,048,576", std::string("\0\0\x10\0", 4) + std::string(1 << 20, '\0')},
                      InvalidCase{"count 0x80000000", std::string("\0\0\0\x80", 4)},
                      InvalidCase{"count 0xFFFFFFFF", "\xFF\xFF\xFF\xFF"},
                      InvalidCase{"empty file", ""}, InvalidCase{"three bytes", std::string("\0\0\0", 3)},
                      InvalidCase{"table cut short", std::string("\2\0\0\0" "\1\0\0\0\0\0\0\0\0\0\0\0", 16) + "12345678901"}));

// The count is 0xFFFFF, or 1,048,575, and the table is complete but all zeros. Each record is
// therefore hash 0 with size 0, so all share one unknown name: every entry gets a row, yet a
// single empty file is made.
TEST_F(Unpack, LargestCountIsAccepted) {
  archive_path = scratch.text() + "data.dat";
  test::WriteFile(archive_path, std::string("\xFF\xFF\x0F\0", 4) + std::string(12 * 0xFFFFF, '\0'));
  RecordingView quiet(false);
  UnpackRequest request{archive_path, "", {}};
  ASSERT_EQ(RunUnpack(request, Names(""), *fs, quiet, summary), ArchiveStatus::kValid);
  EXPECT_EQ(quiet.rows.size(), 0xFFFFFu);
  EXPECT_EQ(Output(), (Tree{{"__Unknown/00000000", ""}}));
  EXPECT_EQ(quiet.captions.back(), "Morvane DAT Unpacker - [data.dat] [1048575/1048575]");
  // This bound catches a run that hands over events for each entry without asking the view, which
  // would give over a million here.
  EXPECT_LT(quiet.events, 3) << "events are processed when the view asks for a refresh";
}

// The row, the caption and the current name are set before the content is copied, so they still
// show the failing entry. The file begun for it is gone, the file finished earlier stays, and the
// entry after it is not reached. The error leaves as an exception, and the view gets no message.
TEST_F(Unpack, RangePastTheEndFailsAndLeavesNoFile) {
  ArchiveBuilder a;
  a.Add(H("ok"), "fine");
  a.AddRaw(H("big"), 0, 200000);  // more than the archive holds, over several blocks
  a.Add(H("after"), "never");
  EXPECT_EQ(RunExpectingError(a, Names("ok\nbig\nafter\n")), "Stream read error");
  EXPECT_EQ(Output(), (Tree{{"ok", "fine"}}));
  ASSERT_EQ(view.rows.size(), 2u) << "the failing entry is the last row";
  EXPECT_EQ(view.captions.back(), "Morvane DAT Unpacker - [data.dat] [2/3]");
  EXPECT_EQ(view.current_name, "big");
  EXPECT_TRUE(view.messages.empty());
  // The archive was released: a second run can open it again.
  EXPECT_EQ(RunExpectingError(a, Names("ok\nbig\nafter\n")), "Stream read error");
}

// The first entry makes a\b a file, so the folder that the second one needs cannot be made. The
// error names the file that was to be written, not the folder in the way.
TEST_F(Unpack, FolderWhereAFileGoesIsACreateError) {
  ArchiveBuilder a;
  a.Add(H("a\\b"), "file b");
  a.Add(H("a\\b\\c"), "file c");
  std::string message = RunExpectingError(a, Names("a\\b\na\\b\\c\n"));
  std::string target = scratch.text() + "data" + Sep() + "a" + Sep() + "b" + Sep() + "c";
  // Just the start is compared, because the text after it is the system's own reason and differs
  // between platforms.
  EXPECT_TRUE(message.starts_with("Cannot create file \"" + target + "\". ")) << message;
  EXPECT_EQ(Output(), (Tree{{"a/b", "file b"}}));
  EXPECT_EQ(view.rows.size(), 2u);
}

// The reverse order of the test above: a\b already exists as a folder when an entry wants to be a
// file of that name.
TEST_F(Unpack, FileWhereAFolderGoesIsACreateError) {
  ArchiveBuilder a;
  a.Add(H("a\\b\\c"), "file c");
  a.Add(H("a\\b"), "file b");
  std::string message = RunExpectingError(a, Names("a\\b\\c\na\\b\n"));
  std::string target = scratch.text() + "data" + Sep() + "a" + Sep() + "b";
  EXPECT_TRUE(message.starts_with("Cannot create file \"" + target + "\". ")) << message;
  EXPECT_EQ(Output(), (Tree{{"a/b/c", "file c"}}));
}

// A Name that is empty or ends in a separator leaves nothing to call the file. The first line of
// each list is such a Name, and x follows it as an ordinary one.
TEST_F(Unpack, EmptyFilePartIsACreateError) {
  for (const char* list : {"\r\nx\r\n", "dir\\\r\nx\r\n"}) {
    NameBase names = Names(list);
    ArchiveBuilder a;
    // Hashing the first listed Name as the list holds it makes the entry resolve to exactly that
    // Name.
    a.Add(H(names.names.c_str(0)), "content");
    std::string message = RunExpectingError(a, names);
    EXPECT_TRUE(message.starts_with("Cannot create file \"")) << list << ": " << message;
    // The folder part may have been made before the failure, so either an empty dir or no output
    // at all is accepted.
    EXPECT_TRUE(test::ReadTree(scratch.path() / "data").count("dir/") || Output().empty()) << list;
  }
}

TEST_F(Unpack, NamesCannotEscapeTheOutputFolder) {
  const char* list = "..\\..\\escaped.txt\r\n\\rooted.txt\r\nC:\\drive.txt\r\n/slash/x.txt\r\nok\\..\\..\\up.txt\r\n";
  NameBase names = Names(list);
  ArchiveBuilder a;
  // Each content carries the index of its Name, so the tree below shows which Name ended up at
  // which path.
  for (std::size_t k = 0; k < names.names.size(); ++k) a.Add(H(names.names.c_str(k)), "k" + std::to_string(k));
  ASSERT_EQ(Run(a, names), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"escaped.txt", "k0"}, {"rooted.txt", "k1"}, {"drive.txt", "k2"},
                            {"slash/x.txt", "k3"}, {"ok/up.txt", "k4"}}));
  // The builder keeps offsets relative to the content area, while the row shows them from the
  // start of the file, hence the added DataStart.
  EXPECT_EQ(view.rows[0], "..\\..\\escaped.txt|" + HashText(static_cast<std::uint32_t>(a.entries[0].offset + a.DataStart())) + "|2")
      << "the row shows the Name as listed";
  // Nothing beside the archive and its output folder.
  std::vector<std::string> top;
  for (const auto& item : std::filesystem::directory_iterator(scratch.path())) top.push_back(item.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"data", "data.dat"}));
}

// A given folder is used as it is, with no data folder added below it, and its missing parents are
// made too.
TEST_F(Unpack, OutputFolderGivenByTheCaller) {
  ArchiveBuilder a;
  a.Add(H("x\\y"), "xy");
  output_root = (scratch.path() / "chosen" / "deeper").string();
  ASSERT_EQ(Run(a, Names("x\\y\n")), ArchiveStatus::kValid);
  EXPECT_EQ(test::ReadTree(scratch.path() / "chosen"), (Tree{{"deeper/x/y", "xy"}}));
}

// The filter is asked with the entry's name, and an entry it turns down gets neither a file nor a
// row.
TEST_F(Unpack, OnlyIncludedEntriesAreListedAndWritten) {
  ArchiveBuilder a;
  a.Add(H("a.txt"), "a");
  a.Add(H("b.bin"), "b");
  include = [](std::string_view name) { return name.ends_with(".txt"); };
  ASSERT_EQ(Run(a, Names("a.txt\nb.bin\n")), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"a.txt", "a"}}));
  EXPECT_EQ(view.rows.size(), 1u);
}

TEST_F(Unpack, MissingArchiveIsTheOpenError) {
  // RunAgain is called directly because Run would create the archive first.
  archive_path = scratch.text() + "missing.dat";
  try {
    RunAgain(Names(""));
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Cannot open file \"" + archive_path + "\". ")) << e.what();
  }
  // The caption takes the file name before the archive is opened, so it stays there when opening
  // fails.
  EXPECT_EQ(view.captions.back(), "Morvane DAT Unpacker - [missing.dat]");
  EXPECT_TRUE(view.rows.empty());
}

TEST_F(Unpack, LargeEntryIsCopiedWhole) {
  std::string big(3 * 61440 + 17, '\0');
  // 61440 is a multiple of 256, so i * 7 alone would give the same bytes in every stretch of that
  // size, and a repeated or swapped stretch would go unnoticed. The slow i / 251 sets them apart:
  // byte 0 is 0, byte 61440 is 244.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  ArchiveBuilder a;
  a.Add(H("big.bin"), big);
  ASSERT_EQ(Run(a, Names("big.bin\n")), ArchiveStatus::kValid);
  EXPECT_EQ(Output(), (Tree{{"big.bin", big}}));
}

// A view that lets the other run go from within the events it is given while the run waits,
// as a person would end the other run while the window waits. Calls come on one thread.
class ReleasingView final : public UnpackView {
 public:
  // Takes the owner's pointer by reference, so that resetting it here really ends the other hold.
  // The pointer must outlive the view.
  ReleasingView(std::unique_ptr<HeldFolder>& other_run, std::filesystem::path output)
      : other_run_(other_run), output_(std::move(output)) {}
  void ShowMessage(std::string_view text, std::string_view, MessageIcon) override { messages.emplace_back(text); }
  void ShowNotice(std::string_view text) override {
    EXPECT_EQ(std::this_thread::get_id(), thread_);
    notices.emplace_back(text);
  }
  void ProcessEvents() override {
    EXPECT_EQ(std::this_thread::get_id(), thread_);
    // Acts once, and not before the notice was shown, so events given before the wait cannot
    // release the folder early.
    if (notices.empty() || !other_run_) return;
    // Looked at while the other hold still stands; after the reset a file there would prove
    // nothing.
    written_while_waiting = test::ReadTree(output_).contains("a.txt");
    other_run_.reset();
  }

  std::vector<std::string> notices;
  std::vector<std::string> messages;
  bool written_while_waiting = false;

 private:
  std::unique_ptr<HeldFolder>& other_run_;
  const std::filesystem::path output_;
  // The thread that builds the view, which is also the one the test calls RunUnpack on.
  const std::thread::id thread_ = std::this_thread::get_id();
};

TEST(UnpackWait, TheViewHandlesEventsWhileAnotherRunHoldsTheFolder) {
  test::ScratchFolder scratch;
  std::unique_ptr<FileSystem> other_fs = NewSystemFileSystem();
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  const std::string root = scratch.text() + "data" + fs->Style().separator;
  // Taken through a second file system object, so the run meets a hold that is not its own.
  std::unique_ptr<HeldFolder> other_run = other_fs->HoldOutputFolder(root, [] {}, {});
  ArchiveBuilder a;
  a.Add(H("a.txt"), "a");
  a.Add(H("b\\c.txt"), "bc");
  const std::string archive = scratch.text() + "data.dat";
  test::WriteFile(archive, a.Bytes());
  ReleasingView view(other_run, scratch.path() / "data");
  UnpackRequest request;
  request.archive_path = archive;
  UnpackSummary summary;

  // The test has one thread and just the view's ProcessEvents lets go of the hold, so the run can
  // succeed only if it hands over events while it waits.
  ASSERT_EQ(RunUnpack(request, Names("a.txt\nb\\c.txt\n"), *fs, view, summary), ArchiveStatus::kValid);
  EXPECT_EQ(other_run, nullptr) << "the view was given no events while the run waited";
  // Exactly one notice is expected, however many times the run tries again.
  EXPECT_EQ(view.notices, (std::vector<std::string>{WaitingForFolderText(root)}));
  EXPECT_FALSE(view.written_while_waiting);
  EXPECT_EQ(test::ReadTree(scratch.path() / "data"), (Tree{{"a.txt", "a"}, {"b/c.txt", "bc"}}));
  EXPECT_EQ(view.messages, (std::vector<std::string>{"DAT Archive Successfully Unpacked."}));
}

// The folders below a held output folder: made level by level, kMade only for what this
// run made, and a file or a link in the way is the failure with the system's reason.
TEST(FolderPath, MakesEveryMissingLevelAndTellsWhatItMade) {
  test::ScratchFolder scratch;
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  const char s = fs->Style().separator;
  const std::string root = scratch.text() + "out" + s;
  // The output folder exists before it is held, which is why Made is false below and the root
  // counts as found.
  std::filesystem::create_directories(scratch.path() / "out" / "found" / "deeper");
  test::WriteFile(scratch.path() / "out" / "file", "x");
  std::unique_ptr<HeldFolder> held = fs->HoldOutputFolder(root, [] {}, {});
  EXPECT_FALSE(held->Made()) << "the output folder stood before";
  FolderMaker folders(*fs, root, held->Made());
  EXPECT_EQ(folders.Make(root), FolderState::kFound);
  // Paths given to Make end in a separator; those in Created do not, and they come with parents
  // before children.
  EXPECT_EQ(folders.Make(root + "a" + s + "b" + s + "c" + s), FolderState::kMade);
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "out" / "a" / "b" / "c"));
  EXPECT_EQ(folders.Created(), (std::vector<std::string>{root + "a", root + "a" + s + "b", root + "a" + s + "b" + s + "c"}));
  EXPECT_EQ(folders.Make(root + "found" + s + "deeper" + s), FolderState::kFound);
  // One missing level is enough for kMade, but the existing parent is not added to Created.
  EXPECT_EQ(folders.Make(root + "found" + s + "new" + s), FolderState::kMade);
  EXPECT_EQ(folders.Make(root + "file" + s + "sub" + s), FolderState::kFailed);
  EXPECT_TRUE(folders.Failure());
  // Three levels from a\b\c and one from found\new.
  EXPECT_EQ(folders.Created().size(), 4u) << "nothing made for the failure";
}

TEST(FolderPath, ARelativeOutputFolderIsMadeWithTheFoldersAboveIt) {
  test::ScratchFolder scratch;
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so the old one is saved and put back before
  // the checks. The scratch folder is then no longer in use as the current folder when it is
  // removed.
  std::filesystem::current_path(scratch.path());
  const char s = fs->Style().separator;
  bool made = false;
  {
    std::unique_ptr<HeldFolder> held = fs->HoldOutputFolder(std::string("t") + s + "u" + s, [] {}, {});
    // Copied out because the hold ends with this block, while the relative path still refers to
    // the scratch folder.
    made = held->Made();
  }
  std::filesystem::current_path(before);
  EXPECT_TRUE(made);
  EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "t" / "u"));
}

}  // namespace
}  // namespace mv
