// search.cpp: one pattern at a time: endings peeled off the targets, heads walked forward.
#include "core/guess/search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "core/hash_index.h"
#include "core/guess/hash_step.h"
#include "core/guess/last_column.h"
#include "mvlib/mvlib.h"
#include "core/guess/peel_table.h"
#include "core/guess/saturating.h"

namespace mv {
namespace {

// Each ending is a string of its own; a few targets must not turn into millions of them.
constexpr std::uint64_t kMaxEndings = std::uint64_t{1} << 16;
// The longest end of a name that the hash can drop: "(gc)(ps2)".
constexpr std::size_t kLongestDroppedEnd = 9;
// Hits a thread gathers before it first lets the lower ranked ones go.
constexpr std::size_t kFirstPrune = std::size_t{1} << 16;
// Pieces of work a pattern is cut into at least (where its columns allow): enough for threads
// that finish early to find more on a machine of many cores.
constexpr std::uint64_t kItems = 4096;
// Targets x endings of the tables built at once: the patterns of a tier are many and small,
// and their tables are built just before they are walked and dropped right after.
constexpr std::uint64_t kBatchTableEntries = std::uint64_t{1} << 23;

// Every combination of the values of the last columns of a pattern.
struct Endings {
  std::vector<std::string> texts;
  std::vector<std::string> hashed;  // the character values the hash reads of each
  // Endings that a name's end rule may read past: shorter than the longest dropped end and
  // ending in ")" (or empty). Whether "(gc)" or "(ps2)" is dropped then depends on the bytes
  // before the ending, so such names are also hashed whole when those bytes could be part
  // of a dropped end.
  std::vector<std::uint32_t> head_sensitive;
};

Endings MakeEndings(const std::vector<Column>& columns, std::size_t first) {
  Endings endings;
  endings.texts = {""};
  for (std::size_t c = first; c < columns.size(); ++c) {
    std::vector<std::string> longer;
    longer.reserve(endings.texts.size() * columns[c].size());
    for (const std::string& text : endings.texts)
      for (std::size_t k = 0; k < columns[c].size(); ++k) longer.push_back(text + std::string(columns[c].Text(k)));
    endings.texts.swap(longer);
  }
  for (std::uint32_t i = 0; i < endings.texts.size(); ++i) {
    std::string_view text = endings.texts[i];
    // Alone, an ending is dropped from exactly as it would be after a byte that no dropped
    // end contains.
    endings.hashed.push_back(HashValues(text.substr(0, HashedLength(text))));
    if (text.size() < kLongestDroppedEnd && (text.empty() || text.back() == ')')) endings.head_sensitive.push_back(i);
  }
  return endings;
}

// The last bytes of a head that can change what the hash drops of these head-sensitive
// endings. A dropped end that reaches into the head leaves a start of "(ps2)" or "(gc)" at
// the head's end (of "(gc)(ps2)" too, but its starts end in the same bytes), so each such
// start is tried before each ending.
std::array<bool, 256> DroppedEndBytes(const Endings& endings) {
  std::array<bool, 256> bytes{};
  for (std::uint32_t i : endings.head_sensitive) {
    const std::string& ending = endings.texts[i];
    const std::size_t alone = HashedLength(ending);
    for (std::string_view end : {"(ps2)", "(gc)"})
      for (std::size_t k = 1; k <= end.size(); ++k) {
        const std::string name = std::string(end.substr(0, k)) + ending;
        if (HashedLength(name) == k + alone) continue;
        const auto last = static_cast<unsigned char>(end[k - 1]);
        bytes[last] = true;
        if (last >= 'a' && last <= 'z') bytes[last - 0x20] = true;
      }
  }
  return bytes;
}

// Sorts hits by hash, then best first, and keeps each name once (from the job that ranks it
// best) and at most keep of each hash (all when keep is 0). Returns how many distinct names
// were let go.
std::uint64_t KeepBest(std::vector<GuessHit>& hits, const SearchOptions& options) {
  const bool ranked = options.keep_per_target > 0 && options.rank;
  std::vector<std::pair<double, std::size_t>> order;  // (rank, index) of each hit
  order.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) order.emplace_back(ranked ? options.rank(hits[i]) : 0, i);
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const GuessHit& x = hits[a.second];
    const GuessHit& y = hits[b.second];
    if (x.hash != y.hash) return x.hash < y.hash;
    if (a.first != b.first) return a.first > b.first;
    if (x.name != y.name) return x.name < y.name;
    return x.job < y.job;
  });
  std::vector<std::size_t> keep;
  std::uint64_t dropped = 0;
  std::size_t of_hash = 0;
  std::unordered_set<std::string_view> names;  // of the hash at hand
  for (std::size_t k = 0; k < order.size(); ++k) {
    const GuessHit& hit = hits[order[k].second];
    if (k == 0 || hits[order[k - 1].second].hash != hit.hash) {
      names.clear();
      of_hash = 0;
    }
    if (!names.insert(hit.name).second) continue;
    if (ranked && ++of_hash > options.keep_per_target) {
      ++dropped;
    } else {
      keep.push_back(order[k].second);
    }
  }
  std::vector<GuessHit> kept;
  kept.reserve(keep.size());
  for (std::size_t i : keep) kept.push_back(std::move(hits[i]));
  hits.swap(kept);
  return dropped;
}

