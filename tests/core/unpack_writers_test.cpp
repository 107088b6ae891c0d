// unpack_writers_test.cpp: entries written several at once give exactly the results of writing
// them one after another; large ranges copied by the system still fail past the archive's end.
#include <gtest/gtest.h>

#include <atomic>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/entry_files.h"
#include "core/error.h"
#include "core/hash_text.h"
#include "core/list_archive.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "platform/system.h"
#include "tests/system_file_system.h"
#include "tests/test_support.h"
#include "core/unpack.h"

namespace mv {
namespace {

using test::ArchiveBuilder;
using Tree = std::map<std::string, std::string>;

std::uint32_t H(const std::string& name) { return test::NameHash(name); }

// What a run shows and leaves, with the scratch folder's path taken out of messages.
struct Outcome {
  Tree tree;
  std::vector<std::string> rows;
  std::string error;
  std::string caption;
  std::string current_name;
  UnpackSummary summary;
};

void ExpectSame(const Outcome& one_by_one, const Outcome& at_once) {
  EXPECT_EQ(at_once.tree, one_by_one.tree);
  EXPECT_EQ(at_once.rows, one_by_one.rows);
  EXPECT_EQ(at_once.error, one_by_one.error);
  EXPECT_EQ(at_once.caption, one_by_one.caption);
  EXPECT_EQ(at_once.current_name, one_by_one.current_name);
  EXPECT_EQ(at_once.summary.listed, one_by_one.summary.listed);
  EXPECT_EQ(at_once.summary.written, one_by_one.summary.written);
  EXPECT_EQ(at_once.summary.skipped, one_by_one.summary.skipped);
  EXPECT_EQ(at_once.summary.bytes_written, one_by_one.summary.bytes_written);
}

// What the threads of a run have done so far. The holds of the tests below wait for a state
// of the run, never for a time, so that they hold the same on a loaded machine as on an idle one.
class RunEvents {
 public:
  // Applies change under the lock and wakes every waiter.
  void Note(const std::function<void(RunEvents&)>& change) {
    {
      std::lock_guard lock(mutex_);
      change(*this);
    }
    changed_.notify_all();
  }
  void WaitUntil(const std::function<bool(const RunEvents&)>& reached) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached(*this); });
  }

  // Read them in WaitUntil's condition, or once the run is over.
  int placed = 0;   // new files given their names
  int offered = 0;  // entries the run has come to, in table order
  int rows = 0;     // rows shown

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

class OutcomeView final : public UnpackView {
 public:
  OutcomeView(Outcome& out, RunEvents* events) : out_(out), events_(events) {}
  void SetCaption(const std::string& caption) override { out_.caption = caption; }
  void SetCurrentName(const std::string& name) override { out_.current_name = name; }
  void ClearRows() override { out_.rows.clear(); }
  void AppendRow(const ArchiveEntry& entry, const std::string& name) override {
    out_.rows.push_back(name + "|" + HashText(entry.offset) + "|" + std::to_string(entry.size));
    if (events_ != nullptr) events_->Note([](RunEvents& e) { ++e.rows; });
  }
  void ShowMessage(std::string_view, std::string_view, MessageIcon) override {}

