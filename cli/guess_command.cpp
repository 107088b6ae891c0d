// guess_command.cpp: "mvdat guess", names for the unknown entries of archives by a pattern search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/commands.h"
#include "core/error.h"
#include "core/hash_text.h"
#include "core/guess/evidence.h"
#include "core/messages.h"
#include "core/name_list_append.h"
#include "core/guess/pattern_shares.h"
#include "core/guess/plan.h"
#include "cli/progress_line.h"
#include "core/guess/report.h"
#include "core/guess/search.h"
#include "core/guess/session.h"
#include "platform/system.h"
#include "core/guess/targets.h"

namespace mv::cli {
namespace {

// Searches names for archive entries that the name lists do not resolve, by filling patterns with
// values taken from known names. Guess checks the options, loads the lists, collects the target
// hashes, builds a plan and runs it with RunPlan; a session file can carry finished pieces over to
// a later run. With --merge no search runs, and Merge ranks hits read from files instead. Both
// paths print through PrintHits, unless hits were streamed, and finish with Accept. During a
// search a signal is noticed by polling StopSignal.
const Option kPatternOption = {'\0', "pattern", "PAT",
                               "literal text and the slots {dir}, {word}, {num} (numbers as wide as the "
                               "folder's names have them, zero-padded or not, up to 6 digits), {num:W} "
                               "(W digits, zero-padded) and {ext}; \"{{\" and \"}}\" are braces. Tried "
                               "after the defaults: {dir}{word}{ext} {dir}{word}{num}{ext} "
                               "{dir}{word}_{word}{ext} {dir}{word}-{word}{ext}"};
const Option kNoDefaultsOption = {'\0', "no-defaults", nullptr, "only the --pattern patterns, not the defaults"};
// The --names of the other commands, with what guess takes from the lists.
const Option kNamesOfGuessOption = {'n', "names", "FILE",
                                    "name lists as the other commands take them; their folders, the words of "
                                    "their stems and their extensions fill the slots"};
const Option kWordsOption = {'\0', "words", "FILE", "more words for {word}, one a line"};
const Option kJobsOption = {'j', "jobs", "N", "threads (default: one for each core)"};
const Option kDeepOption = {'\0', "deep", nullptr, "run every step of the plan, whatever its work"};
const Option kTimeOption = {'\0', "time", "SECONDS",
                            "the work that fits in this time at the rate measured, instead of the "
                            "budget; and stop when the time is up"};
const Option kShardOption = {'\0', "shard", "K/N",
                             "do shard K of N of the search (1 <= K <= N): N runs with the same "
                             "arguments, anywhere, find together what one run finds"};
const Option kMergeOption = {'\0', "merge", nullptr, "the operands are FILEs of hits: rank them as one run ranks its hits"};
const Option kStreamOption = {'\0', "stream", nullptr,
                               "write each hit as it is found (again when a later group gives it a lower "
                               "chance), line by line, instead of the ranked list at the end; --merge ranks "
                               "them; what was written stays when Ctrl-C ends the search"};
const Option kBestOption = {'\0', "best", nullptr, "only the best hit of each hash"};
const Option kSessionOption = {'\0', "session", "FILE",
                               "keep the plan and the pieces of it done in FILE, after each piece; run "
                               "again with the same arguments, a stopped search resumes there, with the "
                               "plan and the rate measured first, and ends with the hits of one run"};
const Option kVerboseOption = {'v', "verbose", nullptr,
                               "where stderr is no terminal, a line of progress every few seconds"};
const Option kAcceptOption = {'\0', "accept", "FILE",
                              "append, as CR LF lines, the best name of each hash whose letter case the "
                              "list settles, with folder or neighbour evidence (in its neighbours' folder "
                              "where the entry has neighbours), a twin or ending like its folder's names, "
                              "2 points ahead of its best rival, with a low chance of being a collision, "
                              "and an extension that agrees with its content or, where the content cannot "
                              "tell, numbering, a place between its neighbours or twins; after other runs "
                              "that append to FILE, none lost; a list with a zero byte is refused"};

unsigned ParseThreads(const std::string& text) {
  const std::optional<std::uint32_t> n = ParseNumber(text);
  // 0 is refused because Guess uses it to mean that the option was not given.
  if (n && *n >= 1 && *n <= 1024) return *n;
  throw UsageError("option -j/--jobs takes a number of threads from 1 to 1024, not \"" + text + "\"");
}

// "[######......]  42.0%  1.23e+09 names/s  4m10s left  85 hits  STEP" on mvdat's progress
// line, on a terminal; elsewhere, with -v, the figures on a line of their own every few seconds.
class SearchProgressLine {
 public:
  explicit SearchProgressLine(bool lines) : lines_(lines) {}

