// name_list_bench.cpp: loading and indexing a name list of 1,000,000 names of about 32 bytes,
// and looking names up in it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "platform/system.h"

namespace {

constexpr std::size_t kNames = 1000000;

// "World\Zone0123\prop_0001234.mesh"-like lines, CR LF between them.
std::string ListText() {
  std::string text;
  text.reserve(kNames * 34);
  char line[64];
  for (std::size_t k = 0; k < kNames; ++k) {
    int n = std::snprintf(line, sizeof line, "World\\Zone%04zu\\prop_%07zu.mesh\r\n", k % 1000, k);
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

// The list as a file in the temporary folder, removed when the program ends.
class ListFile {
 public:
  ListFile() : path_(std::filesystem::temp_directory_path() / "mv_name_list_bench.list") {
    const std::string text = ListText();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
  }
  ~ListFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

const ListFile& List() {
  static const ListFile file;
  return file;
}

void BM_LoadAndIndex(benchmark::State& state) {
  auto fs = mv::NewSystemFileSystem();
  for (auto _ : state) {
    mv::NameBase base = mv::LoadNameList(*fs, List().path());
    benchmark::DoNotOptimize(base.index.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNames));
}
BENCHMARK(BM_LoadAndIndex)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Known names spread over the list, then hashes that no line has.
void BM_Lookup(benchmark::State& state, bool known) {
  auto fs = mv::NewSystemFileSystem();
  const mv::NameBase base = mv::LoadNameList(*fs, List().path());
  std::vector<std::uint32_t> hashes;
  for (std::size_t k = 0; k < 4096; ++k) {
    std::size_t line = (k * 7919) % base.names.size();
    hashes.push_back(known ? mv_gethash(6, base.names.c_str(line)) : static_cast<std::uint32_t>(k * 2654435761u));
  }
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(base.Lookup(hashes[k]));
    k = (k + 1) % hashes.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK_CAPTURE(BM_Lookup, known, true);
BENCHMARK_CAPTURE(BM_Lookup, unknown, false);

}  // namespace