 private:
  Outcome& out_;
  RunEvents* events_;
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// An archive and its name list, with what stands in the output folder before the run.
struct Case {
  const char* what;
  ArchiveBuilder archive;
  std::string list;
  std::function<void(const std::filesystem::path& output)> before;
};

// through: the file system to unpack with instead of the system's; events: where the run
// reports what it has done.
Outcome Unpacked(const Case& c, unsigned writers, FileSystem* through = nullptr, RunEvents* events = nullptr) {
  test::ScratchFolder scratch;
  const std::string archive_path = scratch.text() + "data.dat";
  test::WriteFile(archive_path, c.archive.Bytes());
  if (c.before) c.before(scratch.path() / "data");
  std::unique_ptr<FileSystem> system = NewSystemFileSystem();
  FileSystem& fs = through != nullptr ? *through : *system;
  NameBase names;
  names.names = NameList::FromBytes(c.list);
  names.index = HashIndex::Build(names.names);

  Outcome out;
  OutcomeView view(out, events);
  UnpackRequest request{archive_path, "", {}, writers};
  // Every entry is taken; the filter is asked about each, in table order, as the run comes to it.
  if (events != nullptr)
    request.include = [events](std::string_view) {
      events->Note([](RunEvents& e) { ++e.offered; });
      return true;
    };
  try {
    RunUnpack(request, names, fs, view, out.summary);
  } catch (const Error& e) {
    out.error = Replaced(e.what(), scratch.text(), "<scratch>/");
  }
  out.tree = test::ReadTree(scratch.path() / "data");
  return out;
}

// count entries spread over folders of their own, sizes up to a few buffers.
void AddSpread(ArchiveBuilder& a, std::string& list, const std::string& stem, int count) {
  for (int k = 0; k < count; ++k) {
    const std::string name = stem + std::to_string(k % 17) + "\\e" + std::to_string(k) + ".bin";
    list += name + "\r\n";
    a.Add(H(name), std::string(static_cast<std::size_t>(k * 997 % 70000), static_cast<char>('a' + k % 26)));
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  {
    Case c{"many entries in many folders", {}, "", {}};
    AddSpread(c.archive, c.list, "f", 300);
    cases.push_back(std::move(c));
  }
  {
    Case c{"repeated names, next to each other and far apart", {}, "", {}};
    c.list = "dup.bin\r\nDUP.BIN\r\n";
    c.archive.Add(H("dup.bin"), "first");
    c.archive.Add(H("DUP.BIN"), "second, same Name");
    AddSpread(c.archive, c.list, "g", 100);
    c.archive.Add(H("dup.bin"), "third");
    cases.push_back(std::move(c));
  }
  {
    Case c{"a file where a later entry needs a folder", {}, "a\\b\r\na\\b\\c\r\n", {}};
    AddSpread(c.archive, c.list, "h", 60);
    c.archive.Add(H("a\\b"), "file b");
    AddSpread(c.archive, c.list, "i", 60);
    c.archive.Add(H("a\\b\\c"), "file c");
    AddSpread(c.archive, c.list, "j", 200);
    cases.push_back(std::move(c));
  }
  {
    Case c{"a folder where a later entry is a file", {}, "k\\l\\m\r\nk\\l\r\n", {}};
    c.archive.Add(H("k\\l\\m"), "file m");
    AddSpread(c.archive, c.list, "n", 60);
    c.archive.Add(H("k\\l"), "file l");
    AddSpread(c.archive, c.list, "o", 200);
    cases.push_back(std::move(c));
  }
  {
    Case c{"a range past the end between entries", {}, "big\r\n", {}};
    AddSpread(c.archive, c.list, "p", 80);
    c.archive.AddRaw(H("big"), 0, 0x7FFFFFFF);
    AddSpread(c.archive, c.list, "q", 200);
    cases.push_back(std::move(c));
  }
  {
    Case c{"folders and files that stood before the run", {}, "", {}};
    AddSpread(c.archive, c.list, "r", 100);
    c.before = [](const std::filesystem::path& output) {
      std::filesystem::create_directories(output / "r3");
      test::WriteFile(output / "r3" / "e3.bin", "mine");
      test::WriteFile(output / "r3" / "e20.bin", "mine too");
    };
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(UnpackWriters, SeveralAtOnceGiveTheResultsOfOneAtATime) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const Outcome one = Unpacked(c, 1);
    ExpectSame(one, Unpacked(c, 4));
    ExpectSame(one, Unpacked(c, 2));
  }
}

// Where the run has put a file or a folder at an entry's target, what stands there decides
// before the entry's range is read, as where something stood before the run: a range past the
// archive's end is then the skip, or the create error of the folder, not a read error.
TEST(UnpackWriters, WhatTheRunPutAtATargetDecidesBeforeItsRangeIsRead) {
  struct Expected {
    Case c;
    const char* error_start;  // "" for none
    std::uint64_t shared_name;
  };
  std::vector<Expected> cases;
  {
    Case c{"a Name again far apart, its range past the end", {}, "dup.bin\r\n", {}};
    c.archive.Add(H("dup.bin"), "first");
    AddSpread(c.archive, c.list, "t", 100);
    c.archive.AddRaw(H("dup.bin"), 0, 0x7FFFFFFF);
    cases.push_back({std::move(c), "", 1});
  }
  {
    Case c{"a folder of the run where a file goes, its range past the end", {}, "k\\l\\m\r\nk\\l\r\n", {}};
    c.archive.Add(H("k\\l\\m"), "file m");
    AddSpread(c.archive, c.list, "u", 100);
    c.archive.AddRaw(H("k\\l"), 0, 0x7FFFFFFF);
    cases.push_back({std::move(c), "Cannot create file ", 0});
  }
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.c.what);
    const Outcome one = Unpacked(e.c, 1);
    EXPECT_TRUE(one.error.starts_with(e.error_start) && (one.error.empty() == (*e.error_start == '\0'))) << one.error;
    EXPECT_EQ(one.summary.shared_name, e.shared_name);
    ExpectSame(one, Unpacked(e.c, 4));
  }
}