  // Works out the figures from the counts so far: with 300 of 1200 names tried after 10 seconds,
  // the fraction is 0.25, the rate 30 names a second and the time left 900 / 30 = 30 seconds.
  void Show(const SearchProgress& p) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // An empty search counts as finished, which also avoids dividing 0 by 0.
    const double fraction = p.total == 0 ? 1.0 : static_cast<double>(p.tried) / static_cast<double>(p.total);
    const double rate = seconds > 0 ? static_cast<double>(p.tried) / seconds : 0.0;
    // Until something has been tried there is no rate, and so no estimate rather than an infinite
    // one.
    const std::optional<double> left =
        rate > 0 ? std::optional<double>(static_cast<double>(p.total - p.tried) / rate) : std::nullopt;
    const std::string figures = SearchProgressText(fraction, rate, left, p.hits, p.at);
    if (!lines_) return line_.Show(p.tried, p.total, figures);
    // Calls that come sooner than kLineEvery after the last line print nothing, however often the
    // search reports.
    if (now - shown_ < kLineEvery) return;
    shown_ = now;
    std::fprintf(stderr, "guess: %s\n", figures.c_str());
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLineEvery{5};
  bool lines_;
  Clock::time_point start_ = Clock::now();
  // Starts equal to start_, so the first line comes after a full interval and a short search
  // prints none. Members are initialised in the order they are declared, so this one has to stay
  // below start_.
  Clock::time_point shown_ = start_;
  ProgressLine line_;
};

std::vector<std::string> ReadWords(FileSystem& fs, const ParsedArguments& args) {
  std::vector<std::string> words;
  for (const std::string& path : args.All(kWordsOption)) {
    NameList lines = NameList::FromBytes(fs.ReadTextFile(path));
    // Each word becomes a string of its own, since lines is destroyed at the end of each turn of
    // the outer loop. Blank lines and repeats are passed on as they are.
    for (std::size_t k = 0; k < lines.size(); ++k) words.emplace_back(lines[k]);
  }
  return words;
}

// The session kept in file, or none when there is none yet (no file, or an empty one).
std::optional<Session> ReadSession(FileSystem& fs, const std::string& file) {
  if (fs.Probe(file) == PathKind::kMissing) return std::nullopt;
  const std::string text = fs.ReadTextFile(file);
  if (text.empty()) return std::nullopt;
  std::optional<Session> session = ParseSession(text);
  // A file with other content is an error, not a fresh start: going on would let WriteSession
  // replace a file that may have been named by mistake.
  if (!session) throw Error(NoSessionText(file));
  return session;
}

// Replaces the session's file in one step: a run stopped while it writes keeps the one before.
void WriteSession(FileSystem& fs, const std::string& file, const Session& session) {
  const std::string text = SessionText(session);
  // The new text goes to a replacement that takes the file's place at Commit. If Write throws,
  // Commit is not reached.
  std::unique_ptr<NewFile> written = fs.CreateReplacement(file);
  try {
    written->Write(std::as_bytes(std::span<const char>(text)));
  } catch (const Error& e) {
    // Rethrown with the file's name, so that the message says which file could not be written.
    throw NamedWriteError(e, file);
  }
  written->Commit();
}

Shard ParseShard(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash != std::string::npos) {
    const std::optional<std::uint32_t> k = ParseNumber(std::string_view(text).substr(0, slash));
    const std::optional<std::uint32_t> n = ParseNumber(std::string_view(text).substr(slash + 1));
    // Shards are numbered from 1 on the command line and from 0 inside: "3/8" becomes {2, 8}.
    // "0/4" and "5/4" fail the range test and fall through to the error, as does text without a
    // slash.
    if (k && n && *k >= 1 && *k <= *n && *n <= 1000000) return {*k - 1, *n};
  }
  throw UsageError("--shard takes K/N, shard K of N (1 <= K <= N), not \"" + text + "\"");
}

double ParseSeconds(const std::string& text) {
  try {
    std::size_t used = 0;
    const double seconds = std::stod(text, &used);
    // stod stops at the first character it cannot use, so comparing used with the length refuses
    // "10s", where only 2 of 3 characters are read. The bounds refuse "inf" and "nan" as well,
    // which stod accepts.
    if (used == text.size() && seconds > 0 && seconds < 1e9) return seconds;
  } catch (const std::exception&) {
  }
  throw UsageError("--time takes a number of seconds above 0, not \"" + text + "\"");
}

// The ranked hits on stdout; with --best the first of each hash only.
void PrintHits(const ParsedArguments& args, const std::vector<RankedHit>& ranked) {
  const bool best = args.Has(kBestOption);
  OutputBuffer out;
  // With --best a hit is skipped when the one before it has the same hash, so ranked must keep the
  // hits of a hash together, best first. For the hashes A, A, B the lines at 0 and 2 are printed.
  for (std::size_t i = 0; i < ranked.size(); ++i)
    if (!best || i == 0 || ranked[i - 1].hash != ranked[i].hash) out.Add(HitLine(ranked[i]));
  out.Flush();
}

// Appends the accepted names to --accept's list, after another run that appends to it; false
// when Ctrl-C ended the wait for it, with nothing appended.
bool Accept(FileSystem& fs, const ParsedArguments& args, const std::vector<RankedHit>& ranked) {
  // Having nothing to append counts as success, so that callers can read false as an interrupted
  // wait and answer with 128 plus the signal.
  if (!args.Has(kAcceptOption)) return true;
  const std::string list = args.Last(kAcceptOption);
  std::vector<std::string> names;
  for (const RankedHit& hit : AcceptedHits(ranked)) names.push_back(hit.name);
  const std::optional<AppendOutcome> outcome = AppendNames(
      fs, list, names, [&] { ShowDiagnostic(WaitingForListText(list)); },
      [] { return StopSignal() != 0; });
  if (outcome) std::fputs(AcceptedText(*outcome, list).c_str(), stderr);
  return outcome.has_value();
}

// --merge: the hits of several runs (the shards of one search) ranked as one run ranks them.
int Merge(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("guess --merge takes at least one FILE of hits");
  // Checked before the files of hits are read, so that a list that cannot take names fails the run
  // early.
  if (args.Has(kAcceptOption)) CheckAppendable(fs, args.Last(kAcceptOption));
  std::vector<RankedHit> hits;
  for (const std::string& path : args.operands) {
    const NameList lines = NameList::FromBytes(fs.ReadTextFile(path));
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Blank lines are skipped but still counted, so the number in the error below matches the
      // line in the file, counted from 1.
      if (lines[k].empty()) continue;
      std::optional<RankedHit> hit = ParseHitLine(lines[k]);
      if (!hit) throw Error(HitLineUnreadableText(path, k + 1));
      hits.push_back(std::move(*hit));
    }
  }
  // The limit for each hash is the one Guess sets for its own search, so a merged result keeps no
  // more hits of a hash than a single run does.
  const std::vector<RankedHit> ranked = OrderHits(std::move(hits), kKeptHitsPerHash);
  PrintHits(args, ranked);
  std::fputs(MergedText(ranked, args.operands.size()).c_str(), stderr);
  return Accept(fs, args, ranked) ? kExitOk : 128 + StopSignal();
}

