// guess_command.cpp: "mvdat guess", names for the unknown entries of archives by a pattern search.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "commands.h"
#include "error.h"
#include "evidence.h"
#include "hash_text.h"
#include "search.h"
#include "targets.h"

namespace mv::cli {
namespace {

// The status of a search that Ctrl-C ended, as a shell reports a program that SIGINT ended.
constexpr int kExitInterrupted = 130;
// Hits kept of each hash, the best first: past this many, a hash's names are mostly false hits.
constexpr std::size_t kKeepPerHash = 100;

// Set by Ctrl-C. A signal handler can reach nothing but a lock-free object of static life.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// A second Ctrl-C ends the program at once, for when the first comes while the archives are
// still being read.
extern "C" void OnInterrupt(int) {
  if (interrupted.exchange(true)) std::_Exit(kExitInterrupted);
}

// Ctrl-C ends the search instead of the program while it runs, so that the hits are printed.
class InterruptScope {
 public:
  InterruptScope() {
    interrupted.store(false);
    previous_ = std::signal(SIGINT, OnInterrupt);
  }
  ~InterruptScope() { std::signal(SIGINT, previous_); }
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  void (*previous_)(int) = SIG_DFL;
};

unsigned ParseThreads(const std::string& text) {
  try {
    std::size_t used = 0;
    const unsigned long n = std::stoul(text, &used);
    if (used == text.size() && n >= 1 && n <= 1024 && text[0] != '-') return static_cast<unsigned>(n);
  } catch (const std::exception&) {
  }
  throw UsageError("-j takes a number of threads from 1 to 1024, not \"" + text + "\"");
}

std::string Duration(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lldh%02lldm", s / 3600, s / 60 % 60);
  else if (s >= 60)
    std::snprintf(text, sizeof text, "%lldm%02llds", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%llds", s);
  return text;
}

// "[######......]  42.0%  1.23e+09 names/s  4m10s left" on one line of the terminal.
class ProgressLine {
 public:
  void Show(const SearchProgress& p) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fraction = p.total == 0 ? 1.0 : static_cast<double>(p.tried) / static_cast<double>(p.total);
    const double rate = seconds > 0 ? static_cast<double>(p.tried) / seconds : 0.0;
    std::string bar(static_cast<std::size_t>(fraction * kWidth), '#');
    bar.resize(kWidth, '.');
    const std::string left = rate > 0 ? Duration(static_cast<double>(p.total - p.tried) / rate) + " left" : "";
    std::fprintf(stderr, "\r[%s] %5.1f%%  %.3g names/s  %s   ", bar.c_str(), 100.0 * fraction, rate, left.c_str());
    std::fflush(stderr);
    open_ = true;
  }
  ~ProgressLine() {
    if (open_) std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr int kWidth = 30;
  Clock::time_point start_ = Clock::now();
  bool open_ = false;
};

std::vector<std::string> ReadWords(FileSystem& fs, const ParsedArguments& args) {
  std::vector<std::string> words;
  if (!args.Has("--words")) return words;
  for (const std::string& path : args.values.at("--words")) {
    NameList lines = NameList::FromBytes(fs.ReadWholeFile(path));
    for (std::size_t k = 0; k < lines.size(); ++k) words.emplace_back(lines[k]);
  }
  return words;
}

void AppendToList(const std::string& path, const std::vector<RankedHit>& accepted) {
  char last = '\n';  // an empty or missing list needs no break first
  {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (in && in.tellg() > 0) {
      in.seekg(-1, std::ios::end);
      in.get(last);
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << AcceptedLines(accepted, last == '\n' || last == '\r');
  out.flush();
  if (!out) throw Error("Cannot append to \"" + path + "\"");
}

int Guess(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("guess takes at least one ARCHIVE");
  const unsigned threads = args.Has("-j") ? ParseThreads(args.Last("-j")) : 0;
  std::vector<Pattern> patterns;
  try {
    for (const std::string& text : args.Has("--pattern") ? args.values.at("--pattern") : DefaultPatterns())
      patterns.push_back(ParsePattern(text));
  } catch (const Error& e) {
    throw UsageError(e.what());
  }
  // From here on Ctrl-C ends the search, or keeps it from starting, rather than the program.
  InterruptScope scope;
  const std::vector<std::string> extra_words = ReadWords(fs, args);
  NameBase names = LoadNames(fs, args);
  ListProfile profile(names.names);
  GuessTargets targets = CollectTargets(fs, args.operands, names, profile);
  if (targets.hashes.empty()) {
    std::fprintf(stderr, "guess: every one of the %llu entries has a listed name\n",
                 static_cast<unsigned long long>(targets.entries));
    return kExitOk;
  }
  SlotValues values = DeriveSlotValues(names.names, extra_words, targets.content_exts);
  std::vector<ExpandedPattern> expanded;
  for (const Pattern& pattern : patterns) expanded.push_back(ExpandPattern(pattern, values));
  std::fprintf(stderr, "guess: %zu unknown hashes in %llu entries; %zu folders, %zu words, %zu extensions\n",
               targets.hashes.size(), static_cast<unsigned long long>(targets.entries), values.dirs.size(),
               values.words.size(), values.exts.size());
  for (const ExpandedPattern& p : expanded)
    std::fprintf(stderr, "  %-28s %llu names\n", p.text.c_str(), static_cast<unsigned long long>(p.Candidates()));

  const HitJudge judge(targets.contents, profile);
  SearchOptions options;
  options.threads = threads;
  options.cancel = &interrupted;
  options.keep_per_target = kKeepPerHash;
  options.rank = [&judge](const GuessHit& hit) { return judge.Judge(hit).score; };
  SearchResult result;
  const auto start = std::chrono::steady_clock::now();
  {
    ProgressLine line;
    if (::isatty(STDERR_FILENO) != 0) options.progress = [&line](const SearchProgress& p) { line.Show(p); };
    result = RunSearch(expanded, targets.hashes, options);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::vector<RankedHit> ranked = RankHits(result.hits, judge);
  OutputBuffer out;
  std::size_t hashes_hit = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const RankedHit& r = ranked[i];
    if (i == 0 || ranked[i - 1].hash != r.hash) ++hashes_hit;
    out.Add(HashText(r.hash) + "\t" + r.name + "\t" + std::to_string(r.score) + "\t" + r.evidence + "\n");
  }
  out.Flush();
  std::fprintf(stderr,
               "guess: %s%llu of %llu names tried in %.1f s (%.3g a second); %zu hits for %zu of %zu hashes; "
               "expected false hits: %.3g\n",
               result.cancelled ? "interrupted: " : "", static_cast<unsigned long long>(result.tried),
               static_cast<unsigned long long>(result.total), seconds,
               seconds > 0 ? static_cast<double>(result.tried) / seconds : 0.0, ranked.size(), hashes_hit,
               targets.hashes.size(), ExpectedFalseHits(result.tried, targets.hashes.size()));
  if (result.dropped > 0)
    std::fprintf(stderr, "guess: %llu more hits of lower score not kept (at most %zu a hash)\n",
                 static_cast<unsigned long long>(result.dropped), kKeepPerHash);
  if (args.Has("--accept")) {
    const std::vector<RankedHit> accepted = AcceptedHits(ranked);
    AppendToList(args.Last("--accept"), accepted);
    std::fprintf(stderr, "guess: %zu names appended to %s\n", accepted.size(), args.Last("--accept").c_str());
  }
  return result.cancelled ? kExitInterrupted : kExitOk;
}

}  // namespace

const Command kGuessCommand = {
    "guess",
    "ARCHIVE... [--pattern PAT]...  names for unknown entries by a pattern search",
    "usage: mvdat guess ARCHIVE... [--names FILE] [--words FILE]... [--pattern PAT]... [-j N]\n"
    "                   [--accept FILE]\n"
    "Searches names for the entries of the archives that the name list does not resolve, and\n"
    "prints HASH<TAB>NAME<TAB>SCORE<TAB>EVIDENCE for every name whose hash is one of theirs,\n"
    "the best first for each hash (at most 100 of each). A 32-bit hash also matches wrong\n"
    "names: the expected number of such false hits is printed at the end, and a hit whose only\n"
    "evidence is its hash says \"hash-only\". Ctrl-C ends the search and prints what was found;\n"
    "a second Ctrl-C ends mvdat at once.\n"
    "--pattern PAT  literal text and the slots {dir}, {word}, {num} (0 to 9999), {num:W}\n"
    "               (W digits, zero-padded) and {ext}; \"{{\" and \"}}\" are braces. Without it:\n"
    "               {dir}{word}{ext} {dir}{word}{num}{ext} {dir}{word}{num:2}{ext}\n"
    "               {dir}{word}_{word}{ext}\n"
    "--names FILE   the name list (default: Projects/FileNames.list beside mvdat); its folders,\n"
    "               the words of its stems and its extensions fill the slots\n"
    "--words FILE   more words for {word}, one a line\n"
    "-j N           threads (default: one for each core)\n"
    "--accept FILE  append, as CR LF lines, the best name of each hash that has content or\n"
    "               folder evidence and no rival of the same score\n",
    {"--names", "--words", "--pattern", "-j", "--accept"},
    Guess};

}  // namespace mv::cli
