// repack_test.cpp: archives rebuilt from unpacked folders, through the system's real file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "core/repack.h"
#include "platform/system.h"
#include "tests/system_file_system.h"
#include "tests/test_support.h"
#include "core/unpack.h"

namespace mv {
namespace {

using test::ArchiveBuilder;
using Tree = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// The fixtures rely on two properties of this hash: letter case makes no difference, so "dup.txt"
// and "DUP.TXT" collide, and neither does a "(gc)" at the end, so "x.txt(gc)" collides with
// "x.txt".
std::uint32_t H(const std::string& name) { return test::NameHash(name); }

NameBase Names(const std::string& text) { return test::NamesFrom(text); }

// The table of an archive's bytes, decoded record by record without the reader's checks.
std::vector<ArchiveEntry> Table(const std::string& bytes) {
  const std::span<const std::byte> all = std::as_bytes(std::span(bytes));
  // The count is taken from the header as it stands, so the bytes must hold that many whole
  // records; subspan past the end is undefined behaviour. Use this on archives that are known to
  // be complete.
  std::vector<ArchiveEntry> table(DecodeHeader(all).entry_count);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = DecodeEntry(all.subspan(kHeaderSize + kEntrySize * i));
  return table;
}

std::string Content(const std::string& bytes, const ArchiveEntry& e) {
  // An empty entry may carry an offset far past the end, such as 0xFFFFFFF0, for which substr
  // would throw, so its offset is not looked at.
  return e.size == 0 ? std::string() : bytes.substr(e.offset, e.size);
}

// An archive laid out as a packer that writes the data in table order would: each content at
// the next multiple of alignment, zero bytes between; an empty entry at empty_offset, or where
// its data would start when that is -1; a content equal to an earlier one points at it.
std::string TableOrder(const std::vector<std::pair<std::uint32_t, std::string>>& entries, std::uint32_t alignment,
                       std::int64_t empty_offset) {
  std::vector<ArchiveEntry> table;
  // Zero bytes stand in for the header and table, so that data.size() is already the offset within
  // the archive. The return statement swaps them for the encoded table.
  std::string data(kHeaderSize + kEntrySize * entries.size(), '\0');
  std::map<std::string, std::uint32_t> placed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& content = entries[i].second;
    // Rounds up to a multiple of alignment: seven entries end the table at 4 + 7 * 12 = 88, which
    // alignment 16 moves to 103 / 16 * 16 = 96.
    const std::size_t next = (data.size() + alignment - 1) / alignment * alignment;
    std::uint32_t offset;
    if (content.empty()) {
      // The data is not padded for an empty entry, so the next content can start at the same
      // offset, and an empty entry at the end adds no bytes to the archive.
      offset = empty_offset < 0 ? static_cast<std::uint32_t>(next) : static_cast<std::uint32_t>(empty_offset);
    } else if (placed.contains(content)) {
      offset = placed[content];
    } else {
      data.resize(next, '\0');
      offset = static_cast<std::uint32_t>(data.size());
      placed[content] = offset;
      data += content;
    }
    table.push_back({entries[i].first, offset, static_cast<std::uint32_t>(content.size())});
  }
  return EncodeTable(table) + data.substr(kHeaderSize + kEntrySize * entries.size());
}

using test::QuietView;

// A test calls Unpacked to get an original and its folder, changes files through In, calls Run and
// reads the result with New or Table. Run builds its request from the fields at each call, so a
// test may point new_path elsewhere first.
class Repacking : public ::testing::Test {
 protected:
  // Writes the original as "data.dat" and unpacks it into "data" beside it.
  void Unpacked(const std::string& original, const NameBase& names) {
    test::WriteFile(original_path, original);
    Unpack(original_path, names, folder);
  }
  void Unpack(const std::string& archive, const NameBase& names, const std::string& into) {
    QuietView view;
    UnpackSummary summary;
    // A failed ASSERT returns from this helper but does not stop the test that called it, which
    // goes on with whatever was unpacked.
    ASSERT_EQ(RunUnpack({archive, into, {}}, names, *system, view, summary), ArchiveStatus::kValid);
  }
  RepackPlan Run(const NameBase& names, bool add = false) {
    return Repack({original_path, folder, new_path, add}, names, *system);
  }
  std::string RunExpectingError(const NameBase& names, bool add = false) {
    try {
      Run(names, add);
    } catch (const Error& e) {
      return e.what();
    }
    ADD_FAILURE() << "the repack did not fail";
    return "";
  }
  std::string New() const { return test::ReadFile(new_path); }
  fs::path In(const std::string& relative) const { return fs::path(folder) / fs::path(relative); }
  // Every name in the scratch folder, to see that nothing was left behind.
  std::set<std::string> Beside() const {
    std::set<std::string> names;
    // Looks at the top level alone: the unpacked folder counts as the single name "data", whatever
    // it holds.
    for (const auto& item : fs::directory_iterator(scratch.path())) names.insert(item.path().filename().string());
    return names;
  }

