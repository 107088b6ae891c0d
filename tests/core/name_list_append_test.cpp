// name_list_append_test.cpp: names appended to a name list, none twice, none lost to an edit
// made between the read and the replacement, nothing changed by a failed write.
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "core/messages.h"
#include "core/name_list_append.h"
#include "tests/system_file_system.h"
#include "tests/test_support.h"

namespace mv {
namespace {

// The flag says whether the list so far ends at a line break. With false a CR LF goes first, or
// the first name would run on from the list's last line. With no names the result is empty,
// without even that break, so an append of nothing adds no blank line.
TEST(NameListAppend, NamesBecomeCrLfLinesAfterABreakOfTheirOwn) {
  EXPECT_EQ(AppendedLines({"Tex\\a.dds", "b.wav"}, true), "Tex\\a.dds\r\nb.wav\r\n");
  EXPECT_EQ(AppendedLines({"Tex\\a.dds", "b.wav"}, false), "\r\nTex\\a.dds\r\nb.wav\r\n");
  EXPECT_EQ(AppendedLines({}, false), "");
}

// For tests in which no other run has the lock: the first callback fails the test if the append
// has to wait, and the second never gives the wait up, so an empty result is not expected here.
std::optional<AppendOutcome> Append(FileSystem& fs, const std::string& list, const std::vector<std::string>& names) {
  return AppendNames(
      fs, list, names, [] { ADD_FAILURE() << "no other run holds the list"; }, [] { return false; });
}

TEST(NameListAppend, AppendsWhatNoListedLineHasTheHashOf) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
    const char* after;
    // Each pair is the name turned away and the line that already has its hash, in that line's own
    // spelling: "A.TXT" is refused because of "a.txt". A second "b.txt" is refused because of the
    // first, which the same call appends.
    std::vector<std::pair<std::string, std::string>> refused;
  };
  const Case cases[] = {
      {"a.txt\r\n", {"b.txt"}, "a.txt\r\nb.txt\r\n", {}},
      {"a.txt\n", {"b.txt"}, "a.txt\nb.txt\r\n", {}},
      {"a.txt\r", {"b.txt"}, "a.txt\rb.txt\r\n", {}},
      {"a.txt", {"b.txt"}, "a.txt\r\nb.txt\r\n", {}},
      {"", {"b.txt", "c.txt"}, "b.txt\r\nc.txt\r\n", {}},
      // Listed already, letter case and "." aside as the hash reads names; given twice.
      {"a.txt\r\n", {"A.TXT", "a.t.xt", "b.txt", "b.txt"}, "a.txt\r\nb.txt\r\n",
       {{"A.TXT", "a.txt"}, {"a.t.xt", "a.txt"}, {"b.txt", "b.txt"}}},
      {"a.txt\r\n", {"a.txt"}, "a.txt\r\n", {{"a.txt", "a.txt"}}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that no case starts from the list another one left.
    test::ScratchFolder scratch;
    const std::string list = (scratch.path() / "names.list").string();
    test::WriteFile(list, c.list);
    test::SystemFileSystem fs;
    const std::optional<AppendOutcome> outcome = Append(fs, list, c.names);
    // An assertion that ends the test, because the outcome is dereferenced below.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(test::ReadFile(list), c.after) << c.list;
    EXPECT_EQ(outcome->refused, c.refused) << c.list;
  }
  // A missing list is an empty one, made by the append.
  test::ScratchFolder scratch;
  test::SystemFileSystem fs;
  const std::string missing = (scratch.path() / "new.list").string();
  ASSERT_TRUE(Append(fs, missing, {"x.dds"}));
  EXPECT_EQ(test::ReadFile(missing), "x.dds\r\n");
}

// A list's text ends at its first zero byte, so names appended behind one would never be read
// back. The append has to refuse such a list instead of reporting names as written.
TEST(NameListAppend, AListWithAZeroByteIsRefusedAndLeftAsItWas) {
  test::ScratchFolder scratch;
  const std::string list = (scratch.path() / "held.list").string();
  // The length is passed because a string made from the literal alone would end at the zero byte.
  const std::string held("a.txt\r\n\0b.txt\r\n", 14);
  test::WriteFile(list, held);
  test::SystemFileSystem fs;
  EXPECT_THROW(CheckAppendable(fs, list), Error);
  // Caught by hand instead of with EXPECT_THROW, so that the message can be compared too.
  try {
    Append(fs, list, {"c.txt"});
    ADD_FAILURE() << "appended after a zero byte";
  } catch (const Error& e) {
    // The 7 is the zero byte's offset counted from zero: the five bytes of "a.txt" and the two of
    // its break stand before it.
    EXPECT_EQ(std::string(e.what()), ListZeroByteText(list, 7));
  }
  EXPECT_EQ(test::ReadFile(list), held);
}

// An editor that saves the list between the append's read and its replacement: the first
// replacement the append starts finds the list changed under it.
class EditedOnce final : public test::SystemFileSystem {
 public:
  explicit EditedOnce(std::string list) : list_(std::move(list)) {}
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override {
    std::unique_ptr<NewFile> file = test::SystemFileSystem::CreateReplacement(target);
    // Only the first replacement of this list triggers the edit. The next attempt then meets a
    // list at rest and can finish; without the flag each retry would find another edit.
    if (!edited_ && target == list_) {
      edited_ = true;
      test::WriteFile(list_, test::ReadFile(list_) + "edited.txt\r\n");
    }
    return file;
  }

