// unpack_tree_bench.cpp: the tree that mvdat mount serves, built again and again from one
// archive and its name list (loaded once): the time of a build, the least and the median of
// RUNS, with the processor time of the thread that builds it (the part that no other thread
// can take: the entries are added in table order) and of all threads (the lookups, shared),
// and what the tree holds in memory, in all and for each entry of the table.
//   unpack_tree_bench ARCHIVE LIST [RUNS]   (RUNS: 7)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "core/archive.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/name_base.h"
#include "core/unpack_tree.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: unpack_tree_bench ARCHIVE LIST [RUNS]\n");
    return 2;
  }
  const int runs = argc == 4 ? std::atoi(argv[3]) : 7;
  try {
    std::unique_ptr<mv::FileSystem> fs = mv::NewSystemFileSystem();
    const mv::NameBase names = mv::LoadNameList(*fs, argv[2]);
    std::unique_ptr<mv::ReadableFile> archive = fs->OpenArchive(argv[1]);
    const std::optional<mv::ArchiveHeader> header = mv::ArchiveReader(*archive).ReadHeader();
    if (!header) {
      std::fprintf(stderr, "unpack_tree_bench: %s: %s\n", argv[1], mv::kInvalidArchive.data());
      return 1;
    }
    auto processor_seconds = [](clockid_t clock) {
      timespec t {};
      ::clock_gettime(clock, &t);
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    std::vector<double> seconds;
    std::vector<double> builder_seconds;
    std::vector<double> all_seconds;
    std::size_t bytes = 0;
    std::size_t nodes = 0;
    for (int run = 0; run < std::max(runs, 1); ++run) {
      const auto start = std::chrono::steady_clock::now();
      const double builder_start = processor_seconds(CLOCK_THREAD_CPUTIME_ID);
      const double all_start = processor_seconds(CLOCK_PROCESS_CPUTIME_ID);
      const std::optional<mv::UnpackTree> tree =
          mv::UnpackTree::Build(*archive, names, {}, fs->Style(), [](const mv::LeftOutEntry&) {});
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      builder_seconds.push_back(processor_seconds(CLOCK_THREAD_CPUTIME_ID) - builder_start);
      all_seconds.push_back(processor_seconds(CLOCK_PROCESS_CPUTIME_ID) - all_start);
      bytes = tree->MemoryBytes();
      nodes = tree->size();
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(builder_seconds.begin(), builder_seconds.end());
    std::sort(all_seconds.begin(), all_seconds.end());
    std::printf("entries %u, nodes %zu\n", header->entry_count, nodes);
    std::printf("build seconds: least %.3f, median %.3f of %zu\n", seconds.front(), seconds[seconds.size() / 2],
                seconds.size());
    std::printf("processor seconds of the building thread: least %.3f, median %.3f; of all threads: least %.3f, median %.3f\n",
                builder_seconds.front(), builder_seconds[builder_seconds.size() / 2], all_seconds.front(),
                all_seconds[all_seconds.size() / 2]);
    std::printf("tree bytes: %zu, %.1f an entry\n", bytes,
                static_cast<double>(bytes) / std::max<std::uint32_t>(header->entry_count, 1));
  } catch (const mv::Error& e) {
    std::fprintf(stderr, "unpack_tree_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
