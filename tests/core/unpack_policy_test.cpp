// unpack_policy_test.cpp: unpack with --overwrite and --dry-run: a replacement leaves the old
// file whole until the new one is complete, a failed one leaves it as it was, the first entry
// of a Name wins, and a dry run makes nothing yet counts as the run would.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "platform/system.h"
#include "tests/system_file_system.h"
#include "tests/test_support.h"
#include "core/unpack.h"

namespace mv {
namespace {

using test::ArchiveBuilder;
using Tree = std::map<std::string, std::string>;

// A replacement whose every write is watched: what stands at the target then is recorded, and
// the write fails once fail_after bytes of that file have gone through.
class WatchedReplacement final : public NewFile {
 public:
  WatchedReplacement(std::unique_ptr<NewFile> real, FileSystem& fs, std::string target, std::vector<std::string>& seen,
                     std::size_t fail_after)
      : real_(std::move(real)), fs_(fs), target_(std::move(target)), seen_(seen), left_(fail_after) {}
  void Write(std::span<const std::byte> bytes) override {
    seen_.push_back(fs_.ReadTextFile(target_));
    if (bytes.size() > left_) throw Error(kStreamWriteError);
    left_ -= bytes.size();
    real_->Write(bytes);
  }
  bool Commit() override {
    seen_.push_back(fs_.ReadTextFile(target_));
    return real_->Commit();
  }

 private:
  std::unique_ptr<NewFile> real_;
  FileSystem& fs_;
  std::string target_;
  std::vector<std::string>& seen_;
  std::size_t left_;
};

class WatchingFileSystem final : public test::SystemFileSystem {
 public:
  std::unique_ptr<NewFile> CreateOverwrite(const std::string& target) override {
    return std::make_unique<WatchedReplacement>(test::SystemFileSystem::CreateOverwrite(target), *this, target, seen,
                                                fail_after);
  }
  // No copy by the system: every byte goes through Write, where it is watched.
  std::vector<std::string> seen;  // the target's content at each write and at the commit
  std::size_t fail_after = SIZE_MAX;
};

// An archive of (Name, content) entries in table order.
ArchiveBuilder ArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  ArchiveBuilder archive;
  for (const auto& [name, content] : entries) archive.Add(test::NameHash(name), content);
  return archive;
}

class UnpackPolicy : public ::testing::Test {
 protected:
  // A file that stands in the output folder before the run.
  void Existing(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = scratch.path() / "out" / relative;
    std::filesystem::create_directories(path.parent_path());
    test::WriteFile(path, bytes);
  }

  UnpackSummary Run(const ArchiveBuilder& archive, const std::string& list, WritePolicy policy, FileSystem& fs) {
    test::WriteFile(scratch.path() / "data.dat", archive.Bytes());
    UnpackRequest request{scratch.text() + "data.dat", scratch.text() + "out", {}};
    request.policy = policy;
    UnpackSummary summary;
    test::QuietView view;
    EXPECT_EQ(RunUnpack(request, test::NamesFrom(list), fs, view, summary), ArchiveStatus::kValid);
    return summary;
  }
  Tree Out() { return test::ReadTree(scratch.path() / "out"); }

