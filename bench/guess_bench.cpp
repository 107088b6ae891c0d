// guess_bench.cpp: names tried per second by the guess search against a plain loop that hashes
// every whole name with mv_gethash, both with 10,000 target hashes.
//   guess_bench [THREADS]   (default: one for each core)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "mvlib.h"
#include "search.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kTargets = 10000;

mv::SlotValues Values(std::size_t dirs, std::size_t words) {
  mv::SlotValues values;
  const char* tops[] = {"Textures\\", "Sounds\\", "Models\\", "Scripts\\", "Maps\\"};
  for (std::size_t i = 0; i < dirs; ++i) values.dirs.push_back(std::string(tops[i % 5]) + "Set" + std::to_string(i) + "\\");
  std::mt19937 random(1);
  for (std::size_t i = 0; i < words; ++i) {
    std::string word;
    const std::size_t length = 3 + random() % 8;
    for (std::size_t k = 0; k < length; ++k) word += static_cast<char>('a' + random() % 26);
    values.words.push_back(word + "_");
  }
  for (const char* ext : {".dds", ".png", ".tga", ".bmp", ".wav", ".ogg", ".mp3", ".lua", ".xml", ".txt", ".ini",
                          ".map", ".mdl", ".anm", ".fx", ".bik", ".fnt", ".dat", ".cfg", ".csv"})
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

// Every name of {dir}{word}{num}{ext} built in one buffer and hashed whole.
std::uint64_t PlainLoop(const mv::SlotValues& values, const std::unordered_set<std::uint32_t>& targets,
                        std::size_t first_dir, std::size_t dir_step, std::uint64_t& hits) {
  const std::vector<std::string> numbers = mv::NumberValues(0);
  std::uint64_t tried = 0;
  std::string name;
  for (std::size_t d = first_dir; d < values.dirs.size(); d += dir_step)
    for (const std::string& word : values.words)
      for (const std::string& number : numbers) {
        name = values.dirs[d];
        name += word;
        name += number;
        const std::size_t stem = name.size();
        for (const std::string& ext : values.exts) {
          name.resize(stem);
          name += ext;
          hits += targets.contains(mv_gethash(6, name.c_str()));
          ++tried;
        }
      }
  return tried;
}

double PlainRate(const mv::SlotValues& values, const std::vector<std::uint32_t>& targets, unsigned threads) {
  const std::unordered_set<std::uint32_t> set(targets.begin(), targets.end());
  std::vector<std::uint64_t> tried(threads), hits(threads);
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&, t] { tried[t] = PlainLoop(values, set, t, threads, hits[t]); });
  for (std::thread& w : workers) w.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::uint64_t total = 0;
  for (std::uint64_t n : tried) total += n;
  return static_cast<double>(total) / seconds;
}

double SearchRate(const mv::SlotValues& values, const std::vector<std::uint32_t>& targets, unsigned threads,
                  std::size_t& hits) {
  const std::vector<mv::ExpandedPattern> patterns = {
      mv::ExpandPattern(mv::ParsePattern("{dir}{word}{num}{ext}"), values)};
  mv::SearchOptions options;
  options.threads = threads;
  const auto start = Clock::now();
  const mv::SearchResult result = mv::RunSearch(patterns, targets, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  hits = result.hits.size();
  return static_cast<double>(result.tried) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : cores;
  // The plain loop is slow: it gets a smaller share of the same pattern, which changes its
  // rate per name but little.
  const mv::SlotValues big = Values(30, 1000);
  const mv::SlotValues small = Values(threads, 40);
  const std::vector<std::uint32_t> targets = Targets(big);
  std::printf("%u cores here; %zu targets; pattern {dir}{word}{num}{ext}\n", cores, targets.size());
  for (unsigned t : {1u, threads}) {
    std::size_t hits = 0;
    const mv::SlotValues one_thread = Values(30, t == 1 ? 100 : 1000);
    const double search = SearchRate(t == 1 ? one_thread : big, targets, t, hits);
    const double plain = PlainRate(small, targets, t);
    std::printf("threads %2u: search %.3g names/s (%zu hits), plain loop %.3g names/s, %.0f x\n", t, search, hits,
                plain, search / plain);
    if (t == threads) break;
  }
  return 0;
}
