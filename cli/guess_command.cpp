// guess_command.cpp: "mvdat guess", names for the unknown entries of archives by a pattern search.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>

#include "accept.h"
#include "commands.h"
#include "error.h"
#include "evidence.h"
#include "messages.h"
#include "plan.h"
#include "progress_line.h"
#include "search.h"
#include "system.h"
#include "targets.h"

namespace mv::cli {
namespace {

// The status of a search that Ctrl-C ended, as a shell reports a program that SIGINT ended.
constexpr int kExitInterrupted = 130;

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
  throw UsageError("option -j/--jobs takes a number of threads from 1 to 1024, not \"" + text + "\"");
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

// "[######......]  42.0%  1.23e+09 names/s  4m10s left" on mvdat's progress line.
class SearchProgressLine {
 public:
  void Show(const SearchProgress& p) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fraction = p.total == 0 ? 1.0 : static_cast<double>(p.tried) / static_cast<double>(p.total);
    const double rate = seconds > 0 ? static_cast<double>(p.tried) / seconds : 0.0;
    const std::string left = rate > 0 ? Duration(static_cast<double>(p.total - p.tried) / rate) + " left" : "";
    char figures[96];
    std::snprintf(figures, sizeof figures, "%5.1f%%  %.3g names/s  %s   ", 100.0 * fraction, rate, left.c_str());
    line_.Show(p.tried, p.total, figures);
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  ProgressLine line_;
};

std::vector<std::string> ReadWords(FileSystem& fs, const ParsedArguments& args) {
  std::vector<std::string> words;
  if (!args.Has("--words")) return words;
  for (const std::string& path : args.values.at("--words")) {
    NameList lines = NameList::FromBytes(fs.ReadTextFile(path));
    for (std::size_t k = 0; k < lines.size(); ++k) words.emplace_back(lines[k]);
  }
  return words;
}

Shard ParseShard(const std::string& text) {
  unsigned long k = 0, n = 0;
  char slash = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%lu%c%lu%c", &k, &slash, &n, &extra) == 3 && slash == '/' && k >= 1 && k <= n &&
      n <= 1000000 && text[0] != '-' && text.find_first_of("+- ") == std::string::npos)
    return {static_cast<std::uint32_t>(k - 1), static_cast<std::uint32_t>(n)};
  throw UsageError("--shard takes K/N, shard K of N (1 <= K <= N), not \"" + text + "\"");
}

double ParseSeconds(const std::string& text) {
  try {
    std::size_t used = 0;
    const double seconds = std::stod(text, &used);
    if (used == text.size() && seconds > 0 && seconds < 1e9) return seconds;
  } catch (const std::exception&) {
  }
  throw UsageError("--time takes a number of seconds above 0, not \"" + text + "\"");
}

std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, value >= 1e6 || (value > 0 && value < 1e-3) ? "%.2g" : "%.3g", value);
  return text;
}

std::string StepTime(double seconds) { return seconds < 1 ? "<1s" : Duration(seconds); }

void PrintPlan(const GuessPlan& plan, const std::vector<Pattern>& patterns, const PlanLimits& limits) {
  std::fprintf(stderr,
               "guess: plan, nearest values first; without --deep the steps run while their expected false hits "
               "per target add up to %s at most%s:\n",
               Figure(limits.false_hits).c_str(), limits.seconds ? ", and within --time" : "");
  std::fprintf(stderr, "  %-11s %-28s %10s %18s %9s\n", "tier", "pattern", "names", "false hits/target", "time");
  for (const PlanStep& step : plan.Steps()) {
    std::string run = "not run";
    if (step.groups_run == step.groups) {
      run = "run";
    } else if (step.chosen()) {
      run = "run in part: " + std::to_string(step.groups_run) + " of " + std::to_string(step.groups) + " groups, " +
            Figure(static_cast<double>(step.names_run)) + " names, " + Figure(step.false_hits_run) + " false hits, " +
            StepTime(step.seconds_run);
    }
    std::fprintf(stderr, "  %-11s %-28s %10s %18s %9s  %s\n", std::string(TierName(step.tier)).c_str(),
                 patterns[step.pattern].text.c_str(), Figure(static_cast<double>(step.names)).c_str(),
                 Figure(step.false_hits).c_str(), StepTime(step.seconds).c_str(), run.c_str());
  }
  const double expected = plan.ChosenFalseHits();
  std::fprintf(stderr, "guess: %s false hits expected per target in what runs, which takes %s\n",
               Figure(expected).c_str(), StepTime(plan.ChosenSeconds()).c_str());
  if (expected > 1)
    std::fprintf(stderr,
                 "guess: warning: more false hits than names are expected per target: most hits will be false, "
                 "and a hit with no evidence beyond its hash means little\n");
}