TEST(UnpackWriters, SecondRunWritesNothing) {
  test::ScratchFolder scratch;
  ArchiveBuilder a;
  std::string list;
  AddSpread(a, list, "s", 200);
  const std::string archive_path = scratch.text() + "data.dat";
  test::WriteFile(archive_path, a.Bytes());
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  NameBase names;
  names.names = NameList::FromBytes(list);
  names.index = HashIndex::Build(names.names);
  Outcome out;
  OutcomeView view(out, nullptr);
  UnpackRequest request{archive_path, "", {}, 4};
  RunUnpack(request, names, *fs, view, out.summary);
  const Tree first = test::ReadTree(scratch.path() / "data");
  UnpackSummary again;
  RunUnpack(request, names, *fs, view, again);
  EXPECT_EQ(test::ReadTree(scratch.path() / "data"), first);
  EXPECT_EQ(again.written, 0u);
  EXPECT_EQ(again.skipped, 200u);
}

// The system's file system, reporting to events every file it places. Before it starts a new
// file it calls hold with the target, on the thread that writes it, which may wait there.
class HeldFileSystem final : public test::SystemFileSystem {
 public:
  using Hold = std::function<void(const std::string& target)>;
  HeldFileSystem(RunEvents& events, Hold hold) : events_(events), hold_(std::move(hold)) {}
  std::unique_ptr<NewFile> CreateNewFile(const std::string& target) override {
    hold_(target);
    return std::make_unique<Counted>(test::SystemFileSystem::CreateNewFile(target), events_);
  }
  std::unique_ptr<NewFile> CreateNewFileCheckedAtCommit(const std::string& target) override {
    hold_(target);
    return std::make_unique<Counted>(test::SystemFileSystem::CreateNewFileCheckedAtCommit(target), events_);
  }
  // Four writers on any machine: how far the others run ahead of a held entry then does not
  // depend on the number of cores.
  unsigned EntryWriters() const override { return 4; }

 private:
  class Counted final : public NewFile {
   public:
    Counted(std::unique_ptr<NewFile> real, RunEvents& events) : real_(std::move(real)), events_(events) {}
    void Write(std::span<const std::byte> bytes) override { real_->Write(bytes); }
    std::uint64_t CopyFrom(ReadableFile& source, std::uint64_t offset, std::uint64_t size) override {
      return real_->CopyFrom(source, offset, size);
    }
    bool Commit() override {
      const bool placed = real_->Commit();
      if (placed) events_.Note([](RunEvents& e) { ++e.placed; });
      return placed;
    }

   private:
    std::unique_ptr<NewFile> real_;
    RunEvents& events_;
  };

  RunEvents& events_;
  Hold hold_;
};

