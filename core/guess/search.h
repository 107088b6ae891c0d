// search.h: trying every name that a set of patterns can make against a set of target hashes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/guess/column.h"
#include "core/guess/last_column.h"
#include "core/guess/pattern.h"
#include "core/guess/slot_values.h"

namespace mv {

// A pattern with the values of each of its parts.
struct ExpandedPattern {
  std::string text;
  std::vector<Column> columns;

  // The number of names it makes (saturating at 2^64 - 1).
  std::uint64_t Candidates() const;
};

// The columns of {num} and {num:W}, built once for each width and mask of widths: a {num} of
// six digits has a million values, which every group of those widths shares.
class NumberColumns {
 public:
  const Column& Of(int width, std::uint32_t widths);

 private:
  std::map<std::pair<int, std::uint32_t>, Column> columns_;
};

// numbers, when given, holds the number columns for this and other patterns.
ExpandedPattern ExpandPattern(const Pattern& pattern, const SlotValues& values, NumberColumns* numbers = nullptr);

// A column of numbers: every string of `width` digits (0: of each width in `widths`).
struct NumberColumn {
  int width = 0;
  std::uint32_t widths = 0;
};
// The columns that make the values of a number slot, as ExpandPatterns searches them: a column
// of a hundred thousand numbers or more outgrows the caches and slows the search by half or
// more, so the numbers of up to four digits are one column and each wider width two, its first
// digits and then its last three. Each entry is one way of making some of the values.
std::vector<std::vector<NumberColumn>> NumberForms(int width, std::uint32_t widths);

// Columns built before for some slots, which ExpandPatterns takes instead of building them from
// the values: a family's or the whole list's words are many and shared by many groups.
struct BuiltColumns {
  const Column* words = nullptr;
  const Column* exts = nullptr;
};

// The same names as ExpandPattern's, in one pattern for each combination of the NumberForms of
// its number slots.
std::vector<ExpandedPattern> ExpandPatterns(const Pattern& pattern, const SlotValues& values, NumberColumns& numbers,
                                            const BuiltColumns& built = {});

// The size of a column and the nodes of its trie.
struct ColumnShape {
  std::uint64_t values = 0;
  std::uint64_t nodes = 0;
};
ColumnShape ShapeOf(const Column& column);

// The work that RunJobs does for one job of columns of these shapes against this many targets,
// counted in the names a second that MeasureRate measures (whose jobs cost one a name): the
// trie nodes it steps through, its table of peeled targets and the job's own start.
double WorkOf(const std::vector<ColumnShape>& columns, std::size_t targets);

// A name whose mode-6 hash, checked with mv_gethash, is the target hash, and the job (its index
// among RunJobs' jobs) that made it.
struct GuessHit {
  std::uint32_t hash = 0;
  std::string name;
  std::uint32_t job = 0;
  friend bool operator==(const GuessHit&, const GuessHit&) = default;
};

struct SearchProgress {
  std::uint64_t tried = 0;
  std::uint64_t total = 0;
  std::uint64_t hits = 0;  // found so far, a name found twice counted twice
  std::string at;          // what is at work, as its caller names it
};

// One pattern tried against its own targets: the targets of a tier of folder values may be
// a few entries only.
struct SearchJob {
  ExpandedPattern pattern;
  std::vector<std::uint32_t> targets;
};

// Shard index of count (index from 0): the search does every count-th piece of its work, so
// that count processes, anywhere, together do what one does.
struct Shard {
  std::uint32_t index = 0;
  std::uint32_t count = 1;
};

struct SearchOptions {
  unsigned threads = 0;  // 0: one for each core
  // When it gives true (Ctrl-C was pressed, say), the search stops after the pieces of work
  // under way. Called from the search threads between pieces of work.
  std::function<bool()> cancel;
  // Called on the caller's thread about ten times a second while the search runs.
  std::function<void(const SearchProgress&)> progress;
  // Targets x endings in the table of peeled targets, at most: past this the table leaves
  // the caches and a probe costs more than the names it covers save.
  std::uint64_t table_budget = std::uint64_t{1} << 22;
  // When keep_per_target is not 0, only that many hits of each target are kept: those that
  // rank highest (then by name), a name found by several jobs as its best. A long search finds
  // many false hits (see ExpectedFalseHits); this keeps them from filling the memory. rank is
  // called from the search threads.
  std::size_t keep_per_target = 0;
  std::function<double(const GuessHit&)> rank;
  // Called from the search threads with each hit as it is found, before any is let go.
  std::function<void(const GuessHit&)> found;
  Shard shard;
  // When set, the search stops at this time after the pieces of work under way.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The widest vector unit the search may use, of those the processor has (WidestVectorUnit).
  // Every unit finds the same names; the tests compare them.
  VectorUnit widest_unit = VectorUnit::kAvx512;
};

struct SearchResult {
  std::vector<GuessHit> hits;  // by hash, then name; each name once, from the job that ranks it best (the first)
  std::uint64_t tried = 0;     // candidates compared
  std::uint64_t total = 0;     // candidates the patterns make
  std::uint64_t dropped = 0;   // hits let go for keep_per_target
  bool cancelled = false;
  bool timed_out = false;  // stopped at the deadline with work left
};

// The jobs on every thread, cut into pieces of work that the threads take in turn. A pattern's
// known ending (its last parts, as many as keep the table of peeled targets small) is taken off
// each of its targets once; the rest is walked forward through each part's trie, so a state is
// computed once for all names that start alike.
SearchResult RunJobs(const std::vector<SearchJob>& jobs, const SearchOptions& options);

// Every pattern against the same targets.
SearchResult RunSearch(const std::vector<ExpandedPattern>& patterns, const std::vector<std::uint32_t>& targets,
                       const SearchOptions& options);

// Expected hits that are collisions rather than the name: candidates x targets / 2^32.
double ExpectedFalseHits(std::uint64_t candidates, std::size_t targets);

}  // namespace mv
