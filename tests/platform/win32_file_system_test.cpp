// win32_file_system_test.cpp: the Win32 file system against the real system calls: share modes,
// create-new placement, refused device and stream names, double-byte paths, error texts, 64-bit reads.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "core/paths.h"
#include "platform/system.h"
#include "tests/test_support.h"
#include "core/unpack.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_system.h"

namespace mv {
namespace {

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

// A handle that another program holds on a file while the test runs.
class HeldElsewhere {
 public:
  HeldElsewhere(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  ~HeldElsewhere() {
    if (held()) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// What another program gets when it tries to open path: 0 when it could, else the error code.
DWORD OpenErrorElsewhere(const std::string& path, DWORD access, DWORD share) {
  HeldElsewhere other(path, access, share);
  return other.held() ? 0 : ::GetLastError();
}

// The names in folder, hidden ones included.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTemporaryName(const std::string& name) { return name.starts_with(".mvdat-") && name.ends_with(".tmp"); }

bool IsFolderAt(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The file's bytes, read by its name in the system's code page, as the file system names it.
std::string ContentOf(const std::string& path) {
  std::string content;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot open " + path + ">";
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) content.append(chunk, got);
  ::CloseHandle(file);
  return content;
}

using test::QuietView;

class Win32Files : public ::testing::Test {
 protected:
  test::ScratchFolder scratch;
  std::string root = scratch.text();
  Win32FileSystem fs;

  std::string Put(const std::string& name, const std::string& content) {
    test::WriteFile(std::filesystem::path(root + name), content);
    return root + name;
  }

  // What stands in the scratch folder once the run of new files has ended.
  std::vector<std::string> EntriesAfterTheRun() {
    fs.EndNewFiles();
    return EntriesOf(root);
  }
};

// --- share modes ---

TEST_F(Win32Files, ArchiveHeldOpenElsewhereCannotBeOpened) {
  const std::string path = Put("data.dat", std::string(4, '\0'));
  HeldElsewhere other(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(other.held());
  try {
    fs.OpenArchive(path);
    FAIL() << "the archive opened while another program held it";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), OpenErrorText(path, SystemReasonText(Win32Code(ERROR_SHARING_VIOLATION))));
  }
}

TEST_F(Win32Files, OpenArchiveLetsNoOtherOpenerIn) {
  const std::string path = Put("data.dat", std::string(4, '\0'));
  {
    auto archive = fs.OpenArchive(path);
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    EXPECT_EQ(OpenErrorElsewhere(path, GENERIC_READ, all), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(OpenErrorElsewhere(path, GENERIC_WRITE, all), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // Released with the object: others may open it again at once.
  EXPECT_EQ(OpenErrorElsewhere(path, GENERIC_READ, 0), 0u);
}

struct NameListShareCase {
  const char* what;
  DWORD other_access;
  DWORD other_share;
  bool readable;
};

class NameListShare : public Win32Files, public ::testing::WithParamInterface<NameListShareCase> {};

TEST_P(NameListShare, OthersMayReadButNotWrite) {
  const NameListShareCase& c = GetParam();
  const std::string path = Put("FileNames.list", "a\r\nb\r\n");
  HeldElsewhere other(path, c.other_access, c.other_share);
  ASSERT_TRUE(other.held());
  if (c.readable) {
    EXPECT_EQ(fs.ReadTextFile(path), "a\r\nb\r\n");
    return;
  }
  try {
    fs.ReadTextFile(path);
    FAIL() << "the list was read while " << c.what;
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), OpenErrorText(path, SystemReasonText(Win32Code(ERROR_SHARING_VIOLATION))));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameListShare,
    ::testing::Values(NameListShareCase{"another reader has it", GENERIC_READ, FILE_SHARE_READ, true},
                      NameListShareCase{"a writer has it", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
                      NameListShareCase{"a reader lets nobody in", GENERIC_READ, 0, false}));

// --- new files ---

TEST_F(Win32Files, NewFileIsAnUnsharedTemporaryInAHiddenFolderUntilCommitted) {
  const std::string target = root + "entry.bin";
  auto file = fs.CreateNewFile(target);
  file->Write(Bytes("content"));

  const std::vector<std::string> entries = EntriesOf(root);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(IsTemporaryName(entries[0])) << entries[0];
  const std::string folder = root + entries[0];
  ASSERT_TRUE(IsFolderAt(folder)) << "the temporaries' folder";
  EXPECT_NE(::GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  const std::vector<std::string> temporaries = EntriesOf(folder + "\\");
  ASSERT_EQ(temporaries.size(), 1u);
  ASSERT_TRUE(IsTemporaryName(temporaries[0])) << temporaries[0];
  const std::string temp = folder + "\\" + temporaries[0];
  EXPECT_EQ(OpenErrorElsewhere(temp, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(::GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing under the real name yet";

  ASSERT_TRUE(file->Commit());
  EXPECT_EQ(ContentOf(target), "content");
  EXPECT_EQ(::GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_TRUE(EntriesOf(folder + "\\").empty()) << "the temporary took its name";
  EXPECT_EQ(EntriesAfterTheRun(), std::vector<std::string>{"entry.bin"}) << "the temporaries' folder is gone";
}

TEST_F(Win32Files, OneFolderOfTemporariesServesTheRunInAFolder) {
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
    auto file = fs.CreateNewFile(root + name);
    file->Write(Bytes(name));
    ASSERT_TRUE(file->Commit()) << name;
  }
  std::vector<std::string> entries = EntriesOf(root);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(IsTemporaryName(entries[0])) << entries[0];
  EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
            (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
  EXPECT_EQ(EntriesAfterTheRun(), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
}

TEST_F(Win32Files, CommitNeverReplacesAFile) {
  const std::string target = Put("entry.bin", "old");
  auto file = fs.CreateNewFile(target);
  file->Write(Bytes("new content"));
  EXPECT_FALSE(file->Commit());
  EXPECT_EQ(ContentOf(target), "old");
  EXPECT_EQ(EntriesAfterTheRun(), std::vector<std::string>{"entry.bin"}) << "the temporary is gone";
}

TEST_F(Win32Files, OfTwoWritersOfOneTargetTheFirstToCommitWins) {
  const std::string target = root + "entry.bin";
  auto first = fs.CreateNewFile(target);
  auto second = fs.CreateNewFile(target);
  first->Write(Bytes("first"));
  second->Write(Bytes("second"));
  EXPECT_TRUE(second->Commit());
  EXPECT_FALSE(first->Commit());
  EXPECT_EQ(ContentOf(target), "second");
  EXPECT_EQ(EntriesAfterTheRun(), std::vector<std::string>{"entry.bin"});
}

TEST_F(Win32Files, UncommittedFileLeavesNothing) {
  {
    auto file = fs.CreateNewFile(root + "entry.bin");
    file->Write(Bytes("half"));
  }
  EXPECT_TRUE(EntriesAfterTheRun().empty());
}

// Undoing the entries written ahead of a failure removes the folders the run made for them:
// the run's own folder of temporaries there, empty once its files are placed, does not keep
// one, while a folder that holds anything else stays.
TEST_F(Win32Files, FolderOfTheRunsTemporariesKeepsNoFolderFromItsUndo) {
  for (const bool other_file : {false, true}) {
    const std::string folder = root + "made\\";
    ASSERT_EQ(fs.CreateFolder(folder).kind, FolderOutcome::kMade);
    auto file = fs.CreateNewFile(folder + "entry.bin");
    file->Write(Bytes("x"));
    ASSERT_TRUE(file->Commit());
    if (other_file) Put("made\\other.txt", "not the run's");
    fs.RemoveFile(folder + "entry.bin");
    fs.RemoveEmptyFolder(folder);
    if (other_file) {
      EXPECT_EQ(EntriesAfterTheRun(), std::vector<std::string>{"made"});
      EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"other.txt"}) << "only the run's own went";
    } else {
      EXPECT_TRUE(EntriesAfterTheRun().empty());
    }
  }
}

// Core asks about a refusal and a read-only medium by their portable names.
TEST(Win32Codes, ARefusalAndAReadOnlyMediumHaveTheirPortableNames) {
  EXPECT_EQ(Win32Code(ERROR_ACCESS_DENIED), std::errc::permission_denied);
  EXPECT_EQ(Win32Code(ERROR_WRITE_PROTECT), std::errc::read_only_file_system);
  EXPECT_NE(Win32Code(ERROR_FILE_NOT_FOUND), std::errc::permission_denied);
  EXPECT_NE(Win32Code(ERROR_SHARING_VIOLATION), std::errc::read_only_file_system);
}

TEST_F(Win32Files, FolderAtTheTargetIsTheCreateError) {
  const std::string target = root + "entry.bin";
  ASSERT_TRUE(::CreateDirectoryA(target.c_str(), nullptr));
  try {
    fs.CreateNewFile(target);
    FAIL() << "a file was started where a folder stands";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), CreateErrorText(target, SystemReasonText(Win32Code(ERROR_ACCESS_DENIED))));
  }
  EXPECT_EQ(EntriesOf(root), std::vector<std::string>{"entry.bin"});
}

// A folder that Commit finds at the target is the create error, and the temporary goes: one
// made after the file was started, or one that stood before a start that left the look to Commit.
TEST_F(Win32Files, FolderAtTheTargetAtCommitIsTheCreateError) {
  struct Case {
    const char* what;
    bool checked_at_commit;
  };
  const std::string target = root + "entry.bin";
  for (const Case c : {Case{"made after the start", false}, Case{"there before a start checked at commit", true}}) {
    if (c.checked_at_commit) {
      ASSERT_TRUE(::CreateDirectoryA(target.c_str(), nullptr));
    }
    auto file = c.checked_at_commit ? fs.CreateNewFileCheckedAtCommit(target) : fs.CreateNewFile(target);
    file->Write(Bytes("content"));
    if (!c.checked_at_commit) {
      ASSERT_TRUE(::CreateDirectoryA(target.c_str(), nullptr));
    }
    try {
      file->Commit();
      ADD_FAILURE() << "the commit succeeded over a folder " << c.what;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), CreateErrorText(target, SystemReasonText(Win32Code(ERROR_ACCESS_DENIED)))) << c.what;
    }
    file.reset();
    EXPECT_EQ(EntriesAfterTheRun(), std::vector<std::string>{"entry.bin"}) << "the temporary is gone: " << c.what;
    ASSERT_TRUE(::RemoveDirectoryA(target.c_str())) << "the folder " << c.what << " stands as it was";
  }
}

TEST_F(Win32Files, MissingFolderIsTheCreateErrorWithTheSystemsText) {
  const std::string target = root + "missing\\entry.bin";
  try {
    fs.CreateNewFile(target);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), CreateErrorText(target, SystemReasonText(Win32Code(ERROR_PATH_NOT_FOUND))));
  }
}

// Starts a run (the child process below) that writes into target, calls meanwhile with its
// process id once it has written, and kills it before it commits.
void KillARunWhileItWrites(const std::string& target, const std::function<void(DWORD)>& meanwhile = nullptr) {
  const std::string event_name = "mvdat-test-written-" + std::to_string(::GetCurrentProcessId());
  HANDLE written = ::CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(written, nullptr);
  ::SetEnvironmentVariableA("MV_CHILD_TARGET", target.c_str());
  ::SetEnvironmentVariableA("MV_CHILD_EVENT", event_name.c_str());

  char self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  std::string command = std::string("\"") + self +
                        "\" --gtest_also_run_disabled_tests --gtest_filter=Win32ChildRun.DISABLED_WritesThenWaitsToBeKilled";
  // The child's report would only clutter this one's.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION child{};
  const BOOL started =
      ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  ::CloseHandle(nul);
  ASSERT_TRUE(started);
  ::SetEnvironmentVariableA("MV_CHILD_TARGET", nullptr);
  ::SetEnvironmentVariableA("MV_CHILD_EVENT", nullptr);

  HANDLE waits[] = {written, child.hProcess};
  const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, 60000);
  if (woke == WAIT_OBJECT_0 && meanwhile) meanwhile(child.dwProcessId);
  ::TerminateProcess(child.hProcess, 9);
  const DWORD ended = ::WaitForSingleObject(child.hProcess, 30000);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(written);
  ASSERT_EQ(woke, WAIT_OBJECT_0) << "the child did not get to write";
  ASSERT_EQ(ended, WAIT_OBJECT_0);
}

// A run killed while it writes leaves its hidden folder, empty, and nothing under the entry's
// name: its temporary went with its handle. The next run that writes there removes the folder
// and writes the entry whole.
TEST_F(Win32Files, KilledRunLeavesOnlyItsEmptyFolder) {
  const std::string target = root + "entry.bin";
  ASSERT_NO_FATAL_FAILURE(KillARunWhileItWrites(target));
  const std::vector<std::string> entries = EntriesOf(root);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_TRUE(IsTemporaryName(entries[0]) && IsFolderAt(root + entries[0])) << entries[0];
  EXPECT_EQ(EntriesOf(root + entries[0] + "\\"), std::vector<std::string>()) << "the killed run's temporary went with its handle";

  auto file = fs.CreateNewFile(target);
  file->Write(Bytes("whole"));
  EXPECT_TRUE(file->Commit());
  EXPECT_EQ(ContentOf(target), "whole");
  EXPECT_EQ(EntriesAfterTheRun(), (std::vector<std::string>{"entry.bin"})) << "the stopped run's folder is gone";
}

// A file that merely has a temporary's name is the user's, whatever its writer's id says.
TEST_F(Win32Files, AFileNamedLikeAStaleTemporaryStays) {
  const std::string looks_stale = Put(".mvdat-999999-0123456789abcdef.tmp", "mine");
  auto file = fs.CreateNewFile(root + "entry.bin");
  file->Write(Bytes("x"));
  EXPECT_TRUE(file->Commit());
  EXPECT_EQ(ContentOf(looks_stale), "mine");
}

// The sweep removes nothing but empty folders of temporaries of gone processes: a file in a
// stopped run's folder keeps the folder and itself, and names that only look like the tool's
// stay.
TEST_F(Win32Files, SweepRemovesNoFile) {
  ASSERT_NO_FATAL_FAILURE(KillARunWhileItWrites(root + "entry.bin"));
  const std::string stale = EntriesOf(root).at(0);
  Put(stale + "\\keep.txt", "not a temporary");
  Put(stale + "\\.mvdat-999999-0123456789abcdef.tmp", "nor this");
  Put(".mvdat-notes.tmp", "nor this");

  auto file = fs.CreateNewFile(root + "entry.bin");
  file->Write(Bytes("whole"));
  EXPECT_TRUE(file->Commit());
  EXPECT_EQ(EntriesAfterTheRun(), (std::vector<std::string>{stale, ".mvdat-notes.tmp", "entry.bin"}));
  EXPECT_EQ(EntriesOf(root + stale + "\\"), (std::vector<std::string>{".mvdat-999999-0123456789abcdef.tmp", "keep.txt"}));
}

// An empty folder of temporaries stays while its process runs, and goes with the first run
// after that process is gone that writes beside it.
TEST_F(Win32Files, FolderOfARunningProcessStays) {
  ASSERT_TRUE(::CreateDirectoryA((root + "sub").c_str(), nullptr));
  std::string folder_name;
  ASSERT_NO_FATAL_FAILURE(KillARunWhileItWrites(root + "sub\\entry.bin", [&](DWORD child) {
    folder_name = ".mvdat-" + std::to_string(child) + ".tmp";
    ASSERT_TRUE(::CreateDirectoryA((root + folder_name).c_str(), nullptr));
    auto file = fs.CreateNewFile(root + "while.bin");
    file->Write(Bytes("x"));
    EXPECT_TRUE(file->Commit());
    EXPECT_EQ(EntriesAfterTheRun(), (std::vector<std::string>{folder_name, "sub", "while.bin"})) << "the child runs";
  }));
  Win32FileSystem next_run;
  auto file = next_run.CreateNewFile(root + "after.bin");
  file->Write(Bytes("x"));
  EXPECT_TRUE(file->Commit());
  next_run.EndNewFiles();
  EXPECT_EQ(EntriesOf(root), (std::vector<std::string>{"after.bin", "sub", "while.bin"})) << "the child is gone";
}

TEST(Win32ChildRun, DISABLED_WritesThenWaitsToBeKilled) {
  const char* target = std::getenv("MV_CHILD_TARGET");
  const char* event_name = std::getenv("MV_CHILD_EVENT");
  ASSERT_TRUE(target && event_name) << "started by KillARunWhileItWrites";
  Win32FileSystem fs;
  auto file = fs.CreateNewFile(target);
  file->Write(Bytes("half"));
  HANDLE written = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, event_name);
  ASSERT_NE(written, nullptr);
  ::SetEvent(written);
  // Waits to be ended: the parent terminates this process as soon as the event is set.
  ::Sleep(INFINITE);
}

// --- device names and streams ---

struct RefusedCase {
  const char* name;  // below the scratch folder
};

class RefusedNames : public Win32Files, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedNames, NeverCreatedNorProbed) {
  const std::string path = root + GetParam().name;
  std::unique_ptr<HeldFolder> held = fs.HoldOutputFolder(root, [] {}, {});
  EXPECT_EQ(fs.Probe(path), PathKind::kMissing);
  EXPECT_EQ(fs.CreateFolder(path).kind, FolderOutcome::kFailed);
  try {
    fs.CreateNewFile(path);
    FAIL() << "a file was started at " << path;
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), CreateErrorText(path, SystemReasonText(Win32Code(ERROR_INVALID_NAME))));
  }
  held.reset();
  EXPECT_TRUE(EntriesAfterTheRun().empty());
}

