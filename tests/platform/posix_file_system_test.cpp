// posix_file_system_test.cpp: a held output folder is walked by handle and never through a
// link, runs into one folder take turns, replacements go through links and keep modes, and
// failures say what failed and the system's reason.
#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "core/messages.h"
#include "platform/posix/folders.h"
#include "tests/test_support.h"

namespace mv {
namespace {

namespace fs = std::filesystem;

// Runs PosixFileSystem on real folders, links and pipes in a scratch folder and then looks at what
// is on disk. The HeldOutput tests start with a hold on out/, which contains a real folder and a
// link to outside/; what they do below that root must never reach outside/ through a link. The
// remaining tests build their own scratch folder. A file goes through the same steps throughout:
// it is started, written and then committed, and Commit tells whether it was placed.
class HeldOutput : public ::testing::Test {
 protected:
  // The link is planted before the hold is taken, so each test begins with a link that the walk
  // has not yet met.
  void SetUp() override {
    fs::create_directories(scratch.path() / "out" / "real");
    fs::create_directories(scratch.path() / "outside");
    fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / "out" / "link");
    held = files.HoldOutputFolder(root, [] {}, {});
    ASSERT_FALSE(held->Failure());
  }
  // Of use to tests that put nothing into outside/ themselves; the others compare the contents of
  // the files there.
  bool OutsideIsEmpty() const { return fs::is_empty(scratch.path() / "outside"); }

  // The order of these members matters: root is built from scratch, and since members are
  // destroyed in reverse, the hold is released before the file system and the scratch folder go.
  test::ScratchFolder scratch;
  PosixFileSystem files;
  std::string root = scratch.text() + "out/";
  std::unique_ptr<HeldFolder> held;
};

TEST_F(HeldOutput, NoCallGoesThroughALinkBelowTheRoot) {
  EXPECT_EQ(files.Probe(root + "link/x"), PathKind::kMissing);
  EXPECT_EQ(files.Probe(root + "link"), PathKind::kFile) << "the link itself, not what it leads to";
  // The link leads to a folder that exists, so following it would succeed and leave sub in
  // outside/. The refusal has to come from the link itself.
  const FolderOutcome made = files.CreateFolder(root + "link/sub");
  EXPECT_EQ(made.kind, FolderOutcome::kFailed);
  EXPECT_EQ(made.error, std::errc::too_many_symbolic_link_levels);
  // A link to a folder is not accepted as a folder already found, because files would later be
  // written below it.
  const FolderOutcome at_link = files.CreateFolder(root + "link");
  EXPECT_EQ(at_link.kind, FolderOutcome::kFailed);
  EXPECT_EQ(at_link.error, std::errc::too_many_symbolic_link_levels);
  // Both ways to start a file must refuse at the start; the one that checks at commit puts off the
  // check of the file's own name, not that of the folders leading to it.
  for (auto create : {&FileSystem::CreateNewFile, &FileSystem::CreateNewFileCheckedAtCommit}) {
    try {
      (files.*create)(root + "link/x");
      // Reached when nothing was thrown, which would otherwise pass unnoticed.
      ADD_FAILURE() << "a file was started through the link";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), CreateErrorText(root + "link/x", "Too many levels of symbolic links"));
    }
  }
  EXPECT_TRUE(OutsideIsEmpty());
}

TEST_F(HeldOutput, AFolderSwappedForALinkAfterItWasWalkedKeepsTheWritesInside) {
  ASSERT_EQ(files.CreateFolder(root + "real/made").kind, FolderOutcome::kMade);
  // Started before the swap, so that the folder has already been walked and its handle is in use
  // when the name changes hands.
  std::unique_ptr<NewFile> first = files.CreateNewFileCheckedAtCommit(root + "real/made/a");
  // An open handle stays with the folder and not with its name, so after the rename it leads to
  // out/moved.
  fs::rename(scratch.path() / "out" / "real", scratch.path() / "out" / "moved");
  fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / "out" / "real");
  // A commit that looked the path up again would meet the new link here; going by the handle
  // places the file in moved/made.
  ASSERT_TRUE(first->Commit());
  EXPECT_TRUE(fs::exists(scratch.path() / "out" / "moved" / "made" / "a")) << "the walked folder, wherever it went";
  // The folder's handle is still known: a later file goes there too, never through the link.
  ASSERT_TRUE(files.CreateNewFile(root + "real/other")->Commit());
  EXPECT_TRUE(fs::exists(scratch.path() / "out" / "moved" / "other"));
  EXPECT_TRUE(OutsideIsEmpty());
}