  // Has to stay ahead of the paths below, whose initialisers call scratch.text(); members are
  // initialised in the order of their declaration.
  test::ScratchFolder scratch;
  std::unique_ptr<FileSystem> system = NewSystemFileSystem();
  std::string original_path = scratch.text() + "data.dat";
  std::string folder = scratch.text() + "data";
  std::string new_path = scratch.text() + "new.dat";
};

struct AlignmentCase {
  std::vector<ArchiveEntry> entries;
  std::uint32_t alignment;
};

class Alignment : public ::testing::TestWithParam<AlignmentCase> {};

// Entries are given as hash, offset and size. 4096 and 6144 = 3 * 2048 share 2048; 28 and 31 share
// no more than 1; 0x80000000 and 6 share 2. Offset 0 is divisible by any power of two and so gives
// the upper limit, while a list without a non-empty entry gives 1.
TEST_P(Alignment, IsTheLargestPowerOfTwoUpTo64KiBThatDividesEveryNonEmptyOffset) {
  EXPECT_EQ(ArchiveAlignment(GetParam().entries), GetParam().alignment);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Alignment,
    ::testing::Values(AlignmentCase{{}, 1}, AlignmentCase{{{1, 4096, 0}, {2, 7, 0}}, 1},
                      AlignmentCase{{{1, 4096, 5}, {2, 8192, 5}, {3, 3, 0}}, 4096},
                      AlignmentCase{{{1, 4096, 5}, {2, 6144, 5}}, 2048}, AlignmentCase{{{1, 28, 3}, {2, 31, 1}}, 1},
                      AlignmentCase{{{1, 0x20000, 1}, {2, 0x40000, 1}}, 0x10000},
                      AlignmentCase{{{1, 0, 9}}, 0x10000}, AlignmentCase{{{1, 0x80000000, 9}, {2, 6, 9}}, 2}));

TEST_F(Repacking, NoChangeKeepsEveryEntryItsBytesAndSharing) {
  // Ranges out of table order, overlapping, repeated, over the table; a hash 0; a shared Name
  // with two contents; Names whose folders differ only in letter case.
  ArchiveBuilder a;
  a.Add(H("late.bin"), "");  // fixed below to point behind the others
  a.Add(H("Tex\\a.dds"), "texture a");
  a.Add(H("TEX\\b.dds"), "texture b");
  a.Add(H("dup.txt"), "first of two");
  a.Add(H("DUP.TXT"), "second of two");
  // The raw entries with offset and size 0 reserve places in the table; some are filled in below,
  // once the offsets they refer to are known.
  a.AddRaw(H("shared1"), 0, 0);
  a.AddRaw(H("shared2"), 0, 0);
  // Covers the original's own header and first two records, 4 + 2 * 12 = 28 bytes. The new archive
  // has a table of its own, so these bytes must be copied into its data rather than pointed at in
  // place.
  a.AddRaw(H("table"), 0, 28);
  a.AddRaw(0, 0, 0);
  a.AddRaw(H("empty"), 0xFFFFFFF0, 0);
  a.entries[0] = {H("late.bin"), static_cast<std::uint32_t>(a.data.size()), 5};
  a.data += "late!";
  a.entries[5] = {H("shared1"), a.entries[1].offset + 2, 5};  // inside "texture a"
  a.entries[6] = a.entries[5];
  a.entries[6].name_hash = H("shared2");
  a.entries[8] = {0, a.entries[3].offset, 3};
  // Marks offsets that count from the start of the data, as those taken from a.entries[1] and
  // a.entries[3] do. The entries "table" and "empty" are left unmarked because their offsets are
  // meant as written.
  a.relative[5] = a.relative[6] = a.relative[8] = true;
  const std::string original = a.Bytes();
  const NameBase names = Names("late.bin\nTex\\a.dds\nTEX\\b.dds\ndup.txt\nshared1\nshared2\ntable\nempty\n\n");
  Unpacked(original, names);
  fs::remove(In("empty"));  // so the empty entry far past the end has no file to match

  const RepackPlan plan = Run(names);
  const std::string bytes = New();
  const std::vector<ArchiveEntry> before = Table(original), after = Table(bytes);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].name_hash, before[i].name_hash) << i;
    EXPECT_EQ(Content(bytes, after[i]), Content(original, before[i])) << i;
  }
  EXPECT_EQ(after[5].offset, after[6].offset) << "a range that two entries shared is written once";
  EXPECT_EQ(after[9].offset, 0xFFFFFFF0u) << "an empty entry keeps its offset";
  for (std::size_t i = 1; i < after.size(); ++i) {
    // Entry 6 shares the range of entry 5 and so has the same offset, and entry 9 is empty and
    // keeps its old one. Entry 5 lay inside entry 1 in the original but gets a copy of its own,
    // behind entry 4.
    if (after[i].size > 0 && i != 6) {
      EXPECT_GT(after[i].offset, after[i - 1].offset) << "data in table order";
    }
  }
  EXPECT_EQ(plan.summary.kept, before.size());
  EXPECT_EQ(plan.summary.replaced + plan.summary.added, 0u);
  EXPECT_EQ(plan.summary.bytes_written, bytes.size());
  EXPECT_TRUE(plan.unnamed.empty());
}