void PrintHits(const std::vector<RankedHit>& ranked) {
  OutputBuffer out;
  for (const RankedHit& r : ranked) out.Add(HitLine(r));
  out.Flush();
}

std::size_t HashesOf(const std::vector<RankedHit>& ranked) {
  std::size_t hashes = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i) hashes += i == 0 || ranked[i - 1].hash != ranked[i].hash;
  return hashes;
}

void Accept(FileSystem& fs, const ParsedArguments& args, const std::vector<RankedHit>& ranked) {
  if (!args.Has("--accept")) return;
  const std::vector<RankedHit> accepted = AcceptedHits(ranked);
  AppendToNameList(fs, args.Last("--accept"), accepted);
  std::fprintf(stderr, "guess: %zu names appended to %s\n", accepted.size(), args.Last("--accept").c_str());
}

// --merge: the hits of several runs (the shards of one search) ranked as one run ranks them.
int Merge(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("guess --merge takes at least one FILE of hits");
  if (args.Has("--accept")) CheckAppendable(fs, args.Last("--accept"));
  std::vector<RankedHit> hits;
  for (const std::string& path : args.operands) {
    const NameList lines = NameList::FromBytes(fs.ReadTextFile(path));
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (lines[k].empty()) continue;
      std::optional<RankedHit> hit = ParseHitLine(lines[k]);
      if (!hit) throw Error(HitLineUnreadableText(path, k + 1));
      hits.push_back(std::move(*hit));
    }
  }
  const std::vector<RankedHit> ranked = OrderHits(std::move(hits), kKeptHitsPerHash);
  PrintHits(ranked);
  std::fprintf(stderr, "guess: %zu hits for %zu hashes from %zu files\n", ranked.size(), HashesOf(ranked),
               args.operands.size());
  Accept(fs, args, ranked);
  return kExitOk;
}

int Guess(FileSystem& fs, const ParsedArguments& args) {
  if (args.Has("--merge")) return Merge(fs, args);
  if (args.operands.empty()) throw UsageError("guess takes at least one ARCHIVE");
  const unsigned threads = args.Has("--jobs") ? ParseThreads(args.Last("--jobs")) : 0;
  PlanLimits limits;
  limits.deep = args.Has("--deep");
  if (args.Has("--time")) limits.seconds = ParseSeconds(args.Last("--time"));
  if (args.Has("--shard")) limits.shard = ParseShard(args.Last("--shard"));
  std::vector<Pattern> patterns;
  try {
    for (const std::string& text : args.Has("--pattern") ? args.values.at("--pattern") : DefaultPatterns())
      patterns.push_back(ParsePattern(text));
  } catch (const Error& e) {
    throw UsageError(std::string("option --pattern: ") + e.what());
  }
  // A list that could not take the names is refused before the search, not after it.
  if (args.Has("--accept")) CheckAppendable(fs, args.Last("--accept"));
  // From here on Ctrl-C ends the search, or keeps it from starting, rather than the program.
  InterruptScope scope;
  const std::vector<std::string> extra_words = ReadWords(fs, args);
  NameBase names = LoadNames(fs, args);
  ListProfile profile(names.names, fs.Style());
  GuessTargets targets = CollectTargets(fs, args.operands, names, profile);
  if (targets.hashes.empty()) {
    std::fprintf(stderr, "guess: every one of the %llu entries has a listed name\n",
                 static_cast<unsigned long long>(targets.entries));
    return kExitOk;
  }
  const FolderValues values(names.names, extra_words, targets.content_exts, fs.Style());
  std::map<std::uint32_t, std::vector<std::string>> neighbour_folders;
  for (const auto& [hash, beside] : targets.neighbours) neighbour_folders[hash] = NeighbourFolders(beside, fs.Style());
  limits.rate = MeasureRate(targets.hashes, threads);
  const GuessPlan plan(patterns, values, targets.hashes, neighbour_folders, limits);
  std::fprintf(stderr,
               "guess: %zu unknown hashes in %llu entries (%zu with neighbours in path order); %zu folders, %zu "
               "words, %zu extensions; %s names a second measured\n",
               targets.hashes.size(), static_cast<unsigned long long>(targets.entries), targets.neighbours.size(),
               values.Whole().dirs.size(), values.Whole().words.size(), values.Whole().exts.size(),
               Figure(limits.rate).c_str());
  if (limits.shard.count > 1)
    std::fprintf(stderr, "guess: shard %u of %u: every %u-th piece of the work\n", limits.shard.index + 1,
                 limits.shard.count, limits.shard.count);
  PrintPlan(plan, patterns, limits);

  const HitJudge judge(targets.contents, profile, targets.neighbours);
  SearchOptions options;
  options.threads = threads;
  options.cancel = &interrupted;
  options.keep_per_target = kKeptHitsPerHash;
  options.shard = limits.shard;
  const auto start = std::chrono::steady_clock::now();
  if (limits.seconds)
    options.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(*limits.seconds));
  PlanOutcome outcome;
  {
    SearchProgressLine line;
    if (StandardErrorIsTerminal()) options.progress = [&line](const SearchProgress& p) { line.Show(p); };
    outcome = RunPlan(plan, options, judge);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<RankedHit>& ranked = outcome.ranked;
  PrintHits(ranked);
  std::size_t tied = 0;
  for (std::size_t i = 0; i < ranked.size(); ++i)
    tied += ranked[i].tied && (i == 0 || ranked[i - 1].hash != ranked[i].hash);
  std::fprintf(stderr,
               "guess: %s%llu names tried in %.1f s (%s a second); %zu hits for %zu of %zu hashes, %zu of them "
               "with a tie for the best; expected false hits: %s (%s per target)\n",
               outcome.cancelled ? "interrupted: " : (outcome.timed_out ? "out of time: " : ""),
               static_cast<unsigned long long>(outcome.tried), seconds,
               Figure(seconds > 0 ? static_cast<double>(outcome.tried) / seconds : 0.0).c_str(), ranked.size(),
               HashesOf(ranked), targets.hashes.size(), tied,
               Figure(plan.ChosenFalseHits() * static_cast<double>(targets.hashes.size())).c_str(),
               Figure(plan.ChosenFalseHits()).c_str());
  if (outcome.dropped > 0)
    std::fprintf(stderr, "guess: %llu more hits of lower score not kept (at most %zu a hash)\n",
                 static_cast<unsigned long long>(outcome.dropped), kKeptHitsPerHash);
  Accept(fs, args, ranked);
  return outcome.cancelled ? kExitInterrupted : kExitOk;
}

}  // namespace