TEST_F(HeldOutput, AFolderIsMadeOnlyOnceAndALinkWhereTheFileGoesIsASkip) {
  EXPECT_EQ(files.CreateFolder(root + "new").kind, FolderOutcome::kMade);
  EXPECT_EQ(files.CreateFolder(root + "new").kind, FolderOutcome::kFound);
  test::WriteFile(scratch.path() / "outside" / "file", "theirs");
  // The link stands exactly where the file is to go. Opening it for writing in the ordinary way
  // would follow it and change the file outside.
  fs::create_symlink(scratch.path() / "outside" / "file", scratch.path() / "out" / "new" / "f");
  // Starting succeeds although the name is taken, since this variant looks at the name at commit.
  std::unique_ptr<NewFile> file = files.CreateNewFileCheckedAtCommit(root + "new/f");
  file->Write(std::as_bytes(std::span<const char>("mine", 4)));
  // A taken name is an answer and not an error: false, with no exception, and what stood there is
  // untouched.
  EXPECT_FALSE(file->Commit());
  EXPECT_EQ(test::ReadFile(scratch.path() / "outside" / "file"), "theirs");
}

// An empty entry is complete as it is made: one call, only where nothing stands, never
// through a link, and the same answers as a new file's Commit.
TEST_F(HeldOutput, AnEmptyFileIsMadeOnlyWhereNothingStands) {
  test::WriteFile(scratch.path() / "out" / "real" / "theirs", "theirs");
  test::WriteFile(scratch.path() / "outside" / "file", "outside");
  fs::create_symlink(scratch.path() / "outside" / "file", scratch.path() / "out" / "real" / "to-outside");
  // Leads to a file that does not exist. A create that followed it would make outside/none, which
  // is checked for at the end.
  fs::create_symlink(scratch.path() / "outside" / "none", scratch.path() / "out" / "real" / "dangling");
  fs::create_directory(scratch.path() / "out" / "real" / "folder");
  struct Case {
    const char* below;
    // Carries no meaning in rows with an error, as the call then throws before it can answer.
    bool placed;
    const char* error;  // the system's reason, or none
  } cases[] = {
      {"real/new", true, nullptr},
      {"real/theirs", false, nullptr},
      {"real/to-outside", false, nullptr},
      {"real/dangling", false, nullptr},
      {"real/folder", false, "Is a directory"},
      {"link/new", false, "Too many levels of symbolic links"},
      {"missing/new", false, "No such file or directory"},
  };
  // There are three outcomes: true when the file was made, false when a file or link holds the
  // name, and an exception when a folder holds it or the way there cannot be walked.
  for (const Case& c : cases) {
    const std::string target = root + c.below;
    try {
      EXPECT_EQ(files.CreateEmptyFile(target), c.placed) << c.below;
      // Runs when nothing was thrown, and so fails for the rows that expect an error.
      EXPECT_EQ(c.error, nullptr) << c.below << " should have failed";
    } catch (const Error& e) {
      // If a row without an error throws, its text is compared with one that has an empty reason,
      // so the surprise is reported instead of ending the test.
      EXPECT_EQ(std::string(e.what()), CreateErrorText(target, c.error ? c.error : "")) << c.below;
    }
  }
  EXPECT_EQ(fs::file_size(scratch.path() / "out" / "real" / "new"), 0u);
  EXPECT_EQ(test::ReadFile(scratch.path() / "out" / "real" / "theirs"), "theirs");
  EXPECT_EQ(test::ReadFile(scratch.path() / "outside" / "file"), "outside");
  EXPECT_FALSE(fs::exists(scratch.path() / "outside" / "none"));
  EXPECT_TRUE(fs::is_empty(scratch.path() / "out" / "real" / "folder"));
}