struct LayoutCase {
  std::uint32_t alignment;
  // Wider than an offset in the table, so that -1 stays distinct from real 32-bit values such as
  // 0xFFFFFFF0.
  std::int64_t empty_offset;  // -1: where its data would start
};

// Repacking already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ByteForByte : public Repacking, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ByteForByte, AnOriginalLaidOutInTableOrderComesBackUnchanged) {
  const std::vector<std::pair<std::uint32_t, std::string>> entries = {
      {H("a\\one.txt"), "one"},   {H("a\\two.txt"), std::string(70000, 't')}, {H("empty"), ""},
      {H("b\\three"), "three!"},  {H("b\\again"), "one"},                      {0x0000ABCD, "unknown"},
      {H("last"), "the end"}};
  const std::string original = TableOrder(entries, GetParam().alignment, GetParam().empty_offset);
  // The alignment is inferred from the offsets and could come out larger than the one used if they
  // happened to share a higher power of two. With 4, the first two contents start at 88 and 92,
  // and 92 is no multiple of 8.
  ASSERT_EQ(ArchiveAlignment(Table(original)), GetParam().alignment) << "the fixture has the alignment it means to";
  const NameBase names = Names("a\\one.txt\na\\two.txt\nempty\nb\\three\nb\\again\nlast\n\n");
  Unpacked(original, names);
  Run(names);
  // Compared with == so that a mismatch does not print two archives of more than 70000 bytes each.
  EXPECT_TRUE(New() == original);
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteForByte,
                         ::testing::Values(LayoutCase{1, -1}, LayoutCase{4, -1}, LayoutCase{16, 0}, LayoutCase{4, 0xFFFFFFF0},
                                           LayoutCase{2048, -1}, LayoutCase{0x10000, 0}));