// How a pattern is cut: the last columns peeled off the targets (as many as keep the table
// within budget), the first ones split into pieces of work, the rest walked.
struct RunLayout {
  std::size_t head_count = 0;
  std::size_t split = 0;
  std::uint64_t endings = 1;
  std::uint64_t items = 1;
  std::uint64_t per_item = 0;
  std::uint64_t TableEntries(std::size_t targets) const { return SaturatingProduct(endings, targets); }
};

// The pieces depend on the pattern and the targets only, never on the threads, so that the
// shards of a search cut it alike on every machine.
// A small job gets a small table: building it must not cost more than walking the names.
std::uint64_t TableBudget(std::uint64_t candidates, std::size_t targets, std::uint64_t most) {
  return std::min<std::uint64_t>(most, std::max<std::uint64_t>(targets, candidates / 16));
}

RunLayout LayoutOf(const std::vector<std::uint64_t>& sizes, std::size_t targets, std::uint64_t table_budget) {
  RunLayout layout;
  layout.head_count = sizes.size();
  while (layout.head_count > 0) {
    const std::uint64_t more = SaturatingProduct(layout.endings, sizes[layout.head_count - 1]);
    if (more > kMaxEndings || SaturatingProduct(more, targets) > table_budget) break;
    layout.endings = more;
    --layout.head_count;
  }
  // Split on the first columns of the head, never on its last one, whose trie is walked whole.
  while (layout.split + 1 < layout.head_count && layout.items < kItems)
    layout.items = SaturatingProduct(layout.items, sizes[layout.split++]);
  layout.per_item = layout.endings;
  for (std::size_t c = layout.split; c < layout.head_count; ++c)
    layout.per_item = SaturatingProduct(layout.per_item, sizes[c]);
  return layout;
}

std::vector<std::uint64_t> SizesOf(const std::vector<Column>& columns) {
  std::vector<std::uint64_t> sizes;
  for (const Column& column : columns) sizes.push_back(column.size());
  return sizes;
}