// The run's own lock file stands at the top of the held folder, opened with no other opener:
// an entry of its name, in any letter case, is its create error, never a file that stands.
TEST_F(Win32Files, EntryNamedLikeTheLockFileIsItsCreateError) {
  std::unique_ptr<HeldFolder> held = fs.HoldOutputFolder(root, [] {}, {});
  for (const char* name : {".mvdat-lock", ".MVDAT-LOCK"}) {
    const std::string target = root + name;
    EXPECT_EQ(fs.Probe(target), PathKind::kMissing) << name;
    try {
      fs.CreateNewFileCheckedAtCommit(target);
      FAIL() << "a file was started at " << name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), CreateErrorText(target, SystemReasonText(Win32Code(ERROR_SHARING_VIOLATION))));
    }
    fs.RemoveFile(target);
  }
  ASSERT_TRUE(fs.CreateFolder(root + "below\\").kind == FolderOutcome::kMade);
  auto below = fs.CreateNewFile(root + "below\\.mvdat-lock");
  EXPECT_TRUE(below->Commit()) << "only the top of the folder holds the lock file";
  below.reset();
  EXPECT_NE(::GetFileAttributesA((root + ".mvdat-lock").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the lock file stands while the folder is held, an undo of its name notwithstanding";
  fs.EndNewFiles();
  held.reset();
  EXPECT_EQ(EntriesAfterTheRun(), std::vector<std::string>{"below"}) << "the lock file goes with the hold";
}

// Each level is walked from its parent's handle: a folder moved away after the run opened it
// keeps the run's later files from a new folder of its old name. Windows makes them in the
// moved folder; Wine names what it opens through a handle by the path that the handle was
// opened by, and refuses a file in a folder made below the moved one.
TEST_F(Win32Files, FolderMovedDuringTheRunGivesANewFolderOfItsNameNone) {
  std::unique_ptr<HeldFolder> held = fs.HoldOutputFolder(root, [] {}, {});
  ASSERT_EQ(fs.CreateFolder(root + "a\\").kind, FolderOutcome::kMade);
  ASSERT_TRUE(::MoveFileA((root + "a").c_str(), (root + "moved").c_str()));
  ASSERT_TRUE(::CreateDirectoryA((root + "a").c_str(), nullptr));
  bool placed = false;
  try {
    auto file = fs.CreateNewFile(root + "a\\x.txt");
    file->Write(Bytes("x"));
    placed = file->Commit();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(CreateErrorText(root + "a\\x.txt", ""), 0), 0u) << e.what();
  }
  fs.EndNewFiles();
  held.reset();
  EXPECT_TRUE(EntriesOf(root + "a\\").empty()) << "a file went into the new folder of the old name";
  // Wine cannot open the folder of temporaries again from the moved one to remove it; a
  // later run's sweep does.
  std::vector<std::string> moved = EntriesOf(root + "moved\\");
  std::erase_if(moved, IsTemporaryName);
  EXPECT_EQ(moved, placed ? std::vector<std::string>{"x.txt"} : std::vector<std::string>{});
}