TEST_F(Repacking, ChangedAndAddedFilesComeBackFromTheNewArchive) {
  ArchiveBuilder a;
  a.Add(H("Textures\\Sky.dds"), "old sky");
  a.Add(H("Textures\\Sea.dds"), "old sea");
  a.Add(H("readme.txt"), "unchanged");
  a.Add(0x00C0FFEE, "unknown");
  const NameBase names = Names("Textures\\Sky.dds\nTextures\\Sea.dds\nreadme.txt\nMods\\new.txt\nend\n");
  Unpacked(a.Bytes(), names);
  test::WriteFile(In("Textures/Sky.dds"), "a new, longer sky");
  // A comparison of sizes alone would take this file for unchanged; it counts as replaced because
  // its bytes differ.
  test::WriteFile(In("Textures/Sea.dds"), "new sea");  // same size, other bytes
  fs::create_directories(In("Mods"));
  test::WriteFile(In("Mods/new.txt"), "added");
  test::WriteFile(In("__Unknown/DEADBEEF"), "found again by its hash");
  test::WriteFile(In("Textures/Sky.dds(gc)"), "the hash of Sky.dds: never reachable");
  test::WriteFile(In("__Unknown/00C0FFEE"), "changed unknown");

  const RepackPlan plan = Run(names, true);
  // Kept is readme.txt; replaced are Sky.dds, Sea.dds and the unknown 00C0FFEE; added are
  // Mods\new.txt and DEADBEEF. The "(gc)" file is in none of these counts and is listed as unnamed
  // instead.
  EXPECT_EQ(plan.summary.kept, 1u);
  EXPECT_EQ(plan.summary.replaced, 3u);
  EXPECT_EQ(plan.summary.added, 2u);
  ASSERT_EQ(plan.unnamed.size(), 1u);
  EXPECT_EQ(plan.unnamed[0].name, "Textures\\Sky.dds(gc)");
  EXPECT_TRUE(plan.unnamed[0].hash_taken);
  EXPECT_EQ(plan.added_names, std::vector<std::string>{"Mods\\new.txt"}) << "the unknown-name form has no Name";

  const std::vector<ArchiveEntry> table = Table(New());
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[4].name_hash, H("Mods\\new.txt")) << "added in the order of their Names";
  EXPECT_EQ(table[5].name_hash, 0xDEADBEEFu);
  // Unpacks into a fresh folder, so that a file left from the first unpacking cannot hide an entry
  // missing from the new archive.
  const std::string again = scratch.text() + "again";
  Unpack(new_path, names, again);
  EXPECT_EQ(test::ReadTree(again), (Tree{{"Textures/Sky.dds", "a new, longer sky"},
                                         {"Textures/Sea.dds", "new sea"},
                                         {"readme.txt", "unchanged"},
                                         {"__Unknown/00C0FFEE", "changed unknown"},
                                         {"Mods/new.txt", "added"},
                                         {"__Unknown/DEADBEEF", "found again by its hash"}}));
}

TEST_F(Repacking, UnnamedFilesAreOnlyListedWithoutAdd) {
  ArchiveBuilder a;
  a.Add(H("kept"), "kept");
  const NameBase names = Names("kept\n\n");
  Unpacked(a.Bytes(), names);
  test::WriteFile(In("stray.txt"), "stray");
  fs::create_directories(In("deep/er"));
  test::WriteFile(In("deep/er/file"), "deeper");
  const RepackPlan plan = Run(names);
  ASSERT_EQ(plan.unnamed.size(), 2u);
  // Unnamed files are listed in the order of their names, and those names use backslashes on each
  // system, as the archive's Names do.
  EXPECT_EQ(plan.unnamed[0].name, "deep\\er\\file");
  EXPECT_EQ(plan.unnamed[0].hash, H("deep\\er\\file"));
  EXPECT_FALSE(plan.unnamed[0].hash_taken);
  EXPECT_EQ(plan.unnamed[1].name, "stray.txt");
  EXPECT_EQ(plan.summary.added, 0u);
  EXPECT_EQ(Table(New()).size(), 1u);
}