  test::ScratchFolder scratch;
  std::unique_ptr<FileSystem> real = NewSystemFileSystem();
};

TEST_F(UnpackPolicy, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
  ArchiveBuilder archive;
  const std::string big(3 * kCopyBufferSize + 5, 'n');  // several writes
  archive.Add(test::NameHash("a\\big.bin"), big);
  Existing("a/big.bin", "old bytes");
  WatchingFileSystem fs;
  const UnpackSummary summary = Run(archive, "a\\big.bin", {.replace_existing = true}, fs);
  ASSERT_GE(fs.seen.size(), 4u);
  for (const std::string& seen : fs.seen) EXPECT_EQ(seen, "old bytes");
  EXPECT_EQ(Out(), (Tree{{"a/big.bin", big}}));
  EXPECT_EQ((std::vector<std::uint64_t>{summary.written, summary.replaced, summary.skipped, summary.bytes_written}),
            (std::vector<std::uint64_t>{0, 1, 0, big.size()}));
}

TEST_F(UnpackPolicy, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
  const ArchiveBuilder archive = ArchiveOf({{"first.txt", "new first"},
                                                 {"second.bin", std::string(2 * kCopyBufferSize, 'n')}});
  Existing("first.txt", "old first");
  Existing("second.bin", "old second");
  WatchingFileSystem fs;
  fs.fail_after = kCopyBufferSize + 1;  // each file's budget: first.txt goes through, second.bin fails midway
  test::WriteFile(scratch.path() / "data.dat", archive.Bytes());
  UnpackRequest request{scratch.text() + "data.dat", scratch.text() + "out", {}};
  request.policy.replace_existing = true;
  UnpackSummary summary;
  test::QuietView view;
  try {
    RunUnpack(request, test::NamesFrom("first.txt\nsecond.bin"), fs, view, summary);
    ADD_FAILURE() << "the failed write was not reported";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), kStreamWriteError);
  }
  // The replacement that was done stays; the one that failed left the old file, and nothing else.
  EXPECT_EQ(Out(), (Tree{{"first.txt", "new first"}, {"second.bin", "old second"}}));
  EXPECT_EQ(summary.replaced, 1u);
}

TEST_F(UnpackPolicy, TheFirstEntryOfANameWinsAndNewFilesAreWritten) {
  const ArchiveBuilder archive = ArchiveOf(
      {{"x\\same.txt", "first of the name"}, {"x\\new.txt", "new"}, {"X\\SAME.TXT", "second of the name"}});
  Existing("x/same.txt", "old");
  const UnpackSummary summary = Run(archive, "x\\same.txt\nx\\new.txt\nX\\SAME.TXT", {.replace_existing = true}, *real);
  EXPECT_EQ(Out(), (Tree{{"x/same.txt", "first of the name"}, {"x/new.txt", "new"}}));
  EXPECT_EQ((std::vector<std::uint64_t>{summary.listed, summary.written, summary.replaced, summary.skipped,
                                        summary.shared_name}),
            (std::vector<std::uint64_t>{3, 1, 1, 0, 1}));
}

TEST_F(UnpackPolicy, ADryRunMakesNothingAndCountsAsTheRunWould) {
  const ArchiveBuilder archive = ArchiveOf({{"keep.txt", "k"}, {"deep\\er\\new.txt", "nn"}, {"keep.txt", "again"}});
  Existing("keep.txt", "old");
  const std::string list = "keep.txt\ndeep\\er\\new.txt";
  struct Case {
    bool replace;
    std::vector<std::uint64_t> counts;  // written, replaced, skipped, shared Name, bytes
  } cases[] = {{false, {1, 0, 1, 1, 2}}, {true, {1, 1, 0, 1, 3}}};
  for (const Case& c : cases) {
    const UnpackSummary planned = Run(archive, list, {.replace_existing = c.replace, .dry_run = true}, *real);
    EXPECT_EQ(Out(), (Tree{{"keep.txt", "old"}})) << "replace " << c.replace;
    EXPECT_EQ((std::vector<std::uint64_t>{planned.written, planned.replaced, planned.skipped, planned.shared_name,
                                          planned.bytes_written}),
              c.counts)
        << "replace " << c.replace;
  }
  // The real run does what the dry run said.
  const UnpackSummary done = Run(archive, list, {.replace_existing = true}, *real);
  EXPECT_EQ((std::vector<std::uint64_t>{done.written, done.replaced, done.skipped, done.shared_name,
                                        done.bytes_written}),
            (std::vector<std::uint64_t>{1, 1, 0, 1, 3}));
}

TEST_F(UnpackPolicy, ADryRunReportsAFolderAtATargetAsWritingWould) {
  const ArchiveBuilder archive = ArchiveOf({{"taken", "x"}});
  std::filesystem::create_directories(scratch.path() / "out" / "taken");
  test::WriteFile(scratch.path() / "data.dat", archive.Bytes());
  UnpackRequest request{scratch.text() + "data.dat", scratch.text() + "out", {}};
  request.policy.dry_run = true;
  UnpackSummary summary;
  test::QuietView view;
  EXPECT_THROW(RunUnpack(request, test::NamesFrom("taken"), *real, view, summary), Error);
  EXPECT_EQ(Out(), (Tree{{"taken/", ""}}));
}

}  // namespace
}  // namespace mv