// More folders than the run keeps handles of: a folder whose handles went is opened again for
// its next file, and each folder of temporaries goes at the end of the run all the same.
TEST_F(Win32Files, FoldersPastTheKeptHandlesAreWalkedAgainAndLeftClean) {
  constexpr int kFolders = 600;  // above the 512 kept
  std::unique_ptr<HeldFolder> held = fs.HoldOutputFolder(root, [] {}, {});
  const auto folder = [this](int k) { return root + "d" + std::to_string(k) + "\\"; };
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kFolders; ++k) {
      if (round == 0) {
        ASSERT_EQ(fs.CreateFolder(folder(k)).kind, FolderOutcome::kMade) << k;
      }
      auto file = fs.CreateNewFileCheckedAtCommit(folder(k) + "f" + std::to_string(round));
      file->Write(Bytes("x"));
      ASSERT_TRUE(file->Commit()) << k;
    }
  }
  fs.EndNewFiles();
  held.reset();
  for (int k = 0; k < kFolders; k += 97)
    EXPECT_EQ(EntriesOf(folder(k)), (std::vector<std::string>{"f0", "f1"})) << k;
  for (int k = 0; k < kFolders; ++k)
    ASSERT_EQ(EntriesOf(folder(k)).size(), 2u) << "a folder of temporaries stays in " << folder(k);
}