// One pattern, split into the peeled ending and the head that is walked forward.
class PatternRun {
 public:
  PatternRun(const SearchJob& job, const RunLayout& layout, VectorUnit unit)
      : columns_(job.pattern.columns),
        targets_(job.targets),
        sorted_targets_(job.targets),
        walk_(BatchWalkOn(unit)),
        lanes_(LanesOf(unit)) {
    std::sort(sorted_targets_.begin(), sorted_targets_.end());
    head_count_ = layout.head_count;
    split_ = layout.split;
    items_ = layout.items;
    per_item_ = layout.per_item;
    endings_ = MakeEndings(columns_, head_count_);
    table_.emplace(targets_, endings_.hashed);
    dropped_end_bytes_ = DroppedEndBytes(endings_);
    if (head_count_ > 0) {
      // Which nodes of the head's last column end a value whose last byte could be part of
      // a dropped end: only those need the whole name hashed, and only for endings that the
      // end rule may read past.
      const Column& last = columns_[head_count_ - 1];
      std::vector<std::uint8_t> hash_whole(last.Nodes().size(), 0);
      bool any = false;
      for (std::size_t i = 0; i < last.Nodes().size() && !endings_.head_sensitive.empty(); ++i) {
        const Column::Node& node = last.Nodes()[i];
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k)
          if (dropped_end_bytes_[static_cast<unsigned char>(last.Text(last.Order()[k]).back())]) hash_whole[i] = 1;
        any = any || hash_whole[i] != 0;
      }
      if (any) last_hash_whole_ = std::move(hash_whole);
    }
  }

  std::uint64_t Items() const { return items_; }
  std::uint64_t PerItem() const { return per_item_; }

  class Walker {
   public:
    Walker(const PatternRun& run, std::vector<GuessHit>& hits, std::uint32_t job, const SearchOptions& options,
           std::atomic<std::uint64_t>& found)
        : run_(run),
          hits_(hits),
          job_(job),
          options_(options),
          found_(found),
          chosen_(run.head_count_),
          completing_(run.head_count_) {
      for (std::size_t c = 0; c + 1 < run.head_count_; ++c) stacks_.emplace_back(run.columns_[c].MaxDepth() + 1);
      if (run.head_count_ > 0) {
        last_stack_.assign((run.columns_[run.head_count_ - 1].MaxDepth() + 1) * kMostLanes, 0);
        waiting_chosen_.assign(kMostLanes * (run.head_count_ - 1), 0);
      }
    }

    void Item(std::uint64_t item) {
      std::uint32_t h = kHashStart;
      // The first columns in mixed radix, the first column the most significant.
      for (std::size_t c = run_.split_; c-- > 0;) {
        const std::size_t size = run_.columns_[c].size();
        chosen_[c] = static_cast<std::uint32_t>(item % size);
        item /= size;
      }
      for (std::size_t c = 0; c < run_.split_; ++c) h = HashForward(h, run_.columns_[c].Values(chosen_[c]));
      if (run_.split_ == run_.head_count_) {
        Complete(h, !run_.endings_.head_sensitive.empty(), chosen_);
      } else {
        Walk(run_.split_, h);
      }
    }

    // Walks the heads that wait for the last column; called before the walker is let go.
    void Flush() {
      if (waiting_ > 0) WalkWaiting();
    }

   private:
    void Walk(std::size_t col, std::uint32_t h) {
      if (col + 1 == run_.head_count_) return WalkLast(col, h);
      const Column& column = run_.columns_[col];
      const std::vector<std::uint32_t>& order = column.Order();
      for (std::uint32_t k = 0; k < column.RootCount(); ++k) {
        chosen_[col] = order[k];
        Walk(col + 1, h);
      }
      std::uint32_t* stack = stacks_[col].data();
      stack[0] = h;
      for (const Column::Node& node : column.Nodes()) {
        const std::uint32_t s = mv_step6(stack[node.depth - 1], node.v);
        stack[node.depth] = s;
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
          chosen_[col] = order[k];
          Walk(col + 1, s);
        }
      }
    }

    // The last column of the head, where every value ends a head: its values without a hashed
    // byte at once, the others when as many heads wait as the vector unit has lanes.
    void WalkLast(std::size_t col, std::uint32_t h) {
      const Column& column = run_.columns_[col];
      for (std::uint32_t k = 0; k < column.RootCount(); ++k) {
        chosen_[col] = column.Order()[k];
        Complete(h, !run_.endings_.head_sensitive.empty(), chosen_);
      }
      last_stack_[waiting_] = h;
      std::copy(chosen_.begin(), chosen_.begin() + static_cast<std::ptrdiff_t>(col),
                waiting_chosen_.begin() + static_cast<std::ptrdiff_t>(waiting_ * col));
      if (++waiting_ == run_.lanes_) WalkWaiting();
    }

    // The waiting heads through the last column a batch of nodes at a time, each node's state
    // for all of them at once (core/guess/last_column.h). The few states kept have their
    // table slots fetched while the next batch is walked, and are looked up after it.
    void WalkWaiting() {
      const std::size_t col = run_.head_count_ - 1;
      const Column& column = run_.columns_[col];
      const std::uint8_t* hash_whole = run_.last_hash_whole_.empty() ? nullptr : run_.last_hash_whole_.data();
      const LastColumnWalk walk{&column, hash_whole, &*run_.table_, waiting_, last_stack_.data()};
      Batch* walked = &batches_[0];
      Batch* fetched = &batches_[1];
      fetched->kept = 0;
      for (std::size_t i = 0; i < column.Nodes().size();) {
        walked->kept = run_.walk_(walk, i, walked->states.data(), walked->ends.data(), walked->heads.data());
        for (std::size_t j = 0; j < walked->kept; ++j) run_.table_->Prefetch(walked->states[j]);
        CompleteBatch(col, *fetched);
        std::swap(walked, fetched);
      }
      CompleteBatch(col, *fetched);
      waiting_ = 0;
    }

    // The states of a batch of the last column that the filter kept.
    struct Batch {
      std::array<std::uint32_t, kBatchStates> states{};
      std::array<std::uint32_t, kBatchStates> ends{};
      std::array<std::uint32_t, kBatchStates> heads{};
      std::size_t kept = 0;
    };

    // A batch's heads are of earlier pieces too, and the walk goes on with its own values
    // after it: their values are put together apart, in completing_.
    void CompleteBatch(std::size_t col, const Batch& batch) {
      const Column& column = run_.columns_[col];
      for (std::size_t j = 0; j < batch.kept; ++j) {
        const auto chosen = waiting_chosen_.begin() + static_cast<std::ptrdiff_t>(batch.heads[j] * col);
        std::copy(chosen, chosen + static_cast<std::ptrdiff_t>(col), completing_.begin());
        const Column::Node& node = column.Nodes()[batch.ends[j] & ~kHashWhole];
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
          completing_[col] = column.Order()[k];
          Complete(batch.states[j], (batch.ends[j] & kHashWhole) != 0, completing_);
        }
      }
    }

    // Every column of the head has its value in chosen, and h is the state after them.
    // sensitive: the head may end in a byte that a dropped end could start with.
    void Complete(std::uint32_t h, bool sensitive, const std::vector<std::uint32_t>& chosen) {
      if (run_.table_->MayHold(h))
        for (const PeelTable::Entry& e : run_.table_->Find(h)) Check(e.ending, run_.targets_[e.target], chosen);
      if (sensitive) CompleteSensitive(chosen);
    }

    void CompleteSensitive(const std::vector<std::uint32_t>& chosen) {
      int last = -1;
      for (std::size_t c = run_.head_count_; c-- > 0 && last < 0;) {
        std::string_view text = run_.columns_[c].Text(chosen[c]);
        if (!text.empty()) last = static_cast<unsigned char>(text.back());
      }
      if (last < 0 || !run_.dropped_end_bytes_[static_cast<std::size_t>(last)]) return;
      for (std::uint32_t ending : run_.endings_.head_sensitive) {
        BuildName(ending, chosen);
        const std::uint32_t hash = mv_gethash(kNameHashMode, name_.c_str());
        if (std::binary_search(run_.sorted_targets_.begin(), run_.sorted_targets_.end(), hash))
          Found(hash);
      }
    }

    void Check(std::uint32_t ending, std::uint32_t target, const std::vector<std::uint32_t>& chosen) {
      BuildName(ending, chosen);
      if (mv_gethash(kNameHashMode, name_.c_str()) == target) Found(target);
    }

    void Found(std::uint32_t hash) {
      hits_.push_back({hash, name_, job_});
      found_.fetch_add(1, std::memory_order_relaxed);
      if (options_.found) options_.found(hits_.back());
    }

    void BuildName(std::uint32_t ending, const std::vector<std::uint32_t>& chosen) {
      name_.clear();
      for (std::size_t c = 0; c < run_.head_count_; ++c) name_ += run_.columns_[c].Text(chosen[c]);
      name_ += run_.endings_.texts[ending];
    }

    const PatternRun& run_;
    std::vector<GuessHit>& hits_;
    std::uint32_t job_;
    const SearchOptions& options_;
    std::atomic<std::uint64_t>& found_;
    std::vector<std::uint32_t> chosen_;      // the walk's value of each column of the head
    std::vector<std::uint32_t> completing_;  // those of the kept head of a batch being completed
    std::vector<std::vector<std::uint32_t>> stacks_;
    std::vector<std::uint32_t> last_stack_;  // of the last column, kMostLanes to a depth
    // The heads that wait for the last column: their states at last_stack_'s depth 0, the
    // values chosen for the columns before it (the head's count less one to a head).
    std::size_t waiting_ = 0;
    std::vector<std::uint32_t> waiting_chosen_;
    std::array<Batch, 2> batches_;  // one walked, the one before it fetched
    std::string name_;
  };

 private:
  const std::vector<Column>& columns_;
  const std::vector<std::uint32_t>& targets_;
  std::vector<std::uint32_t> sorted_targets_;
  std::size_t head_count_ = 0;
  std::size_t split_ = 0;
  Endings endings_;
  std::optional<PeelTable> table_;
  std::array<bool, 256> dropped_end_bytes_{};
  std::vector<std::uint8_t> last_hash_whole_;  // by node of the head's last column; empty when none is
  BatchWalk walk_;
  std::size_t lanes_;  // heads walked through the last column at once
  std::uint64_t items_ = 1;
  std::uint64_t per_item_ = 0;
};