TEST_F(Repacking, OfTwoNewFilesOfOneHashTheFirstByNameIsAdded) {
  ArchiveBuilder a;
  a.Add(H("kept"), "kept");
  const NameBase names = Names("kept\n\n");
  Unpacked(a.Bytes(), names);
  test::WriteFile(In("x.txt(gc)"), "same hash as x.txt");
  // Written second but first by name, since "x.txt" is a prefix of "x.txt(gc)". Once it is added,
  // its hash is taken, which is what the other file is then reported for.
  test::WriteFile(In("x.txt"), "added");
  const RepackPlan plan = Run(names, true);
  EXPECT_EQ(plan.summary.added, 1u);
  EXPECT_EQ(Table(New()).at(1).name_hash, H("x.txt"));
  ASSERT_EQ(plan.unnamed.size(), 1u);
  EXPECT_EQ(plan.unnamed[0].name, "x.txt(gc)");
  EXPECT_TRUE(plan.unnamed[0].hash_taken);
}

TEST_F(Repacking, ArchivesInTheFolderAreNotItsFiles) {
  ArchiveBuilder a;
  a.Add(H("kept"), "kept");
  const NameBase names = Names("kept\n\n");
  Unpacked(a.Bytes(), names);
  // Moves NEW into the folder being repacked. With add set, the old file of that name would
  // otherwise be picked up as a new entry, or at least be listed as unnamed.
  new_path = In("new.dat").string();
  test::WriteFile(new_path, "an older new archive");
  const RepackPlan plan = Run(names, true);
  EXPECT_EQ(plan.summary.added, 0u);
  EXPECT_TRUE(plan.unnamed.empty());
  EXPECT_EQ(Table(New()).size(), 1u);
}

TEST_F(Repacking, SharedRangeStaysSharedByTheEntriesThatKeepIt) {
  ArchiveBuilder a;
  a.Add(H("one"), "the shared bytes");
  a.AddRaw(H("two"), 0, 0);
  a.AddRaw(H("three"), 0, 0);
  a.entries[1] = {H("two"), a.entries[0].offset, a.entries[0].size};
  a.entries[2] = {H("three"), a.entries[0].offset, a.entries[0].size};
  a.relative = {true, true, true};
  const NameBase names = Names("one\ntwo\nthree\n\n");
  Unpacked(a.Bytes(), names);
  test::WriteFile(In("two"), "two's own bytes");
  Run(names);
  const std::string bytes = New();
  const std::vector<ArchiveEntry> table = Table(bytes);
  EXPECT_EQ(table[0].offset, table[2].offset);
  EXPECT_NE(table[1].offset, table[0].offset);
  EXPECT_EQ(Content(bytes, table[1]), "two's own bytes");
  EXPECT_EQ(Content(bytes, table[2]), "the shared bytes");
  // Header 4, table 3 * 12, "the shared bytes" 16 and "two's own bytes" 15 make 71 bytes, which
  // leaves no room for a second copy or for padding.
  EXPECT_EQ(bytes.size(), 4 + 3 * 12 + 16 + 15u) << "the shared bytes are there once";
}