// Past MAX_PATH the calls take the "\\?\" form; the messages keep the path as given.
TEST_F(Win32Files, TargetsLongerThanMaxPathAreMade) {
  std::unique_ptr<HeldFolder> held = fs.HoldOutputFolder(root, [] {}, {});
  std::string folder = root;
  for (int level = 0; level < 3; ++level) {
    folder += std::string(100, static_cast<char>('a' + level)) + "\\";
    const FolderOutcome made = fs.CreateFolder(folder);
    ASSERT_EQ(made.kind, FolderOutcome::kMade) << folder.size() << " " << made.error.message();
  }
  const std::string target = folder + std::string(200, 'f');
  ASSERT_GT(target.size(), 500u);
  auto file = fs.CreateNewFile(target);
  file->Write(Bytes("long"));
  EXPECT_TRUE(file->Commit());
  EXPECT_EQ(fs.Probe(target), PathKind::kFile);
  EXPECT_EQ(fs.OpenFile(target)->Size(), 4u);
  auto again = fs.CreateNewFile(target);
  EXPECT_FALSE(again->Commit()) << "the file stands there";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedNames,
                         ::testing::Values(RefusedCase{"CON"}, RefusedCase{"nul"}, RefusedCase{"Aux.txt"},
                                           RefusedCase{"PRN.tar.gz"}, RefusedCase{"com1"}, RefusedCase{"LPT9.log"},
                                           RefusedCase{"a\\COM3\\b.txt"}, RefusedCase{"a/con/b"},
                                           RefusedCase{"stream.txt:hidden"}, RefusedCase{"a:b\\c"},
                                           RefusedCase{"x\\C:"}));

