// guess_bench.cpp: names tried per second by the guess search against a plain loop that hashes
// every whole name with mv_gethash, both with 10,000 target hashes.
//   guess_bench [THREADS] [--runs N] [--unit scalar|avx2|avx512] [--search-only] [--threads-only]
// THREADS: default one for each core; a row for one thread comes first unless --threads-only. Each figure is the median of N runs (default 3). --unit:
// the widest vector unit the search may use (default the widest the processor has). Beside the
// names a second of the clock, the search's names a second of processor time: on a machine that
// others share, that of one thread is what the load disturbs least.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "mvlib/mvlib.h"
#include "core/guess/search.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kTargets = 10000;

mv::SlotValues Values(std::size_t dirs, std::size_t words) {
  mv::SlotValues values;
  const char* tops[] = {"Textures\\", "Sounds\\", "Models\\", "Scripts\\", "Maps\\"};
  for (std::size_t i = 0; i < dirs; ++i)
    values.dirs.push_back(std::string(tops[i % 5]) + "Set" + std::to_string(i) + "\\");
  std::mt19937 random(1);
  for (std::size_t i = 0; i < words; ++i) {
    std::string word;
    const std::size_t length = 3 + random() % 8;
    for (std::size_t k = 0; k < length; ++k) word += static_cast<char>('a' + random() % 26);
    values.words.push_back(word + "_");
  }
  for (const char* ext : {".dds", ".png", ".tga", ".bmp", ".wav", ".ogg", ".mp3", ".lua", ".xml", ".txt",
                          ".ini", ".map", ".mdl", ".anm", ".fx",  ".bik", ".fnt", ".dat", ".cfg", ".csv"})
    values.exts.push_back(ext);
  return values;
}

// Random hashes, a few of them names the pattern makes, so that hits are found and checked.
std::vector<std::uint32_t> Targets(const mv::SlotValues& values) {
  std::mt19937 random(2);
  std::vector<std::uint32_t> targets;
  for (int i = 0; i < 16; ++i) {
    const std::string name = values.dirs[random() % values.dirs.size()] + values.words[random() % values.words.size()] +
                             std::to_string(random() % 10000) + values.exts[random() % values.exts.size()];
    targets.push_back(mv_gethash(6, name.c_str()));
  }
  while (targets.size() < kTargets) targets.push_back(random());
  return targets;
}

// Every name of {dir}{word}{num}{ext} built in one buffer and hashed whole; the threads take
// (dir, word) pairs from a shared counter, so that none waits on a slower one.
double PlainRate(const mv::SlotValues& values, const std::vector<std::uint32_t>& targets, unsigned threads) {
  const std::unordered_set<std::uint32_t> set(targets.begin(), targets.end());
  const std::vector<std::string> numbers = mv::NumbersOfWidths(0, values.number_widths);
  const std::size_t pairs = values.dirs.size() * values.words.size();
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> tried{0}, hits{0};
  auto work = [&] {
    std::string name;
    std::uint64_t my_tried = 0, my_hits = 0;
    for (std::size_t p; (p = next.fetch_add(1)) < pairs;)
      for (const std::string& number : numbers) {
        name = values.dirs[p / values.words.size()];
        name += values.words[p % values.words.size()];
        name += number;
        const std::size_t stem = name.size();
        for (const std::string& ext : values.exts) {
          name.resize(stem);
          name += ext;
          my_hits += set.contains(mv_gethash(6, name.c_str()));
          ++my_tried;
        }
      }
    tried += my_tried;
    hits += my_hits;
  };
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  for (std::thread& w : workers) w.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(tried.load()) / seconds;
}

struct SearchRates {
  double clock = 0;      // names a second of the clock
  double processor = 0;  // names a second of processor time, all threads together
};

SearchRates SearchRate(const mv::SlotValues& values, const std::vector<std::uint32_t>& targets, unsigned threads,
                       mv::VectorUnit unit, std::size_t& hits, double& expected) {
  const std::vector<mv::ExpandedPattern> patterns = {
      mv::ExpandPattern(mv::ParsePattern("{dir}{word}{num}{ext}"), values)};
  mv::SearchOptions options;
  options.threads = threads;
  options.widest_unit = unit;
  const std::clock_t processor_start = std::clock();
  const auto start = Clock::now();
  const mv::SearchResult result = mv::RunSearch(patterns, targets, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double processor_seconds = static_cast<double>(std::clock() - processor_start) / CLOCKS_PER_SEC;
  hits = result.hits.size();
  expected = mv::ExpectedFalseHits(result.tried, targets.size());
  const auto tried = static_cast<double>(result.tried);
  return {tried / seconds, tried / processor_seconds};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: guess_bench [THREADS] [--runs N] [--unit scalar|avx2|avx512] [--search-only] [--threads-only]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  unsigned threads = cores;
  int runs = 3;
  bool search_only = false;
  bool threads_only = false;
  mv::VectorUnit unit = mv::WidestVectorUnit();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--unit" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      if (name == "scalar") unit = mv::VectorUnit::kScalar;
      else if (name == "avx2") unit = mv::VectorUnit::kAvx2;
      else if (name == "avx512") unit = mv::VectorUnit::kAvx512;
      else Usage();
      if (!mv::HasVectorUnit(unit)) {
        std::fprintf(stderr, "guess_bench: this processor has no %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--search-only") {
      search_only = true;
    } else if (arg == "--threads-only") {
      threads_only = true;
    } else if (!arg.empty() && arg[0] != '-') {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[i])));
    } else {
      Usage();
    }
  }
  const char* unit_names[] = {"scalar", "avx2", "avx512"};
  std::printf("%u cores here; %zu targets; pattern {dir}{word}{num}{ext}, 20 extensions; unit %s; median of %d\n",
              cores, kTargets, unit_names[static_cast<int>(unit)], runs);
  for (unsigned t : {threads_only ? threads : 1u, threads}) {
    // Sizes that take each run about a second at the rates measured here.
    const mv::SlotValues search_values = Values(30, t == 1 ? 600 : 6000);
    const mv::SlotValues plain_values = Values(1, 12 * t);
    const std::vector<std::uint32_t> targets = Targets(search_values);
    std::size_t hits = 0;
    double expected = 0;
    std::vector<double> clock_rates, processor_rates, plain_rates;
    for (int r = 0; r < runs; ++r) {
      const SearchRates rates = SearchRate(search_values, targets, t, unit, hits, expected);
      clock_rates.push_back(rates.clock);
      processor_rates.push_back(rates.processor);
      if (!search_only) plain_rates.push_back(PlainRate(plain_values, targets, t));
    }
    const double search = Median(clock_rates);
    std::printf("threads %2u: search %.3g names/s, %.3g a processor second (%zu hits, %.0f false ones expected)", t,
                search, Median(processor_rates), hits, expected);
    if (!search_only) {
      const double plain = Median(plain_rates);
      std::printf(", plain loop %.3g names/s: %.0f x", plain, search / plain);
    }
    std::printf("\n");
    if (t == threads) break;
  }
  return 0;
}