// The walk resolves a folder in one call wherever the system lets it, and goes level by
// level where it does not: ctest runs these tests both ways (posix_tests_level_by_level).
TEST(FolderWalk, ResolvesInOneCallExactlyWhereTheSystemLetsIt) {
  // Set for the run in which openat2 is refused; the probe below is then skipped and the answer
  // must be no.
  if (std::getenv("MV_TEST_NO_OPENAT2") != nullptr) {
    EXPECT_FALSE(OpensBeneath()) << "openat2 is refused here, so every walk goes level by level";
    return;
  }
  // Zeroed first because the kernel rejects a mode other than 0 when no file is to be created.
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  // Asks the running kernel directly, so the expected answer suits the machine: an old kernel or a
  // sandbox that refuses the call gives a negative result, and OpensBeneath must then say no.
  const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how));
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(OpensBeneath(), fd >= 0);
}

// A process that may open few files keeps few folder handles: what does not fit is opened
// again for each use, and from its own walk, so a link swapped in for it is refused then.
TEST_F(HeldOutput, ALowLimitOnOpenFilesLimitsOnlyHowManyFoldersAreKept) {
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  // The old limits are kept for the end. Lowering the soft limit alone allows it to be raised
  // again without special rights.
  struct rlimit low = was;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Let go first: a plain assignment would release the old hold after the new one had been asked
  // for, and a second holder waits for the first. The new hold is taken under the low limit so
  // that it sizes itself by it.
  held.reset();
  held = files.HoldOutputFolder(root, [] {}, {});  // its walk keeps 32 folders
  // More than the 32 folders kept and more than the 64 files allowed, so a walk that held on to
  // every handle would run out.
  constexpr int kFolders = 120;
  // Each round visits every folder, as a table sorted by hash does.
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < kFolders; ++k) {
      const std::string folder = root + "real/f" + std::to_string(k);
      // Later rounds do not make the folders again; they have to reach them through a kept handle
      // or a new walk.
      if (round == 0) {
        ASSERT_EQ(files.CreateFolder(folder).kind, FolderOutcome::kMade);
      }
      std::unique_ptr<NewFile> file = files.CreateNewFileCheckedAtCommit(folder + "/" + std::to_string(round));
      // Differs for every pair of folder and round, for example 121 for folder 12 in round 1. File
      // names repeat from folder to folder, so the contents are what shows a file that landed in
      // the wrong one.
      const std::string bytes = std::to_string(k * 10 + round);
      file->Write(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
      ASSERT_TRUE(file->Commit()) << folder;
    }
  }
  ::setrlimit(RLIMIT_NOFILE, &was);
  // Read back after the limit is restored, so that the check itself is not short of files.
  for (int k = 0; k < kFolders; ++k)
    for (int round = 0; round < 3; ++round)
      ASSERT_EQ(test::ReadFile(scratch.path() / "out" / "real" / ("f" + std::to_string(k)) / std::to_string(round)),
                std::to_string(k * 10 + round));
  // The last folder made is beyond what the walk keeps: swapped for a link, it is refused.
  const fs::path last = scratch.path() / "out" / "real" / ("f" + std::to_string(kFolders - 1));
  // The same swap as in the earlier test with the opposite result: no handle was kept for this
  // folder, so the path is walked afresh and meets the link.
  fs::rename(last, scratch.path() / "out" / "moved");
  fs::create_directory_symlink(scratch.path() / "outside", last);
  try {
    files.CreateNewFileCheckedAtCommit(root + "real/f" + std::to_string(kFolders - 1) + "/x");
    ADD_FAILURE() << "a file was started through the link";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              CreateErrorText(root + "real/f" + std::to_string(kFolders - 1) + "/x", "Too many levels of symbolic links"));
  }
  EXPECT_TRUE(OutsideIsEmpty());
}