bool ShouldStop(const SearchOptions& options) {
  if (options.cancel && options.cancel()) return true;
  return options.deadline && std::chrono::steady_clock::now() >= *options.deadline;
}

// The units (pieces of work) of all jobs are numbered one after another; a shard takes every
// count-th of them. How many of [first, first + n) fall to the shard:
std::uint64_t OwnedUnits(std::uint64_t first, std::uint64_t n, const Shard& shard) {
  auto below = [&](std::uint64_t end) {  // owned units in [0, end)
    return end / shard.count + (end % shard.count > shard.index ? 1 : 0);
  };
  return below(first + n) - below(first);
}

// Runs fn(thread) on every thread and reports progress while they run.
template <typename Fn>
void OnEveryThread(unsigned threads, const SearchOptions& options, const std::function<SearchProgress()>& now,
                   Fn fn) {
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = threads;
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i)
    workers.emplace_back([&, i] {
      fn(i);
      std::lock_guard<std::mutex> lock(mutex);
      --running;
      finished.notify_all();
    });
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; }))
      if (options.progress) {
        lock.unlock();
        options.progress(now());
        lock.lock();
      }
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace

SearchResult RunJobs(const std::vector<SearchJob>& jobs, const SearchOptions& options) {
  SearchResult result;
  const unsigned threads = options.threads > 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  const VectorUnit unit = std::min(options.widest_unit, WidestVectorUnit());
  std::vector<RunLayout> layouts;
  std::vector<std::uint64_t> first_unit;
  std::uint64_t units = 0;
  for (const SearchJob& job : jobs) {
    const std::uint64_t candidates = job.targets.empty() ? 0 : job.pattern.Candidates();
    layouts.push_back(LayoutOf(SizesOf(job.pattern.columns), job.targets.size(),
                               TableBudget(candidates, job.targets.size(), options.table_budget)));
    if (candidates == 0) layouts.back().items = 0;
    first_unit.push_back(units);
    units += layouts.back().items;
    const std::uint64_t owned = OwnedUnits(first_unit.back(), layouts.back().items, options.shard);
    result.total = SaturatingSum(result.total, SaturatingProduct(owned, layouts.back().per_item));
  }
  std::atomic<std::uint64_t> tried{0}, found{0};
  std::vector<std::vector<GuessHit>> hits(threads);
  std::vector<std::uint64_t> dropped(threads, 0);
  std::vector<std::size_t> prune_at(threads, kFirstPrune);
  bool stopped = false;
  for (std::size_t begin = 0; begin < jobs.size() && !stopped;) {
    // A batch of jobs whose tables fit in memory together; jobs that give the shard no
    // unit get no table.
    std::size_t end = begin;
    std::uint64_t entries = 0;
    std::vector<std::size_t> built;
    while (end < jobs.size() && (built.empty() || entries < kBatchTableEntries)) {
      if (OwnedUnits(first_unit[end], layouts[end].items, options.shard) > 0) {
        built.push_back(end);
        entries += layouts[end].TableEntries(jobs[end].targets.size());
      }
      ++end;
    }
    const std::size_t batch_begin = begin;
    begin = end;
    if (built.empty()) continue;
    std::vector<std::optional<PatternRun>> runs(end - batch_begin);
    std::atomic<std::size_t> next_build{0};
    auto now = [&] {
      return SearchProgress{tried.load(std::memory_order_relaxed), result.total, found.load(std::memory_order_relaxed), {}};
    };
    OnEveryThread(std::min<unsigned>(threads, static_cast<unsigned>(built.size())), options, now,
                  [&](unsigned) {
                    for (std::size_t k; (k = next_build.fetch_add(1)) < built.size();)
                      runs[built[k] - batch_begin].emplace(jobs[built[k]], layouts[built[k]], unit);
                  });
    // The shard's units of the batch, one after another: unit g = first + j x count.
    const std::uint64_t lo = first_unit[batch_begin];
    const std::uint64_t hi = end < jobs.size() ? first_unit[end] : units;
    const std::uint64_t first_owned = lo + (options.shard.index + options.shard.count - lo % options.shard.count) %
                                               options.shard.count;
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> any_stopped{false};
    OnEveryThread(threads, options, now, [&](unsigned index) {
      std::optional<PatternRun::Walker> walker;
      std::size_t walker_job = jobs.size();
      for (;;) {
        if (ShouldStop(options)) {
          any_stopped = true;
          break;
        }
        const std::uint64_t g = first_owned + next.fetch_add(1, std::memory_order_relaxed) * options.shard.count;
        if (g >= hi) break;
        // The last job that starts at or before g holds it (jobs without units start where the next does).
        const std::size_t job = static_cast<std::size_t>(
            std::upper_bound(first_unit.begin() + static_cast<std::ptrdiff_t>(batch_begin),
                             first_unit.begin() + static_cast<std::ptrdiff_t>(end), g) - first_unit.begin() - 1);
        if (walker_job != job) {
          if (walker) walker->Flush();
          walker.emplace(*runs[job - batch_begin], hits[index], static_cast<std::uint32_t>(job), options, found);
          walker_job = job;
        }
        walker->Item(g - first_unit[job]);
        tried.fetch_add(layouts[job].per_item, std::memory_order_relaxed);
        if (options.keep_per_target > 0 && hits[index].size() >= prune_at[index]) {
          dropped[index] += KeepBest(hits[index], options);
          prune_at[index] = std::max(prune_at[index], 2 * hits[index].size());
        }
      }
      // Its items are counted as tried: the heads they left waiting are walked before the end.
      if (walker) walker->Flush();
    });
    stopped = any_stopped.load();
  }
  result.tried = tried.load();
  for (std::vector<GuessHit>& some : hits) result.hits.insert(result.hits.end(), some.begin(), some.end());
  for (std::uint64_t n : dropped) result.dropped += n;
  result.cancelled = options.cancel && options.cancel() && result.tried < result.total;
  result.timed_out = !result.cancelled && result.tried < result.total && options.deadline &&
                     std::chrono::steady_clock::now() >= *options.deadline;
  result.dropped += KeepBest(result.hits, options);
  // Best first is the caller's to judge; the result is in hash and name order.
  std::sort(result.hits.begin(), result.hits.end(),
            [](const GuessHit& a, const GuessHit& b) { return a.hash != b.hash ? a.hash < b.hash : a.name < b.name; });
  return result;
}