TEST_F(Win32Files, NamesThatOnlyLookLikeDevicesAreFiles) {
  for (const char* name : {"CONSOLE", "com10", "nulx.txt", "LPT", "xcon"}) {
    auto file = fs.CreateNewFile(root + name);
    file->Write(Bytes(name));
    EXPECT_TRUE(file->Commit()) << name;
    EXPECT_EQ(ContentOf(root + name), name);
  }
}

TEST(Win32Paths, DeviceOrStreamPathsByComponent) {
  PathStyle style = PathStyle::Windows();
  style.lead_byte[0x95] = true;
  struct Case {
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {"C:\\out\\a.txt", false},        {"c:out\\a.txt", false},        {"\\\\?\\C:\\out\\a.txt", false},
      {"\\\\server\\share\\a", false},  {"C:\\out\\CON", true},         {"C:\\out\\con.txt\\a", true},
      {"C:\\out\\a:b", true},           {"\\\\.\\C:\\a", true},         {"C:\\out\\COM1 .txt", true},
      {"C:\\out\\a\\NUL", true},        {"C:\\out/aux", true},
      // 0x95 0x5C is one double-byte character: "CON" after it is part of the same component.
      {"C:\\out\\\x95\\CON", false},    {"C:\\out\\\x95\\\\CON", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDeviceOrStreamPath(c.path, style), c.refused) << c.path;
}

// --- double-byte code pages ---

TEST(Win32Paths, LeadBytesOfASingleByteCodePageAreNone) {
  const PathStyle style = Win32PathStyle(1252);
  EXPECT_TRUE(style.windows);
  EXPECT_EQ(style.separator, '\\');
  EXPECT_EQ(std::count(style.lead_byte.begin(), style.lead_byte.end(), true), 0);
}

TEST(Win32Paths, LeadBytesOfShiftJis) {
  if (!::IsValidCodePage(932)) GTEST_SKIP() << "code page 932 is not installed";
  const PathStyle style = Win32PathStyle(932);
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(style.lead_byte[b], lead) << "byte " << b;
  }
}