 private:
  std::string list_;
  bool edited_ = false;
};

TEST(NameListAppend, AnEditBetweenTheReadAndTheReplacementIsKept) {
  test::ScratchFolder scratch;
  const std::string list = (scratch.path() / "names.list").string();
  test::WriteFile(list, "a.txt\r\n");
  EditedOnce fs(list);
  // "edited.txt" is new at the first read but listed by the time of the second. It must therefore
  // end up refused, which shows that the names are checked again against the edited list and not
  // merely written after it.
  const std::optional<AppendOutcome> outcome = Append(fs, list, {"b.txt", "edited.txt"});
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(test::ReadFile(list), "a.txt\r\nedited.txt\r\nb.txt\r\n");
  EXPECT_EQ(outcome->written, std::vector<std::string>{"b.txt"});
  EXPECT_EQ(outcome->refused, (std::vector<std::pair<std::string, std::string>>{{"edited.txt", "edited.txt"}}));
}

// The replacement's writes fail as on a full disk.
class FullDisk final : public test::SystemFileSystem {
 public:
  std::unique_ptr<NewFile> CreateReplacement(const std::string& target) override {
    return std::make_unique<Failing>(test::SystemFileSystem::CreateReplacement(target));
  }

 private:
  class Failing final : public NewFile {
   public:
    explicit Failing(std::unique_ptr<NewFile> file) : file_(std::move(file)) {}
    // Throws before passing any byte on, so the real replacement behind it stays empty.
    void Write(std::span<const std::byte>) override {
      throw StreamWriteError(std::error_code(ENOSPC, std::generic_category()));
    }
    // Passed on to the real file, so that an append which committed in spite of the failed write
    // would put an empty file in the list's place, and the test's last check would show it.
    bool Commit() override { return file_->Commit(); }

   private:
    std::unique_ptr<NewFile> file_;
  };
};

TEST(NameListAppend, AFullDiskNamesTheListAndTheReasonAndChangesNothing) {
  test::ScratchFolder scratch;
  const std::string list = (scratch.path() / "names.list").string();
  test::WriteFile(list, "a.txt\r\n");
  FullDisk fs;
  try {
    Append(fs, list, {"b.txt"});
    ADD_FAILURE() << "a failed write reported as done";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kWrite);
    // The thrown error carries only the system's code. The message must add the path of the list
    // itself, the file the user knows, not that of the replacement being written.
    EXPECT_EQ(std::string(e.what()),
              WriteFileErrorText(list, SystemReasonText(std::error_code(ENOSPC, std::generic_category()))));
  }
  EXPECT_EQ(test::ReadFile(list), "a.txt\r\n");
}

// A run that waits for another run's lock of the list's folder can stop waiting: nothing is
// read or written then.
TEST(NameListAppend, AWaitGivenUpWritesNothing) {
  test::ScratchFolder scratch;
  const std::string list = (scratch.path() / "names.list").string();
  test::WriteFile(list, "a.txt\r\n");
  test::SystemFileSystem fs;
  // Kept in a variable to the end of the test, so that the folder is still locked while the append
  // below runs.
  const std::unique_ptr<FolderLock> other = fs.LockFolderOf(list, [] {}, [] { return false; });
  ASSERT_NE(other, nullptr);
  // Set by the callback that announces the wait and read by the one that may end it, so the append
  // is told to give up only after it has really begun to wait. Giving up from the start would not
  // show that the lock was met.
  bool waited = false;
  test::SystemFileSystem second;
  const std::optional<AppendOutcome> outcome =
      AppendNames(second, list, {"b.txt"}, [&] { waited = true; }, [&] { return waited; });
  EXPECT_TRUE(waited);
  EXPECT_FALSE(outcome.has_value());
  EXPECT_EQ(test::ReadFile(list), "a.txt\r\n");
}

}  // namespace
}  // namespace mv
