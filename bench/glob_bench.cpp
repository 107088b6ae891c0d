// glob_bench.cpp: patterns that send a backtracking matcher into exponential time, against
// Names of a usual and of an unusual length.
#include <benchmark/benchmark.h>

#include <string>

#include "core/glob.h"

namespace {

std::string Stars(std::size_t count) {
  std::string pattern;
  for (std::size_t i = 0; i < count; ++i) pattern += "*a";
  return pattern + "b";
}

void BM_Match(benchmark::State& state, const std::string& pattern, std::size_t name_length) {
  const mv::Glob glob(pattern);
  const std::string name(name_length, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(glob.Matches(name));
}
BENCHMARK_CAPTURE(BM_Match, eight_stars_60_bytes, std::string("*a*a*a*a*a*a*a*b"), 60)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Match, stars_60000_name_260, Stars(30000), 260)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Match, stars_60000_name_4096, Stars(30000), 4096)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State& state) {
  const std::string pattern = Stars(30000);
  for (auto _ : state) benchmark::DoNotOptimize(mv::Glob(pattern));
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

}  // namespace