TEST(Win32Paths, DoubleByteCharacterEndingInBackslashIsNoSeparator) {
  PathStyle style = PathStyle::Windows();
  style.lead_byte[0x95] = true;  // as in code page 932, where 0x95 0x5C is one character
  const std::string folder_name = "\x95\\";
  const std::string archive = "D:\\Game\\" + folder_name + "\\data.dat";
  PathParts parts = SplitPath(archive, style);
  EXPECT_EQ(parts.folder, "D:\\Game\\" + folder_name + "\\");
  EXPECT_EQ(parts.file, "data.dat");
  const std::string folder = "D:\\Game\\" + folder_name;
  parts = SplitPath(folder, style);
  EXPECT_EQ(parts.folder, "D:\\Game\\");
  EXPECT_EQ(parts.file, folder_name);

  Target target = ConfinedTarget("D:\\out\\", folder_name + "\\" + folder_name, style);
  EXPECT_EQ(target.folder, "D:\\out\\" + folder_name + "\\");
  EXPECT_EQ(target.path, "D:\\out\\" + folder_name + "\\" + folder_name);
  // Without the lead byte the same bytes are two separators and an empty component.
  target = ConfinedTarget("D:\\out\\", folder_name + "\\" + folder_name, PathStyle::Windows());
  EXPECT_EQ(target.path, "D:\\out\\\x95\\\x95\\");
}