// Entries that the one before must settle: while it is held back, the next may not make its
// folder or take its place.
TEST(UnpackWriters, AnEntryThatDependsOnOneBeingWrittenWaitsForIt) {
  std::unique_ptr<FileSystem> real = NewSystemFileSystem();
  if (real->EntryWriters() < 2) GTEST_SKIP() << "this file system writes one entry at a time";
  struct Dependent {
    const char* what;
    std::vector<std::string> names;  // the first is held back
  };
  const Dependent cases[] = {
      {"a file, then a file in a folder of its name", {"a\\b", "a\\b\\c"}},
      {"a file, another, then a file in a folder of its name", {"a\\b", "x", "a\\b\\c"}},
      {"the same Name twice", {"z", "Z"}},
      {"a file in a folder, then a file of the folder's name", {"k\\l\\m", "k\\l"}},
  };
  for (const Dependent& d : cases) {
    SCOPED_TRACE(d.what);
    // ahead.bin comes first and is held until the run has come to the last entry; the entry
    // after it is held until ahead.bin's row shows. The run shows that row only once it has
    // dealt with the last entry: at once if it went ahead with it, or while waiting for the held
    // entry, as it must. So the held entry is being written for as long as the last one could
    // have gone ahead, on any machine.
    Case c{d.what, {}, "ahead.bin\r\n", {}};
    c.archive.Add(H("ahead.bin"), "written first");
    for (const std::string& name : d.names) {
      c.list += name + "\r\n";
      c.archive.Add(H(name), "content of " + name);
    }
    const int entries = 1 + static_cast<int>(d.names.size());
    const std::string held_target = "/" + Replaced(d.names[0], "\\", "/");
    RunEvents events;
    HeldFileSystem held(events, [&](const std::string& target) {
      if (target.ends_with("/ahead.bin"))
        events.WaitUntil([&](const RunEvents& e) { return e.offered == entries; });
      else if (target.ends_with(held_target))
        events.WaitUntil([](const RunEvents& e) { return e.rows >= 1; });
    });
    ExpectSame(Unpacked(c, 1), Unpacked(c, 4, &held, &events));
  }
}

// The entries being written hold at most 64 MiB between them, however many the window has
// room for: a run that stops or fails finishes them first. Ten entries of 8 MiB share one
// range of the archive; the first is held until the run has come to the ninth, and the run
// must not come further while it is held, since the ninth's bytes would pass the bound.
TEST(UnpackWriters, TheEntriesBeingWrittenHoldABoundedNumberOfBytes) {
  std::unique_ptr<FileSystem> real = NewSystemFileSystem();
  if (real->EntryWriters() < 2) GTEST_SKIP() << "this file system writes one entry at a time";
  constexpr int kEntries = 10;
  constexpr std::uint32_t kSize = 8u << 20;
  Case c{"", {}, "", {}};
  c.archive.Add(H("big0"), std::string(kSize, 'x'));
  c.list = "big0\r\n";
  for (int k = 1; k < kEntries; ++k) {
    const std::string name = "big" + std::to_string(k);
    c.list += name + "\r\n";
    c.archive.AddRaw(H(name), static_cast<std::uint32_t>(kHeaderSize + kEntrySize * kEntries), kSize);
  }
  RunEvents events;
  int offered_while_held = 0;
  HeldFileSystem held(events, [&](const std::string& target) {
    if (!target.ends_with("/big0")) return;
    events.WaitUntil([&](const RunEvents& e) { return e.offered >= 9; });
    events.Note([&](RunEvents& e) { offered_while_held = e.offered; });
  });
  const Outcome at_once = Unpacked(c, 4, &held, &events);
  EXPECT_EQ(offered_while_held, 9);
  EXPECT_EQ(at_once.error, "");
  EXPECT_EQ(at_once.summary.written, kEntries);
  EXPECT_EQ(at_once.tree.size(), static_cast<std::size_t>(kEntries));
}