ColumnShape ShapeOf(const Column& column) { return {column.size(), column.Nodes().size()}; }

double WorkOf(const std::vector<ColumnShape>& columns, std::size_t targets) {
  // Measured on jobs of {word}_{word}{ext}, {word}{num}{ext} and tiny ones on 2 and 15 threads:
  // a node of the last column walked costs about nine names of MeasureRate's, an entry of a
  // table some 600, a job some 30,000.
  constexpr double kNodeWork = 9, kEntryWork = 600, kJobWork = 3e4;
  std::vector<std::uint64_t> sizes;
  std::uint64_t candidates = 1;
  for (const ColumnShape& column : columns) {
    sizes.push_back(column.values);
    candidates = SaturatingProduct(candidates, column.values);
  }
  if (candidates == 0 || targets == 0) return 0;
  const RunLayout layout = LayoutOf(sizes, targets, TableBudget(candidates, targets, SearchOptions{}.table_budget));
  double walked = 0;  // nodes of the head's last column, for every head before it
  if (layout.head_count > 0) {
    walked = static_cast<double>(columns[layout.head_count - 1].nodes);
    for (std::size_t c = 0; c + 1 < layout.head_count; ++c) walked *= static_cast<double>(columns[c].values);
  }
  return walked * kNodeWork + static_cast<double>(layout.TableEntries(targets)) * kEntryWork + kJobWork;
}

