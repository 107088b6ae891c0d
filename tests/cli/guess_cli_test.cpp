// guess_cli_test.cpp: "mvdat guess" as a user runs it: output lines, --accept, usage errors, Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mvlib/mvlib.h"
#include "tests/test_support.h"

namespace mv {
namespace {

// Exit code and full text of both streams of one run; status is -1 when the program did not end by
// exiting.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// gtest builds a new fixture, and with it a new scratch_, for each test; SetUp then has the sample
// made in that folder before the test body runs.
class GuessCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps gtest from running the test body, so no test goes on without its
    // sample. The path is not quoted for the shell, so it must hold no blanks or shell characters;
    // Mvdat relies on the same.
    ASSERT_EQ(std::system((std::string(MAKE_SAMPLE) + " " + scratch_.path().string() + " >/dev/null").c_str()), 0);
  }

  std::string At(const char* file) const { return (scratch_.path() / file).string(); }

  // "mvdat guess" with arguments (already quoted for the shell), its output gathered in files.
  Outcome Mvdat(const std::string& arguments, const std::string& prefix = "") {
    // The shell empties both files at each call, so the result is read back before the next run.
    // With /dev/null as stdin, a read there ends at once instead of waiting on a terminal.
    const std::string command =
        prefix + MVDAT + std::string(" guess ") + arguments + " >" + At("out") + " 2>" + At("err") + " </dev/null";
    const int raw = std::system(command.c_str());
    // std::system gives a wait status, not the exit code: on Linux an exit with 2 comes back as
    // 512, which WEXITSTATUS turns into 2 again.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::ReadFile(At("out")), test::ReadFile(At("err"))};
  }

