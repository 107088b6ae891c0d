// hash_bench.cpp: mv_gethash in the program's mode 6 and the mixing mode 2, by name length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mvlib/mvlib.h"

namespace {

// Path-like names of the given length, so that mode 6 meets its "\" and "." bytes.
std::vector<std::string> Names(std::size_t length) {
  const std::string pattern = "Textures\\Terrain\\grass_07.dds";
  std::vector<std::string> names;
  for (int k = 0; k < 64; ++k) {
    std::string name;
    while (name.size() < length) name += pattern[(name.size() + static_cast<std::size_t>(k)) % pattern.size()];
    names.push_back(name);
  }
  return names;
}

void BM_Hash(benchmark::State& state, std::uint32_t mode) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const std::vector<std::string> names = Names(length);
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(mv_gethash(mode, names[k].c_str()));
    k = (k + 1) % names.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

BENCHMARK_CAPTURE(BM_Hash, mode6, 6)->Arg(8)->Arg(32)->Arg(256);
BENCHMARK_CAPTURE(BM_Hash, mode2, 2)->Arg(8)->Arg(32)->Arg(256);

}  // namespace