const Command kGuessCommand = {
    "guess", "ARCHIVE...", "names for unknown entries by a pattern search",
    "Searches names for the entries of the archives that the name list does not resolve, and\n"
    "prints HASH<TAB>NAME<TAB>SCORE<TAB>EVIDENCE for every name whose hash is one of theirs,\n"
    "the best first for each hash (at most 100 of each). A 32-bit hash also matches wrong\n"
    "names: before the search a plan shows, for each pattern and tier of values, the names it\n"
    "makes, the false hits expected per target and the time it takes. The tiers, nearest first:\n"
    "the folder of an entry's neighbours in the archive (for that entry alone), each folder's own\n"
    "values, those of its parent and sibling folders too, the whole list. A hit whose only\n"
    "evidence is its hash says \"hash-only\". Ctrl-C ends the search and prints what was found;\n"
    "a second Ctrl-C ends mvdat at once. With --merge the operands are files of hits that\n"
    "several runs printed, ranked as one run ranks them.\n",
    {{'\0', "pattern", "PAT",
      "literal text and the slots {dir}, {word}, {num} (0 to 9999), {num:W}\n"
      "(W digits, zero-padded) and {ext}; \"{{\" and \"}}\" are braces. Without it:\n"
      "{dir}{word}{ext} {dir}{word}{num}{ext} {dir}{word}{num:2}{ext}\n"
      "{dir}{word}_{word}{ext}"},
     {'\0', "names", "FILE",
      "name lists as the other commands take them; their folders, the words of\n"
      "their stems and their extensions fill the slots"},
     {'\0', "words", "FILE", "more words for {word}, one a line"},
     {'j', "jobs", "N", "threads (default: one for each core)"},
     {'\0', "deep", nullptr,
      "run every step of the plan, not only those whose false hits per target add\n"
      "up to 0.1 at most"},
     {'\0', "time", "SECONDS", "only the steps that fit in this time, and stop when it is up"},
     {'\0', "shard", "K/N",
      "do shard K of N of the search (1 <= K <= N): N runs with the same\n"
      "arguments, anywhere, find together what one run finds"},
     {'\0', "merge", nullptr, "the operands are FILEs of hits: rank them as one run ranks its hits"},
     {'\0', "accept", "FILE",
      "append, as CR LF lines, the best name of each hash whose extension agrees\n"
      "with its content, that has folder or neighbour evidence, is a twin or ends\n"
      "like its folder's names, leads its best rival by 2 points and has a low\n"
      "chance of being a collision; a list with a zero byte is refused"}},
    Guess};

}  // namespace mv::cli