// Runs only where the system's code page is 932 (CTest runs it so under Wine): Names whose
// double-byte characters end in the byte of "\\" unpack through the real file system calls.
TEST_F(Win32Files, ShiftJisNamesUnpackWhereTheirCharactersSay) {
  if (::GetACP() != 932) GTEST_SKIP() << "the system's code page is " << ::GetACP() << ", not 932";
  ASSERT_TRUE(fs.Style().lead_byte[0x95]);
  const std::string table = "\x95\x5c";  // one character, its second byte that of "\\"
  const std::string in_folder = table + "\\a.txt";
  const std::string device_like = table + "CON";  // not a device: "CON" is no component of its own
  test::ArchiveBuilder archive;
  archive.Add(mv_gethash(6, in_folder.c_str()), "in the folder");
  archive.Add(mv_gethash(6, device_like.c_str()), "a file");
  const std::string archive_path = Put("data.dat", archive.Bytes());
  NameBase names = LoadNameList(fs, Put("names.list", in_folder + "\r\n" + device_like + "\r\n"));
  QuietView view;
  UnpackSummary summary;
  ASSERT_EQ(RunUnpack({archive_path, root + "out", {}}, names, fs, view, summary), ArchiveStatus::kValid);
  EXPECT_EQ(EntriesOf(root + "out\\"), (std::vector<std::string>{table, device_like}));
  EXPECT_EQ(EntriesOf(root + "out\\" + table + "\\"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ContentOf(root + "out\\" + in_folder), "in the folder");
  EXPECT_EQ(ContentOf(root + "out\\" + device_like), "a file");
}

// An output folder whose name ends in such a character still gets its separator, so the
// entries go inside it rather than into a folder of a longer name beside it.
TEST_F(Win32Files, ShiftJisOutputFolderEndingInABackslashByteHoldsTheEntries) {
  if (::GetACP() != 932) GTEST_SKIP() << "the system's code page is " << ::GetACP() << ", not 932";
  const std::string table = "\x95\x5c";
  test::ArchiveBuilder archive;
  archive.Add(mv_gethash(6, "a.txt"), "inside");
  const std::string archive_path = Put("data.dat", archive.Bytes());
  NameBase names = LoadNameList(fs, Put("names.list", "a.txt\r\n"));
  QuietView view;
  UnpackSummary summary;
  ASSERT_EQ(RunUnpack({archive_path, root + "out" + table, {}}, names, fs, view, summary), ArchiveStatus::kValid);
  EXPECT_EQ(EntriesOf(root), (std::vector<std::string>{"data.dat", "names.list", "out" + table}));
  EXPECT_EQ(ContentOf(root + "out" + table + "\\a.txt"), "inside");
}

TEST(Win32Paths, StyleOfTheSystemFollowsItsCodePage) {
  Win32FileSystem fs;
  EXPECT_EQ(fs.Style().lead_byte, Win32PathStyle(::GetACP()).lead_byte);
}

// --- error texts ---

TEST(Win32Errors, SystemTextLosesItsClosingStopAndLineBreak) {
  char raw[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_FILE_NOT_FOUND, 0, raw, sizeof raw, nullptr);
  ASSERT_GT(length, 3u);
  const std::string text(raw, length);
  ASSERT_TRUE(text.ends_with(".\r\n")) << text;
  EXPECT_EQ(SystemReasonText(Win32Code(ERROR_FILE_NOT_FOUND)), text.substr(0, text.size() - 3));
  EXPECT_EQ(TrimSystemText("The system cannot find the file specified.\r\n"),
            "The system cannot find the file specified");
}

// The open error, which says what failed and carries Windows' own code besides its text.
TEST_F(Win32Files, MissingArchiveAndListAreTheOpenError) {
  const std::string path = root + "absent.dat";
  const std::string expected = OpenErrorText(path, SystemReasonText(Win32Code(ERROR_FILE_NOT_FOUND)));
  EXPECT_FALSE(expected.ends_with(".")) << expected;
  const std::function<void()> opens[] = {[&] { fs.OpenArchive(path); }, [&] { fs.ReadTextFile(path); }};
  for (const std::function<void()>& open : opens) {
    try {
      open();
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), expected);
      EXPECT_EQ(e.kind(), ErrorKind::kOpen);
      EXPECT_EQ(e.code(), Win32Code(ERROR_FILE_NOT_FOUND));
    }
  }
  // A folder that cannot be made says why with Windows' code alone; its text is the caller's.
  const FolderOutcome failed = fs.CreateFolder(root + "absent\\below\\");
  EXPECT_EQ(failed.kind, FolderOutcome::kFailed);
  EXPECT_EQ(&failed.error.category(), &Win32Category());
  EXPECT_NE(failed.error.value(), 0);
}