// Files below folder whose paths start with stem.
int FilesStartingWith(const std::filesystem::path& folder, const std::string& stem) {
  int files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
    if (item.is_regular_file() && std::filesystem::relative(item.path(), folder).string().starts_with(stem)) ++files;
  return files;
}

TEST(UnpackWriters, WhatLaterEntriesWroteGoesWhenAnEarlierOneFails) {
  std::unique_ptr<FileSystem> real = NewSystemFileSystem();
  if (real->EntryWriters() < 2) GTEST_SKIP() << "this file system writes one entry at a time";
  Case c{"", {}, "bad\r\n", {}};
  AddSpread(c.archive, c.list, "before", 10);
  c.archive.AddRaw(H("bad"), 0, 0x7FFFFFFF);
  AddSpread(c.archive, c.list, "after", 100);
  // The failing entry starts once the 10 entries before it and 20 after it are in place.
  RunEvents events;
  int later_in_place = 0;
  HeldFileSystem held(events, [&](const std::string& target) {
    if (!target.ends_with("/bad")) return;
    events.WaitUntil([](const RunEvents& e) { return e.placed >= 30; });
    later_in_place = FilesStartingWith(std::filesystem::path(target).parent_path(), "after");
  });
  const Outcome at_once = Unpacked(c, 4, &held, &events);
  EXPECT_GE(later_in_place, 20) << "later entries stood in place while the failing one was written";
  EXPECT_EQ(at_once.error, "Stream read error");
  ExpectSame(Unpacked(c, 1), at_once);
  for (const auto& [path, content] : at_once.tree) EXPECT_TRUE(path.starts_with("before")) << path;
}