std::uint64_t ExpandedPattern::Candidates() const {
  std::uint64_t count = 1;
  for (const Column& column : columns) count = SaturatingProduct(count, column.size());
  return count;
}

const Column& NumberColumns::Of(int width, std::uint32_t widths) {
  auto found = columns_.find({width, widths});
  if (found == columns_.end()) found = columns_.emplace(std::pair{width, widths}, Column(NumbersOfWidths(width, widths))).first;
  return found->second;
}

namespace {

// ExpandPattern with the numbers of these widths, and the columns built already.
ExpandedPattern ExpandWithWidths(const Pattern& pattern, const SlotValues& values, NumberColumns* numbers,
                                 std::uint32_t widths, const BuiltColumns& built = {}) {
  ExpandedPattern expanded{pattern.text, {}};
  for (std::size_t i = 0; i < pattern.parts.size(); ++i) {
    const PatternPart& part = pattern.parts[i];
    // A slot that stands twice ("{word}_{word}", "{num:6}{num:6}") has its trie built once.
    auto same = std::find_if(pattern.parts.begin(), pattern.parts.begin() + static_cast<std::ptrdiff_t>(i),
                             [&](const PatternPart& p) {
                               return p.kind == part.kind && p.width == part.width && p.literal == part.literal;
                             });
    if (same != pattern.parts.begin() + static_cast<std::ptrdiff_t>(i)) {
      expanded.columns.push_back(expanded.columns[static_cast<std::size_t>(same - pattern.parts.begin())]);
    } else if (part.kind == SlotKind::kNum) {
      expanded.columns.push_back(numbers != nullptr ? numbers->Of(part.width, widths)
                                                    : Column(NumbersOfWidths(part.width, widths)));
    } else if (part.kind == SlotKind::kWord && built.words != nullptr) {
      expanded.columns.push_back(*built.words);
    } else if (part.kind == SlotKind::kExt && built.exts != nullptr) {
      expanded.columns.push_back(*built.exts);
    } else {
      expanded.columns.emplace_back(values.For(part));
    }
  }
  return expanded;
}

}  // namespace