// --- reads at 64-bit offsets ---

// A sparse file with marks beyond 2 GiB and beyond 4 GiB.
class LargeArchive : public Win32Files {
 protected:
  static constexpr std::uint64_t kPast2GiB = 0x80000000ull;
  static constexpr std::uint64_t kPast4GiB = 0x100000004ull;
  std::string path = root + "large.dat";

  void SetUp() override {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD sparse = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &sparse, nullptr);
    WriteAt(file, 0, test::Table(1, {{mv_gethash(6, "deep\\high.txt"), static_cast<std::uint32_t>(kPast2GiB), 4}}));
    WriteAt(file, kPast2GiB, "high");
    WriteAt(file, kPast4GiB, "beyond");
    ::CloseHandle(file);
  }

  static void WriteAt(HANDLE file, std::uint64_t offset, const std::string& bytes) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    ASSERT_TRUE(::SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    ASSERT_EQ(put, bytes.size());
  }
};

TEST_F(LargeArchive, OffsetsPast2And4GiBArePositions) {
  auto archive = fs.OpenArchive(path);
  EXPECT_EQ(archive->Size(), kPast4GiB + 6);
  std::string got(6, '?');
  auto buffer = std::as_writable_bytes(std::span(got.data(), got.size()));
  EXPECT_EQ(archive->ReadAt(kPast2GiB, buffer.first(4)), 4u);
  EXPECT_EQ(got.substr(0, 4), "high");
  EXPECT_EQ(archive->ReadAt(kPast4GiB, buffer), 6u);
  EXPECT_EQ(got, "beyond");
  // At and past the end: fewer bytes, then none.
  EXPECT_EQ(archive->ReadAt(kPast4GiB + 2, buffer), 4u);
  EXPECT_EQ(archive->ReadAt(kPast4GiB + 6, buffer), 0u);
  EXPECT_EQ(archive->ReadAt(0xFFFFFFFFull * 4, buffer), 0u);
}

TEST_F(LargeArchive, EntryPast2GiBUnpacksWhole) {
  NameBase names = LoadNameList(fs, Put("names.list", "deep\\high.txt\r\n"));
  QuietView view;
  UnpackSummary summary;
  ASSERT_EQ(RunUnpack({path, root + "out", {}}, names, fs, view, summary), ArchiveStatus::kValid);
  EXPECT_EQ(ContentOf(root + "out\\deep\\high.txt"), "high");
}

// --- the program's place ---

TEST(Win32System, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = ProgramFolder();
  ASSERT_TRUE(folder.ends_with("\\")) << folder;
  char self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  EXPECT_EQ(std::string(self).substr(0, folder.size()), folder);
  auto fs = NewSystemFileSystem();
  EXPECT_EQ(fs->Probe(std::string(self)), PathKind::kFile);
  EXPECT_EQ(fs->Probe(folder), PathKind::kFolder);
}

// A relative path in a folder whose name is not ASCII comes out in the bytes that the file
// system's calls take.
TEST(Win32System, FullPathKeepsTheCodePagesBytes) {
  if (::GetACP() != 1252) GTEST_SKIP() << "the system's code page is " << ::GetACP() << ", not 1252";
  test::ScratchFolder scratch;
  const std::string folder = scratch.text() + "caf\xe9";  // "café" in code page 1252
  ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
  HANDLE file = ::CreateFileA((folder + "\\data.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);

  char before[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryA(MAX_PATH, before), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryA(folder.c_str()));
  const std::string full = FullPath("data.dat");
  ::SetCurrentDirectoryA(before);
  EXPECT_EQ(full, folder + "\\data.dat");
  EXPECT_EQ(NewSystemFileSystem()->Probe(full), PathKind::kFile);
}

}  // namespace
}  // namespace mv