// Ranges above a few buffers go through the system's own copy; past the archive's end they
// fail as the buffer does, and leave nothing.
TEST(UnpackWriters, LargeRangesAreCopiedWholeOrNotAtAll) {
  test::ScratchFolder scratch;
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
  test::WriteFile(scratch.path() / "data.dat", bytes);
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  std::unique_ptr<ReadableFile> archive = fs->OpenArchive(scratch.text() + "data.dat");
  std::vector<std::byte> buffer(kCopyBufferSize);
  struct Range {
    std::uint32_t offset, size;
    bool fits;
  };
  const Range ranges[] = {{0, 300000, true},      {123, 200000, true},   {230000, 70000, true},
                          {230001, 70000, false}, {0, 300001, false},    {299999, 65536, false},
                          {400000, 65536, false}, {0xFFFF0000, 0x20000, false}};
  int k = 0;
  for (const Range& r : ranges) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.size));
    const std::string target = scratch.text() + "out" + std::to_string(k++);
    if (r.fits) {
      EXPECT_TRUE(ExtractRange(*fs, target, *archive, r.offset, r.size, buffer));
      EXPECT_EQ(test::ReadFile(target), bytes.substr(r.offset, r.size));
    } else {
      try {
        ExtractRange(*fs, target, *archive, r.offset, r.size, buffer);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
      }
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

// An archive that cannot be read past a given offset, in a file system that is otherwise the system's.
class ArchiveReadFails final : public test::SystemFileSystem {
 public:
  explicit ArchiveReadFails(std::uint64_t readable) : readable_(readable) {}
  std::unique_ptr<ReadableFile> OpenArchive(const std::string& path) override {
    return std::make_unique<Cut>(test::SystemFileSystem::OpenArchive(path), readable_);
  }

 private:
  class Cut final : public ReadableFile {
   public:
    Cut(std::unique_ptr<ReadableFile> real, std::uint64_t readable) : real_(std::move(real)), readable_(readable) {}
    std::uint64_t Size() override { return real_->Size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
      if (offset + buffer.size() > readable_) throw Error("Stream read error");
      return real_->ReadAt(offset, buffer);
    }

   private:
    std::unique_ptr<ReadableFile> real_;
    std::uint64_t readable_;
  };
  std::uint64_t readable_;
};

// Lookups are made ahead in blocks; the listing still names every entry in table order, and
// a record that cannot be read ends it after the ones before it.
TEST(ListArchive, EveryEntryInTableOrderUpToARecordThatCannotBeRead) {
  test::ScratchFolder scratch;
  constexpr std::uint32_t kCount = 40000;
  std::string list;
  ArchiveBuilder a;
  for (std::uint32_t k = 0; k < kCount; ++k) {
    const std::string name = "d" + std::to_string(k % 50) + "\\n" + std::to_string(k);
    if (k % 3 != 0) list += name + "\n";
    a.AddRaw(H(name), k, k % 7);
  }
  test::WriteFile(scratch.path() / "data.dat", a.Bytes());
  NameBase names;
  names.names = NameList::FromBytes(list);
  names.index = HashIndex::Build(names.names);
  std::vector<std::string> expected;
  for (const ArchiveEntry& e : a.entries) expected.push_back(names.Lookup(e.name_hash) + "|" + HashText(e.offset));

  struct Cut {
    std::uint64_t readable;
    std::size_t listed;  // entries listed before the error; all of them when there is none
  };
  for (const Cut cut : {Cut{~0ull, kCount}, Cut{kHeaderSize + kEntrySize * 30000, 25600}, Cut{100, 0}}) {
    SCOPED_TRACE(cut.readable);
    ArchiveReadFails fs(cut.readable);
    std::vector<std::string> listed;
    std::string error;
    try {
      ListArchive(scratch.text() + "data.dat", names, fs, [&](const ArchiveEntry& e, const std::string& name) {
        listed.push_back(name + "|" + HashText(e.offset));
      });
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, cut.listed == kCount ? "" : "Stream read error");
    EXPECT_EQ(listed, std::vector<std::string>(expected.begin(), expected.begin() + static_cast<long>(cut.listed)));
  }
}

// The listing in two steps: what prepare left in a slot is there when each is called for the
// same entry, every entry is prepared once, and each sees them in table order. A failure of
// each ends the listing with the threads that prepare the next block ended too.
TEST(ListArchive, EachFindsWhatPrepareLeftForItsEntry) {
  test::ScratchFolder scratch;
  constexpr auto kCount = static_cast<std::uint32_t>(2 * kListBlock + 3000);
  ArchiveBuilder a;
  std::string list;
  for (std::uint32_t k = 0; k < kCount; ++k) {
    const std::string name = "n" + std::to_string(k);
    if (k % 2 == 0) list += name + "\n";
    a.AddRaw(H(name), k, 0);
  }
  test::WriteFile(scratch.path() / "data.dat", a.Bytes());
  NameBase names;
  names.names = NameList::FromBytes(list);
  names.index = HashIndex::Build(names.names);
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  std::unique_ptr<ReadableFile> archive = fs->OpenArchive(scratch.text() + "data.dat");

  for (const std::uint32_t fail_at : {kCount, std::uint32_t{kListBlock + 7}}) {
    SCOPED_TRACE(fail_at);
    std::vector<std::string> prepared(kListSlots);
    std::vector<std::atomic<int>> times_prepared(kCount);
    std::vector<std::uint32_t> seen;
    auto prepare = [&](std::size_t slot, const ArchiveEntry& e, const std::string& name) {
      prepared[slot] = name;
      ++times_prepared[e.offset];
    };
    auto each = [&](std::size_t slot, const ArchiveEntry& e) {
      if (e.offset == fail_at) throw Error("each failed");
      EXPECT_EQ(slot, e.offset % kListSlots);
      EXPECT_EQ(prepared[slot], names.Lookup(e.name_hash));
      seen.push_back(e.offset);
    };
    std::string error;
    try {
      ListArchive(*archive, names, prepare, each);
    } catch (const Error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, fail_at == kCount ? "" : "each failed");
    ASSERT_EQ(seen.size(), std::min(fail_at, kCount));
    for (std::uint32_t k = 0; k < seen.size(); ++k) {
      ASSERT_EQ(seen[k], k);
      ASSERT_EQ(times_prepared[k], 1) << k;
    }
  }
}

}  // namespace
}  // namespace mv