TEST(OutputFolderHold, ASecondHolderWaitsUntilTheFirstLetsGo) {
  test::ScratchFolder scratch;
  // Two separate objects stand in for two runs of the program.
  PosixFileSystem first_run, second_run;
  const std::string root = scratch.text() + "out/";
  std::unique_ptr<HeldFolder> first = first_run.HoldOutputFolder(root, [] {}, {});
  EXPECT_TRUE(first->Made());
  std::promise<void> waiting;
  // The second hold blocks, so it needs a thread of its own. Without launch::async the call might
  // be put off until get(), and the wait below would never end.
  std::future<std::unique_ptr<HeldFolder>> second = std::async(std::launch::async, [&] {
    // The callback tells that the holder has to wait. It must be called once at most, because
    // setting a promise twice throws.
    return second_run.HoldOutputFolder(root, [&] { waiting.set_value(); }, {});
  });
  waiting.get_future().wait();  // the second one said it waits
  // Must come before second.get(), which would otherwise wait for a hold that this thread still
  // has.
  first.reset();
  std::unique_ptr<HeldFolder> held = second.get();
  EXPECT_FALSE(held->Failure());
  EXPECT_FALSE(held->Made()) << "the first run made it";
}

TEST(OutputFolderHold, AFileWhereTheFolderGoesIsTheFailure) {
  test::ScratchFolder scratch;
  test::WriteFile(scratch.path() / "out", "a file");
  PosixFileSystem files;
  // The hold does not throw here: an object comes back in any case and carries the reason in
  // Failure, so callers must ask before they use it.
  EXPECT_EQ(files.HoldOutputFolder(scratch.text() + "out/", [] {}, {})->Failure(), std::errc::not_a_directory);
}