int Guess(FileSystem& fs, const ParsedArguments& args) {
  // Decided first, because with --merge the operands are files of hits: nothing below, which
  // treats them as archives, may run.
  if (args.Has(kMergeOption)) return Merge(fs, args);
  if (args.operands.empty()) throw UsageError("guess takes at least one ARCHIVE");
  // 0 leaves the number of threads to the search.
  const unsigned threads = args.Has(kJobsOption) ? ParseThreads(args.Last(kJobsOption)) : 0;
  PlanLimits limits;
  limits.deep = args.Has(kDeepOption);
  if (args.Has(kTimeOption)) limits.seconds = ParseSeconds(args.Last(kTimeOption));
  if (args.Has(kShardOption)) limits.shard = ParseShard(args.Last(kShardOption));
  if (args.Has(kStreamOption) && args.Has(kBestOption))
    throw UsageError("options --stream and --best exclude each other: a stream has no best yet");
  // Without the defaults and without a pattern of the user's there would be nothing to search
  // with.
  if (args.Has(kNoDefaultsOption) && !args.Has(kPatternOption))
    throw UsageError("option --no-defaults takes at least one --pattern");
  std::vector<std::string> texts = args.Has(kNoDefaultsOption) ? std::vector<std::string>() : DefaultPatterns();
  // A pattern that is already in the list is left out, so that its names are not searched twice:
  // --pattern "{dir}{word}{ext}" adds nothing to the defaults.
  for (const std::string& text : args.All(kPatternOption))
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  std::vector<Pattern> patterns;
  try {
    for (const std::string& text : texts) patterns.push_back(ParsePattern(text));
  } catch (const Error& e) {
    throw UsageError(std::string("option --pattern: ") + e.what());
  }
  // A list that could not take the names is refused before the search, not after it.
  if (args.Has(kAcceptOption)) CheckAppendable(fs, args.Last(kAcceptOption));
  // From here on Ctrl-C or SIGTERM ends the search, or keeps it from starting, rather than the
  // program; a second one ends the program at once.
  RemoveTemporariesOnInterrupt();
  StopOnInterrupt();
  const std::vector<std::string> extra_words = ReadWords(fs, args);
  // LoadNames asks for kNamesOption, while guess has kNamesOfGuessOption in its table. That works
  // because options are looked up by long name, and both are called "names"; renaming one of them
  // would make the lookup throw.
  NameBase names = LoadNames(fs, args);
  ListProfile profile(names.names, fs.Style());
  GuessTargets targets = CollectTargets(fs, args.operands, names, profile);
  // With every entry resolved there is nothing to plan: the run ends with status 0, and neither a
  // session nor the --accept list is written.
  if (targets.hashes.empty()) {
    std::fputs(AllListedText(targets.entries).c_str(), stderr);
    return kExitOk;
  }
  const FolderValues values(names.names, extra_words, targets.content_exts, fs.Style());
  std::map<std::uint32_t, std::vector<std::string>> neighbour_folders;
  // The folders are kept under the target's hash, because the plan tries them for that entry
  // alone.
  for (const auto& [hash, beside] : targets.neighbours) neighbour_folders[hash] = NeighbourFolders(beside, fs.Style());
  const PatternShares shares(patterns, names.names, extra_words, targets.content_exts, fs.Style());
  // A resumed session runs the plan it was made with: the rate is not measured again.
  std::optional<Session> session;
  if (args.Has(kSessionOption)) session = ReadSession(fs, args.Last(kSessionOption));
  // The rate is an input of the plan. A new measurement could lead to another choice of steps,
  // whose fingerprint would no longer match the one saved in the session.
  limits.rate = session ? session->rate : MeasureRate(targets.hashes, threads);
  const GuessPlan plan(patterns, values, shares, targets.hashes, neighbour_folders, limits);
  std::fputs(TargetsText(targets, values, limits.rate).c_str(), stderr);
  if (limits.shard.count > 1) std::fputs(ShardText(limits.shard).c_str(), stderr);
  std::fputs(PlanText(plan, patterns, limits).c_str(), stderr);
  PlanRun run;
  if (args.Has(kSessionOption)) {
    const std::string file = args.Last(kSessionOption);
    const std::uint64_t fingerprint = PlanFingerprint(plan, targets.hashes);
    // The session stores only how many pieces are done. Under another plan or other targets that
    // count would skip the wrong pieces, so a session with a different fingerprint is refused.
    if (session && session->plan != fingerprint) throw Error(OtherSearchSessionText(file));
    if (session) {
      run.pieces_done = session->pieces;
      // The hits found before the stop are handed to the run, so that the final ranking covers
      // them together with the new ones.
      run.kept = std::move(session->kept);
      std::fputs(ResumedText(run.pieces_done, plan.Pieces().size(), file).c_str(), stderr);
    }
    // The callback outlives this block, so the file name, fingerprint, rate and number of pieces
    // are captured by value. Only fs is held by reference, and it belongs to the caller.
    run.piece_done = [&fs, file, fingerprint, rate = limits.rate, all = plan.Pieces().size()](
                         std::size_t pieces, const std::vector<RankedHit>& kept) {
      // The whole session is written anew after each piece, with the hits kept so far, so a stop
      // costs at most the work on the piece under way.
      WriteSession(fs, file, {fingerprint, rate, pieces, kept});
      std::fputs(SessionKeptText(pieces, all, file).c_str(), stderr);
    };
    // Kept before the first piece, so that a run stopped in it resumes with the rate measured now.
    if (!session) WriteSession(fs, file, {fingerprint, limits.rate, 0, {}});
  }
  if (args.Has(kStreamOption))
    run.found = [](const RankedHit& hit) {
      WriteStandardOutput(HitLine(hit));
      std::fflush(stdout);
    };

  const HitJudge judge(targets.contents, profile, targets.neighbours);
  SearchOptions options;
  options.threads = threads;
  options.cancel = [] { return StopSignal() != 0; };
  options.keep_per_target = kKeptHitsPerHash;
  options.shard = limits.shard;
  // Taken after the lists are loaded, the rate is measured and the plan is made, so the time of
  // --time is spent on the search alone.
  const auto start = std::chrono::steady_clock::now();
  // The cast is needed because a duration in fractional seconds does not convert implicitly to the
  // whole ticks of steady_clock.
  if (limits.seconds)
    options.deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(*limits.seconds));
  // Declared outside the block so that the result survives it, while the progress line is
  // destroyed before the hits and the summary are printed.
  PlanOutcome outcome;
  {
    const bool terminal = ProgressLineWanted();
    SearchProgressLine line(!terminal);
    // On a terminal progress is shown without being asked for, elsewhere only with -v. The
    // callback refers to line, so options.progress must not be called after this block.
    if (terminal || args.Has(kVerboseOption)) options.progress = [&line](const SearchProgress& p) { line.Show(p); };
    outcome = RunPlan(plan, options, judge, run);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::vector<RankedHit>& ranked = outcome.ranked;
  // Streamed hits have already been written as they were found; printing the ranked list too would
  // repeat them.
  if (!args.Has(kStreamOption)) PrintHits(args, ranked);
  // The summary goes to stderr, so that stdout holds hit lines only and can be saved as a file for
  // --merge.
  std::fputs(SearchSummaryText(outcome, seconds, targets.hashes.size(), plan.ChosenFalseHits()).c_str(), stderr);
  if (outcome.dropped > 0) std::fputs(NotKeptText(outcome.dropped).c_str(), stderr);
  // Accept stands first in the condition, so it is also called after a cancelled search; the other
  // way round, its names would be dropped.
  if (!Accept(fs, args, ranked) || outcome.cancelled) return 128 + StopSignal();
  return kExitOk;
}

}  // namespace