  // "mvdat guess" with arguments, sent SIGINT as Ctrl-C sends it once its message on stderr
  // names the pattern it searches: from that message on, Ctrl-C ends the search rather than the
  // program. status is -1 when a signal ended the program.
  Outcome MvdatInterrupted(const std::vector<std::string>& arguments, const std::string& pattern) {
    // stderr goes through a pipe and not a file, because the signal has to be timed by what the
    // program has written so far.
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, At("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added: err[1] has to become stderr before the pipe's
    // own descriptors are closed in the child.
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addclose(&actions, err[1]);
    // No shell stands between, so the arguments need no quotes and pid is mvdat itself, which the
    // signal must reach. words is filled before argv takes pointers into it, since growing it
    // later could move the strings.
    std::vector<std::string> words{MVDAT, "guess"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, MVDAT, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    Outcome run{-1, "", ""};
    if (spawned != 0) {
      ::close(err[0]);
      // ADD_FAILURE records the failure and goes on, which a function with a return value needs:
      // FAIL and the ASSERT macros work only in one that returns void.
      ADD_FAILURE() << "cannot start " << MVDAT;
      return run;
    }
    bool signalled = false;
    char buffer[4096];
    // read gives 0 only when no copy of the write end is left open, so the parent's own had to be
    // closed above, or this loop would not end. Reading on after the signal also keeps the program
    // from blocking on a full pipe.
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;) {
      run.err.append(buffer, static_cast<std::size_t>(got));
      // All the text so far is searched, not just the last piece, since a message may arrive split
      // between two reads. Waiting for a line break after the pattern makes sure its whole line
      // was written.
      const std::size_t named = run.err.find(pattern);
      if (!signalled && named != std::string::npos && run.err.find('\n', named) != std::string::npos) {
        ::kill(pid, SIGINT);
        signalled = true;
      }
    }
    ::close(err[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // The file with stdout is read only after waitpid, when the program can write no more to it.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = test::ReadFile(At("out"));
    return run;
  }

  test::ScratchFolder scratch_;
};

// Splits the output into lines and each line at its tabs: hash, name, score, evidence. An empty
// line gives a row without fields, and an empty last field is dropped.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

TEST_F(GuessCli, PrintsOneRankedLinePerHitWhoseNameHasTheHash) {
  Outcome run = Mvdat(At("sample.dat") + " --names " + At("FileNames.list") + " -j 2");
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> best;  // hash -> first name
  for (const std::vector<std::string>& row : Rows(run.out)) {
    ASSERT_EQ(row.size(), 4u);
    char hash[9];
    // The hash is worked out again from the printed name, so a line passes only if its name has
    // that hash. The buffer holds eight digits and the closing zero.
    std::snprintf(hash, sizeof hash, "%08X", mv_gethash(6, row[1].c_str()));
    EXPECT_EQ(row[0], hash) << row[1];
    // The sample's maps hold text, and generic text agrees with known text extensions only.
    if (best.emplace(row[0], row[1]).second) {
      // emplace inserts only for the first line of a hash, its best hit. A .map name must lack
      // "content=" and every other name must have it; "content-mismatch=" does not contain that
      // text.
      EXPECT_EQ(row[3].find("content=") != std::string::npos, !row[1].ends_with(".map")) << row[1];
    }
  }
  // The sample leaves every 13th of its names out of the list: 25 of them.
  EXPECT_EQ(best.size(), 25u);
  // The plan comes before the search, with every tier; the summary after it.
  const std::size_t plan = run.err.find("guess: plan");
  ASSERT_NE(plan, std::string::npos) << run.err;
  // The character after the word tells "neighbours " from "neighbours+"; the line break and two
  // blanks before it ask for a line that starts with the tier.
  for (const char* tier : {"neighbours ", "neighbours+", "folder ", "nearby ", "whole list "})
    EXPECT_NE(run.err.find(std::string("\n  ") + tier, plan), std::string::npos) << tier << "\n" << run.err;
  EXPECT_GT(run.err.find("expected false hits:"), plan) << run.err;
}

TEST_F(GuessCli, AcceptedNamesStartOnALineOfTheirOwnWhateverBreakTheListEndsIn) {
  for (const std::string ending : {"\n", "\r", "\r\n", ""}) {
    test::WriteFile(At("accepted.list"), "first" + ending);
    Outcome run = Mvdat(At("sample.dat") + " --names " + At("FileNames.list") + " --accept " + At("accepted.list"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string list = test::ReadFile(At("accepted.list"));
    // An ending already there is kept, and a missing one becomes CR LF: "first\r" stays as it is,
    // "first" turns into "first\r\n".
    const std::string head = "first" + (ending.empty() ? std::string("\r\n") : ending);
    ASSERT_TRUE(list.starts_with(head)) << list;
    const std::vector<std::vector<std::string>> rows = Rows(run.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(list.substr(head.size()).starts_with(rows[0][1] + "\r\n")) << list;
  }
}

TEST_F(GuessCli, AcceptRefusesAListWithAZeroByteBeforeTheSearchAndLeavesItAsItWas) {
  // The length is given because the text holds a zero byte, where a plain literal would end. The
  // first line takes 9 characters and its break 2, so the zero is at byte 11, counted from 0; 11 +
  // 1 + 11 makes 23.
  const std::string held("Tex\\a.dds\r\n\0Tex\\b.dds\r\n", 23);
  test::WriteFile(At("held.list"), held);
  Outcome run = Mvdat(At("sample.dat") + " --names " + At("FileNames.list") + " --accept " + At("held.list"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\"" + At("held.list") + "\" holds a zero byte (at byte 11)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("guess: plan"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(test::ReadFile(At("held.list")), held);
}

// Shards with their own thread counts, one after another and through GNU parallel as the
// README shows it, merged: what one run prints, line for line.
TEST_F(GuessCli, ShardsMergedAreOneRun) {
  const std::string search = At("sample.dat") + " --names " + At("FileNames.list") +
                             " --deep --pattern '{dir}{word}{num}{ext}' --pattern '{dir}{word}_{word}{num:2}{ext}'";
  const Outcome one = Mvdat(search + " -j 2");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_GT(Rows(one.out).size(), 20u);
  // "guess: N names tried": the shards share the work out.
  auto tried = [](const std::string& err) {
    const std::size_t at = err.find(" names tried");
    // In "guess: 123 names tried" at is 10, the blank before the digits is at 6, so start is 7 and
    // three characters are read. Without the message the result is 0.
    const std::size_t start = err.rfind(' ', at - 1) + 1;
    return at == std::string::npos ? 0ull : std::stoull(err.substr(start, at - start));
  };
  std::string files;
  unsigned long long shards_tried = 0;
  for (int k = 1; k <= 3; ++k) {
    // Each shard runs with another number of threads, which must not change what it finds.
    const Outcome part = Mvdat(search + " -j " + std::to_string(k) + " --shard " + std::to_string(k) + "/3");
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_LT(tried(part.err), tried(one.err));
    shards_tried += tried(part.err);
    EXPECT_NE(part.err.find("shard " + std::to_string(k) + " of 3"), std::string::npos) << part.err;
    const std::string file = At(("shard-" + std::to_string(k) + ".tsv").c_str());
    test::WriteFile(file, part.out);
    files += " " + file;
  }
  // Equal sums show that the shards together try as many names as one run does; the next check
  // rules out that both sides are 0 because the message was not found.
  EXPECT_EQ(shards_tried, tried(one.err));
  EXPECT_GT(shards_tried, 0u);
  const Outcome merged = Mvdat("--merge" + files);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, one.out);

  // GTEST_SKIP returns from the test, so the checks above have been made either way and only the
  // part with GNU parallel is left out.
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  // The quotes around each pattern in search close and reopen the outer ones, which still gives
  // one word because the patterns hold no blanks. parallel puts 1, 2 and 3 for {}, as in "--shard
  // 1/3 > part-1.tsv".
  const std::string parallel = "parallel --will-cite -j 3 '" + std::string(MVDAT) + " guess " + search +
                               " --shard {}/3 > " + At("part-{}.tsv") + " 2>/dev/null' ::: 1 2 3";
  test::WriteFile(At("parallel.sh"), parallel);
  ASSERT_EQ(std::system(("sh " + At("parallel.sh")).c_str()), 0);
  const Outcome from_parallel = Mvdat("--merge " + At("part-1.tsv") + " " + At("part-2.tsv") + " " + At("part-3.tsv"));
  EXPECT_EQ(from_parallel.out, one.out);
}

TEST_F(GuessCli, AcceptAppendsTheBestNamesAsCrLfLines) {
  // A list whose last line has no break: it gets one before the first name appended.
  test::WriteFile(At("accepted.list"), "first");
  Outcome run = Mvdat(At("sample.dat") + " --names " + At("FileNames.list") + " --accept " + At("accepted.list"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string list = test::ReadFile(At("accepted.list"));
  ASSERT_TRUE(list.starts_with("first\r\n")) << list;
  // The best name of each hash whose content agrees with its extension: all but the 3 maps.
  std::string expected = "first\r\n";
  std::string previous;
  // Lines of one hash stand together, best first, so a change of hash marks the one line that
  // --accept may take. The 25 hashes less the 3 maps give the 22 below.
  for (const std::vector<std::string>& row : Rows(run.out))
    if (row[0] != previous) {
      if (row[3].starts_with("content=")) expected += row[1] + "\r\n";
      previous = row[0];
    }
  EXPECT_EQ(list, expected);
  EXPECT_NE(run.err.find("22 names appended"), std::string::npos) << run.err;
}

TEST_F(GuessCli, AcceptThroughALinkAppendsToTheListItLeadsToAndKeepsTheLink) {
  test::WriteFile(At("kept.list"), "first\r\n");
  // The link's target is relative, so it is looked up in the link's own folder.
  ASSERT_EQ(::symlink("kept.list", At("linked.list").c_str()), 0);
  Outcome run = Mvdat(At("sample.dat") + " --names " + At("FileNames.list") + " --accept " + At("linked.list"));
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat st {};
  // lstat describes the link itself where stat would follow it: had the list been replaced by a
  // new file of that name, S_ISLNK would be false.
  ASSERT_EQ(::lstat(At("linked.list").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::string list = test::ReadFile(At("kept.list"));
  EXPECT_TRUE(list.starts_with("first\r\n")) << list;
  EXPECT_GT(list.size(), std::string("first\r\n").size()) << list;
}

TEST_F(GuessCli, ArchivesWithNothingUnknownAndBadArgumentsAreReported) {
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  test::ArchiveBuilder known;
  // The entry hashed as "B.TXT" counts as named by "b.txt" in the list, since the hash folds
  // letter case.
  known.Add(mv_gethash(6, "a.txt"), "a");
  known.Add(mv_gethash(6, "B.TXT"), "b");
  test::WriteFile(At("known.dat"), known.Bytes());
  test::WriteFile(At("known.list"), "a.txt\r\nb.txt\r\nend\r\n");
  test::WriteFile(At("bad.dat"), "\xFF\xFF\xFF\xFF");
  test::WriteFile(At("hits.tsv"), "0BA8A4D2\tTex\\a.dds\t6\tcontent=DDS,folder\r\nno tabs here\r\n");
  // Status 2 stands for wrong usage, 1 for a file that cannot be opened or read as expected, and 0
  // for an archive with nothing left to guess.
  const Case cases[] = {
      {At("known.dat") + " --names " + At("known.list"), 0, "every one of the 2 entries has a listed name"},
      {"", 2, "guess takes at least one ARCHIVE"},
      {At("sample.dat") + " --pattern '{nope}'", 2, "unknown slot {nope}"},
      {At("sample.dat") + " -j 0", 2, "option -j/--jobs takes a number of threads"},
      {At("bad.dat") + " --names " + At("FileNames.list"), 1, "mvdat: " + At("bad.dat") + ": Invalid DAT archive!"},
      {At("missing.dat") + " --names " + At("FileNames.list"), 1, "Cannot open file"},
      {"--merge " + At("hits.tsv"), 1, "hits.tsv\", line 2: not a line of guess's output"},
      {"--merge", 2, "guess --merge takes at least one FILE"},
      {At("sample.dat") + " --shard 4/3", 2, "--shard takes K/N"},
      {At("sample.dat") + " --shard 0/3", 2, "--shard takes K/N"},
      {At("sample.dat") + " --time 0", 2, "--time takes a number of seconds"},
  };
  for (const Case& c : cases) {
    Outcome run = Mvdat(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
  }
}

TEST_F(GuessCli, CtrlCEndsTheSearchAndPrintsWhatWasFound) {
  // A search of years, interrupted once the plan names it.
  const std::string pattern = "{word}{num:6}{num:6}{ext}";
  Outcome run = MvdatInterrupted(
      {At("sample.dat"), "--names", At("FileNames.list"), "-j", "2", "--deep", "--pattern", pattern}, pattern);
  // 130 is 128 plus SIGINT's number 2, returned by an ordinary exit; a program ended by the signal
  // itself would give -1 here.
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("interrupted: "), std::string::npos) << run.err;
  // A plan that expects more false hits than names says so before it starts.
  EXPECT_LT(run.err.find("warning: more false hits than names are expected"), run.err.find("interrupted: "))
      << run.err;
  EXPECT_NE(run.err.find("expected false hits"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace mv