TEST(Replacement, ThroughALinkTheTargetIsReplacedTheLinkStaysAndTheModeIsKept) {
  test::ScratchFolder scratch;
  test::WriteFile(scratch.path() / "data.dat", "old");
  ::chmod((scratch.path() / "data.dat").c_str(), 0600);
  // A relative link, which is resolved from the folder the link is in.
  fs::create_symlink("data.dat", scratch.path() / "link.dat");
  PosixFileSystem files;
  // Follows the link to data.dat and replaces that file. CreateOverwrite, tested next, replaces
  // the link instead.
  std::unique_ptr<NewFile> file = files.CreateReplacement(scratch.text() + "link.dat");
  file->Write(std::as_bytes(std::span<const char>("new", 3)));
  ASSERT_TRUE(file->Commit());
  EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.dat"));
  EXPECT_EQ(test::ReadFile(scratch.path() / "data.dat"), "new");
  // The new contents must carry the 0600 set above, not the mode a newly made file would get.
  EXPECT_EQ(fs::status(scratch.path() / "data.dat").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Overwrite, ALinkAtTheTargetIsReplacedItselfAndWhereItLedStaysAsItWas) {
  test::ScratchFolder scratch;
  test::WriteFile(scratch.path() / "outside.txt", "outside");
  fs::create_directory(scratch.path() / "out");
  fs::create_symlink(scratch.path() / "outside.txt", scratch.path() / "out" / "a.txt");
  PosixFileSystem files;
  std::unique_ptr<HeldFolder> held = files.HoldOutputFolder(scratch.text() + "out/", [] {}, {});
  ASSERT_FALSE(held->Failure());
  // The target is below a held output folder, where writing through the link would change
  // outside.txt.
  std::unique_ptr<NewFile> file = files.CreateOverwrite(scratch.text() + "out/a.txt");
  file->Write(std::as_bytes(std::span<const char>("new", 3)));
  ASSERT_TRUE(file->Commit());
  EXPECT_FALSE(fs::is_symlink(scratch.path() / "out" / "a.txt"));
  EXPECT_EQ(test::ReadFile(scratch.path() / "out" / "a.txt"), "new");
  EXPECT_EQ(test::ReadFile(scratch.path() / "outside.txt"), "outside");
}

TEST(FolderListing, LinksAndSpecialFilesAreToldApart) {
  test::ScratchFolder scratch;
  test::WriteFile(scratch.path() / "file", "x");
  fs::create_directory(scratch.path() / "folder");
  fs::create_symlink("file", scratch.path() / "link");
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
  PosixFileSystem files;
  // A map, because the order in which a folder is listed is not fixed.
  std::map<std::string, PathKind> kinds;
  for (const FolderItem& item : files.ListFolder(scratch.text())) kinds[item.name] = item.kind;
  EXPECT_EQ(kinds, (std::map<std::string, PathKind>{{"file", PathKind::kFile},
                                                    {"folder", PathKind::kFolder},
                                                    {"link", PathKind::kLink},
                                                    {"pipe", PathKind::kSpecial}}));
  // Identity follows the link, so two names for one file compare equal, whereas ListFolder reports
  // the link as a link.
  EXPECT_EQ(files.Identity(scratch.text() + "link"), files.Identity(scratch.text() + "file"));
  EXPECT_NE(files.Identity(scratch.text() + "folder"), files.Identity(scratch.text() + "file"));
  // Nothing to identify gives an empty answer and no exception.
  EXPECT_FALSE(files.Identity(scratch.text() + "missing"));
}

// Each failure carries, besides its text, what failed and the system's own code, so that a
// caller acts on those and never on the text.
TEST(Errors, SayWhatFailedAndTheSystemsReason) {
  test::ScratchFolder scratch;
  fs::create_directory(scratch.path() / "folder");
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
  const std::string at = scratch.text();
  PosixFileSystem files;
  struct Case {
    const char* what;
    // Stored as a function so that the call happens inside the try below and not while the table
    // is being built.
    std::function<void()> call;
    ErrorKind kind;
    std::optional<std::errc> code;  // none: a reason of the program's, not the system's
    std::string text;
  };
  // The calls hold references to files and at, so both must outlive the table. No output folder is
  // held in this test.
  const Case cases[] = {
      {"an archive that is not there", [&] { files.OpenArchive(at + "missing.dat"); }, ErrorKind::kOpen,
       std::errc::no_such_file_or_directory, "Cannot open file \"" + at + "missing.dat\". No such file or directory"},
      {"an archive that is a folder", [&] { files.OpenArchive(at + "folder"); }, ErrorKind::kOpen,
       std::errc::is_a_directory, "Cannot open file \"" + at + "folder\". Is a directory"},
      {"an archive that is a pipe", [&] { files.OpenArchive(at + "pipe"); }, ErrorKind::kOpen, std::nullopt,
       "Cannot open file \"" + at + "pipe\". Not a regular file"},
      {"a name list that is not there", [&] { files.ReadTextFile(at + "missing.list"); }, ErrorKind::kOpen,
       std::errc::no_such_file_or_directory, "Cannot open file \"" + at + "missing.list\". No such file or directory"},
      {"a new file where a folder stands", [&] { files.CreateNewFile(at + "folder"); }, ErrorKind::kCreate,
       std::errc::is_a_directory, "Cannot create file \"" + at + "folder\". Is a directory"},
      {"a new file in a folder that is not there", [&] { files.CreateNewFile(at + "none/a.bin"); },
       ErrorKind::kCreate, std::errc::no_such_file_or_directory,
       "Cannot create file \"" + at + "none/a.bin\". No such file or directory"},
      {"a listing of a folder that is not there", [&] { files.ListFolder(at + "none"); }, ErrorKind::kOpen,
       std::errc::no_such_file_or_directory, "Cannot open file \"" + at + "none\". No such file or directory"},
  };
  for (const Case& c : cases) {
    // Names the row in each failure message, since the checks below are the same for all rows.
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      // The pipe row has no code: the program itself turns the pipe down, so there is no system
      // error to pass on.
      if (c.code) EXPECT_EQ(e.code(), *c.code);
      else EXPECT_FALSE(e.code());
      EXPECT_EQ(e.what(), c.text);
    }
  }
  // The answers that are no exception carry the code alone; the text is the caller's to make.
  const FolderOutcome file_in_the_way = files.CreateFolder(at + "pipe/sub");
  EXPECT_EQ(file_in_the_way.kind, FolderOutcome::kFailed);
  // A pipe stands where a folder is needed on the way to sub, and CreateFolder returns that reason
  // in its outcome instead of throwing.
  EXPECT_EQ(file_in_the_way.error, std::errc::not_a_directory);
  EXPECT_EQ(files.TooLongError(), std::errc::filename_too_long);
  EXPECT_EQ(SystemReasonText(files.TooLongError()), "File name too long");
}

}  // namespace
}  // namespace mv