TEST_F(Repacking, TooManyEntriesIsAnErrorBeforeAnythingIsWritten) {
  // The original already holds the most entries allowed, so the one stray file, which counts
  // because add is set, brings the total to 1048576 = 0x100000.
  test::WriteFile(original_path, test::Table(kMaxEntryCount, std::vector<ArchiveEntry>(kMaxEntryCount)));
  fs::create_directories(In("more"));
  test::WriteFile(In("more/one.txt"), "one too many");
  const std::string message = RunExpectingError(Names(""), true);
  EXPECT_NE(message.find("1048576 entries"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(new_path));
}

// A sparse original: an entry of nearly 4 GiB, then one that would have to start past 4 GiB.
TEST_F(Repacking, OffsetPast4GiBIsAnErrorBeforeAnythingIsWritten) {
  // "huge" starts at 28, right behind the table, and ends at 28 + 4294967280 = 4294967308, past
  // what a 32-bit offset can hold. Offsets 28 and 10 give an alignment of 2, so "small" is not
  // moved any further.
  test::WriteFile(original_path, test::Table(2, {{H("huge"), 28, 0xFFFFFFF0}, {H("small"), 10, 4}}));
  // Extends the file with zeros so that the range of "huge" lies within it; otherwise the repack
  // would fail on a range past the end instead. The folder stays empty, so both entries are kept.
  fs::resize_file(original_path, 28 + std::uint64_t{0xFFFFFFF0});
  fs::create_directories(folder);
  const std::string message = RunExpectingError(Names("huge\nsmall\n\n"));
  EXPECT_NE(message.find("\"small\" would start at offset 4294967308"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(new_path));
}

TEST_F(Repacking, FileOf4GiBIsAnErrorBeforeAnythingIsWritten) {
  ArchiveBuilder a;
  a.Add(H("big.bin"), "small for now");
  const NameBase names = Names("big.bin\n\n");
  Unpacked(a.Bytes(), names);
  // 2^32 bytes is one more than the 32-bit size of an entry can hold. The file is enlarged after
  // unpacking, so the original itself stays small and valid.
  fs::resize_file(In("big.bin"), std::uint64_t{1} << 32);
  const std::string message = RunExpectingError(names);
  EXPECT_NE(message.find("is too large for a DAT archive: 4294967296 bytes"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(new_path));
}

struct BadOriginalCase {
  const char* what;
  std::string bytes;
  const char* message_start;
};

class BadOriginal : public Repacking, public ::testing::WithParamInterface<BadOriginalCase> {};

TEST_P(BadOriginal, IsAnErrorAndNothingIsWritten) {
  test::WriteFile(original_path, GetParam().bytes);
  fs::create_directories(folder);
  EXPECT_TRUE(RunExpectingError(Names("")).starts_with(GetParam().message_start)) << GetParam().what;
  EXPECT_FALSE(fs::exists(new_path));
}

// The second archive announces two records but holds one, 16 bytes where 28 are needed. The third
// has a sound table, but its range ends at 110 in a file of 16 bytes, and with no file in the
// folder to replace it the entry has to be read from there.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadOriginal,
    ::testing::Values(BadOriginalCase{"count too large", test::Table(0x100000), "Invalid DAT archive!"},
                      BadOriginalCase{"table cut short", test::Table(2, {{1, 0, 0}}), "Invalid DAT archive!"},
                      BadOriginalCase{"a kept range past the end", test::Table(1, {{7, 10, 100}}),
                                      "Entry 1 (\"__Unknown\\00000007\") reaches past the end"}));

TEST_F(Repacking, MissingFolderIsAnError) {
  test::WriteFile(original_path, test::Table(0));
  EXPECT_EQ(RunExpectingError(Names("")), "No folder \"" + folder + "\" to repack from");
}

TEST_F(Repacking, NewMayBeTheOriginal) {
  ArchiveBuilder a;
  a.Add(H("file"), "before");
  const NameBase names = Names("file\n\n");
  Unpacked(a.Bytes(), names);
  test::WriteFile(In("file"), "after");
  // The original is then both the source and the target, so its content must have been read before
  // the replacement takes its place.
  new_path = original_path;
  Run(names);
  const std::string bytes = test::ReadFile(original_path);
  EXPECT_EQ(Content(bytes, Table(bytes).at(0)), "after");
  EXPECT_EQ(Beside(), (std::set<std::string>{"data", "data.dat"}));
}

// The system's file system, but the new archive's writes fail once it has taken a given
// number of bytes, as on a full disk.
class FullDisk final : public test::SystemFileSystem {
 public:
  explicit FullDisk(std::uint64_t room) : room_(room) {}
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override {
    // The qualified call makes the real replacement file; without the class name it would call
    // this override again without end.
    return std::make_unique<Limited>(test::SystemFileSystem::CreateReplacement(target), room_);
  }

 private:
  class Limited final : public NewFile {
   public:
    Limited(std::unique_ptr<NewFile> file, std::uint64_t room) : file_(std::move(file)), room_(room) {}
    void Write(std::span<const std::byte> bytes) override {
      // Checked before anything is passed on, so a write that does not fit writes nothing and the
      // subtraction below cannot wrap. The exception leaves the new file without a Commit.
      if (bytes.size() > room_) throw Error(kStreamWriteError);
      room_ -= bytes.size();
      file_->Write(bytes);
    }
    bool Commit() override { return file_->Commit(); }

   private:
    std::unique_ptr<NewFile> file_;
    std::uint64_t room_;
  };

  std::uint64_t room_;
};

class FailureMidWrite : public Repacking {
 protected:
  // An original with a changed file in the middle, and a NEW that stands from before.
  void SetUp() override {
    ArchiveBuilder a;
    a.Add(H("first"), std::string(100000, 'f'));
    a.Add(H("changed"), "old");
    a.Add(H("last"), std::string(100000, 'l'));
    original = a.Bytes();
    Unpacked(original, names);
    test::WriteFile(In("changed"), std::string(5000, 'c'));
    test::WriteFile(new_path, "an older new archive");
  }
  void ExpectUntouched() {
    EXPECT_TRUE(test::ReadFile(original_path) == original);
    EXPECT_EQ(New(), "an older new archive");
    EXPECT_EQ(Beside(), (std::set<std::string>{"data", "data.dat", "new.dat"})) << "no temporary is left";
  }

  NameBase names = Names("first\nchanged\nlast\n\n");
  std::string original;
};

TEST_F(FailureMidWrite, AFullDiskLeavesBothArchivesAsTheyWere) {
  // The table, "first" and "changed" take 4 + 36 + 100000 + 5000 = 105040 bytes, so the room runs
  // out within "last", when much of the new archive is already written.
  FullDisk full(150000);
  try {
    Repack({original_path, folder, new_path, false}, names, full);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), kStreamWriteError);
  }
  ExpectUntouched();
}

TEST_F(FailureMidWrite, AFileThatChangesAfterThePlanLeavesBothArchivesAsTheyWere) {
  std::unique_ptr<ReadableFile> archive = system->OpenArchive(original_path);
  // Planning and writing are called separately here so that the file can change in between. The
  // plan was made for 5000 bytes and has fixed the offsets behind them, so the 7 bytes now found
  // cannot be fitted in.
  const RepackPlan plan = PlanRepack(*archive, {original_path, folder, new_path, false}, names, *system);
  test::WriteFile(In("changed"), "shorter");
  try {
    WriteRepack(std::move(archive), plan, *system, new_path);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "The file \"" + In("changed").string() + "\" changed while the archive was written");
  }
  ExpectUntouched();
}

TEST_F(FailureMidWrite, TheSameRunWithRoomSucceeds) {
  // The counterpart to the full disk: about 205000 bytes fit into 1048576, which shows that the
  // failure there comes from the limit and not from the wrapper.
  FullDisk roomy(1 << 20);
  Repack({original_path, folder, new_path, false}, names, roomy);
  EXPECT_EQ(Content(New(), Table(New()).at(1)), std::string(5000, 'c'));
}

}  // namespace
}  // namespace mv