ExpandedPattern ExpandPattern(const Pattern& pattern, const SlotValues& values, NumberColumns* numbers) {
  return ExpandWithWidths(pattern, values, numbers, values.number_widths);
}

std::vector<std::vector<NumberColumn>> NumberForms(int width, std::uint32_t widths) {
  constexpr int kSplitDigits = 3;
  constexpr std::uint32_t kNarrow = (1u << (kSplitDigits + 2)) - 2;  // widths 1 to 4
  if (width > 0) widths &= 1u << width;
  std::vector<std::vector<NumberColumn>> forms;
  if ((widths & kNarrow) != 0) forms.push_back({{0, widths & kNarrow}});
  for (int w = kSplitDigits + 2; w <= kMaxNumWidth; ++w)
    if ((widths >> w & 1u) != 0) forms.push_back({{w - kSplitDigits, 1u << (w - kSplitDigits)}, {kSplitDigits, 1u << kSplitDigits}});
  return forms;
}

std::vector<ExpandedPattern> ExpandPatterns(const Pattern& pattern, const SlotValues& values, NumberColumns& numbers,
                                            const BuiltColumns& built) {
  // The number slots' columns are placeholders, each replaced by its forms: from the last part
  // to the first, so that the columns of the parts before stay where they are.
  std::vector<ExpandedPattern> expanded = {ExpandWithWidths(pattern, values, &numbers, 0, built)};
  for (std::size_t i = pattern.parts.size(); i-- > 0;) {
    const PatternPart& part = pattern.parts[i];
    if (part.kind != SlotKind::kNum) continue;
    std::vector<ExpandedPattern> split;
    for (const ExpandedPattern& whole : expanded)
      for (const std::vector<NumberColumn>& form : NumberForms(part.width, values.number_widths)) {
        ExpandedPattern one{whole.text, {}};
        one.columns.insert(one.columns.end(), whole.columns.begin(), whole.columns.begin() + static_cast<std::ptrdiff_t>(i));
        for (const NumberColumn& column : form) one.columns.push_back(numbers.Of(column.width, column.widths));
        one.columns.insert(one.columns.end(), whole.columns.begin() + static_cast<std::ptrdiff_t>(i) + 1, whole.columns.end());
        split.push_back(std::move(one));
      }
    expanded.swap(split);
  }
  return expanded;
}

SearchResult RunSearch(const std::vector<ExpandedPattern>& patterns, const std::vector<std::uint32_t>& targets,
                       const SearchOptions& options) {
  std::vector<SearchJob> jobs;
  for (const ExpandedPattern& pattern : patterns) jobs.push_back({pattern, targets});
  return RunJobs(jobs, options);
}

double ExpectedFalseHits(std::uint64_t candidates, std::size_t targets) {
  return static_cast<double>(candidates) * static_cast<double>(targets) / 4294967296.0;
}

}  // namespace mv