const Command kGuessCommand = {
    "guess", "ARCHIVE...", "names for unknown entries by a pattern search",
    "Searches names for the entries of the archives that the name list does not resolve, and "
    "prints HASH<TAB>NAME<TAB>SCORE<TAB>EVIDENCE for every name whose hash is one of theirs, "
    "the likeliest first for each hash (at most 100 of each). A 32-bit hash also matches wrong "
    "names: before the search a plan shows, for each pattern and tier of values, the names it "
    "makes, the false hits expected per target, the true names the list lets it expect and the "
    "time it takes. The tiers, nearest first: the folder of an entry's neighbours in the archive "
    "(for that entry alone), each folder's own values, those of its parent and sibling folders "
    "too, the whole list. What runs, the most names expected for the work first, is what fits in "
    "a budget of work that is the same on every machine (about a minute of 15 cores). A hit "
    "whose only evidence is its hash says \"hash-only\". Ctrl-C ends the search and prints what "
    "was found; a second Ctrl-C ends mvdat at once. With --merge the operands are files of hits "
    "that several runs printed, ranked as one run ranks them.\n",
    {kPatternOption, kNoDefaultsOption, kNamesOfGuessOption, kWordsOption, kJobsOption, kDeepOption, kTimeOption,
     kShardOption, kMergeOption, kStreamOption, kBestOption, kSessionOption, kVerboseOption, kAcceptOption},
    Guess};

}  // namespace mv::cli
