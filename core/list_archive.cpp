// list_archive.cpp: the listing, with the lookups of each block of records shared among threads
// and made while the block before is handed on.
#include "core/list_archive.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace mv {

ArchiveStatus ListArchive(const std::string& archive_path, const NameBase& names, FileSystem& fs,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each) {
  std::unique_ptr<ReadableFile> archive = fs.OpenArchive(archive_path);
  return ListArchive(*archive, names, each);
}

ArchiveStatus ListArchive(ReadableFile& archive, const NameBase& names,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each) {
  ArchiveReader reader(archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) return ArchiveStatus::kInvalid;
  // A lookup mostly waits on memory, the index and the list being far larger than a cache:
  // the lookups of a block of records are shared among threads, and run while the calls for
  // the block before are made; the calls stay in table order on this thread.
  constexpr std::uint32_t kBlock = 16384;
  constexpr unsigned kMostThreads = 4;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  struct Block {
    std::vector<ArchiveEntry> entries;
    std::vector<std::string> found;
    std::exception_ptr error;  // of the record after the last one in entries
    std::vector<std::jthread> lookups;
  };
  std::array<Block, 2> blocks;
  std::uint32_t read = 0;
  // Reads the next block's records and starts their lookups.
  auto start = [&](Block& block) {
    const std::uint32_t n = std::min(kBlock, header->entry_count - read);
    block.entries.clear();
    block.error = nullptr;
    try {
      while (block.entries.size() < n) block.entries.push_back(reader.NextEntry());
    } catch (...) {
      // The records before the one that failed are listed first.
      block.error = std::current_exception();
    }
    read += n;
    block.found.assign(block.entries.size(), std::string());
    const unsigned parts = block.entries.size() >= kBlock / 4 ? threads : 1;
    auto lookup = [&names, &block, parts](unsigned part) {
      for (std::size_t k = part; k < block.entries.size(); k += parts)
        block.found[k] = names.Lookup(block.entries[k].name_hash);
    };
    if (parts == 1) {
      lookup(0);
      return;
    }
    for (unsigned part = 0; part < parts; ++part) block.lookups.emplace_back(lookup, part);
  };
  std::size_t current = 0;
  bool more = header->entry_count > 0;
  if (more) start(blocks[current]);
  while (more) {
    Block& block = blocks[current];
    block.lookups.clear();  // waits for them
    more = read < header->entry_count && !block.error;
    if (more) start(blocks[1 - current]);
    for (std::size_t i = 0; i < block.entries.size(); ++i) each(block.entries[i], block.found[i]);
    if (block.error) std::rethrow_exception(block.error);
    current = 1 - current;
  }
  return ArchiveStatus::kValid;
}

}  // namespace mv
