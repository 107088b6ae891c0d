// list_archive.cpp: the listing, with the lookups of each block of records shared among threads
// and made while the block before is handed on.
#include "core/list_archive.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mv {
namespace {

// Where this thread and the lookup threads meet: each waits until all have come. The standard
// barrier is not used because the 32-bit Windows build's library waits on atomics through a
// table of waiters that can miss a wake-up (the listing hung there now and then), where a mutex
// and a condition variable cannot.
class Meeting {
 public:
  explicit Meeting(std::size_t expected) : expected_(expected) {}

  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    const std::uint64_t round = round_;
    if (++arrived_ == expected_) {
      Open();
      return;
    }
    opened_.wait(lock, [&] { return round_ != round; });
  }

  // Counts one as come to this meeting and expected at no other.
  void ArriveAndDrop() {
    std::lock_guard lock(mutex_);
    --expected_;
    if (arrived_ == expected_) Open();
  }

 private:
  void Open() {
    arrived_ = 0;
    ++round_;
    opened_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable opened_;
  std::size_t expected_;
  std::size_t arrived_ = 0;
  std::uint64_t round_ = 0;
};

}  // namespace

ArchiveStatus ListArchive(const std::string& archive_path, const NameBase& names, FileSystem& fs,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each) {
  std::unique_ptr<ReadableFile> archive = fs.OpenArchive(archive_path);
  return ListArchive(*archive, names, each);
}

ArchiveStatus ListArchive(ReadableFile& archive, const NameBase& names,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each) {
  std::vector<std::string> found(kListSlots);
  return ListArchive(
      archive, names, [&found](std::size_t slot, const ArchiveEntry&, const std::string& name) { found[slot] = name; },
      [&](std::size_t slot, const ArchiveEntry& entry) { each(entry, found[slot]); });
}

ArchiveStatus ListArchive(ReadableFile& archive, const NameBase& names,
                          const std::function<void(std::size_t slot, const ArchiveEntry&, const std::string& name)>& prepare,
                          const std::function<void(std::size_t slot, const ArchiveEntry&)>& each) {
  ArchiveReader reader(archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) return ArchiveStatus::kInvalid;
  struct Block {
    std::size_t first_slot = 0;
    std::vector<ArchiveEntry> entries;
    std::exception_ptr error;  // of the record after the last one in entries
  };
  std::array<Block, 2> blocks;
  blocks[1].first_slot = kListBlock;
  std::uint32_t read = 0;
  // Reads the next block's records.
  auto read_block = [&](Block& block) {
    const std::uint32_t n = std::min<std::uint32_t>(kListBlock, header->entry_count - read);
    block.entries.clear();
    block.error = nullptr;
    try {
      while (block.entries.size() < n) block.entries.push_back(reader.NextEntry());
    } catch (...) {
      // The records before the one that failed are listed first.
      block.error = std::current_exception();
    }
    read += n;
  };
  // Part part of parts of a block's lookups.
  auto look_up = [&names, &prepare](Block& block, unsigned part, unsigned parts) {
    // The lines of a few entries are found first, then where they start and their bytes are
    // asked of the memory, each for all of them before the next, so that the waits overlap.
    constexpr std::size_t kAtOnce = 16;
    std::array<std::optional<std::size_t>, kAtOnce> lines;
    std::string name;
    std::size_t at = 0;
    const std::vector<ArchiveEntry>& entries = block.entries;
    for (std::size_t first = part; first < entries.size(); first += std::size_t{parts} * kAtOnce) {
      std::size_t count = 0;
      for (std::size_t k = first; k < entries.size() && count < kAtOnce; k += parts, ++count) {
        lines[count] = names.index.Find(entries[k].name_hash, at);
        if (lines[count]) names.names.PrefetchStart(*lines[count]);
      }
      for (std::size_t i = 0; i < count; ++i)
        if (lines[i]) __builtin_prefetch(names.names.c_str(*lines[i]));
      for (std::size_t i = 0, k = first; i < count; ++i, k += parts) {
        LookupName(names.names, lines[i], entries[k].name_hash, name);
        prepare(block.first_slot + k, entries[k], name);
      }
    }
  };

  // A lookup mostly waits on memory, the index and the list being far larger than a cache:
  // the lookups of a block of records are shared among threads, and run while the calls for
  // the block before are made; the calls stay in table order on this thread. The threads
  // last the whole listing (each one started and ended costs every core running this
  // process a flush of its address translations) and meet this one at a barrier twice a
  // block: when its records are there to look up, and when they are looked up.
  constexpr unsigned kMostThreads = 4;
  const unsigned threads = header->entry_count >= kListBlock / 4
                               ? std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads)
                               : 0;
  Block* looked_up = nullptr;  // the block the threads work on, null to make them end
  Meeting meet(threads + 1);
  std::vector<std::jthread> lookups;
  try {
    for (unsigned part = 0; part < threads; ++part) {
      lookups.emplace_back([&, part] {
        for (;;) {
          meet.ArriveAndWait();
          if (looked_up == nullptr) return;
          look_up(*looked_up, part, threads);
          meet.ArriveAndWait();
        }
      });
    }
  } catch (...) {
    // A thread the system would not start: those that started are let go at their first
    // meeting, the ones missing counted as come.
    for (auto missing = lookups.size(); missing < threads; ++missing) meet.ArriveAndDrop();
    meet.ArriveAndWait();
    throw;
  }
  bool under_way = false;  // between the two meetings of a block
  auto start = [&](Block& block) {
    if (threads == 0) {
      look_up(block, 0, 1);
      return;
    }
    looked_up = &block;
    meet.ArriveAndWait();
    under_way = true;
  };
  auto finish = [&] {
    if (!under_way) return;
    meet.ArriveAndWait();
    under_way = false;
  };
  // However the listing ends, the threads finish the block they work on and then end.
  struct EndLookups {
    std::function<void()> end;
    ~EndLookups() { end(); }
  } end_lookups{[&] {
    if (threads == 0) return;
    finish();
    looked_up = nullptr;
    meet.ArriveAndWait();
  }};

  std::size_t current = 0;
  bool more = header->entry_count > 0;
  if (more) {
    read_block(blocks[current]);
    start(blocks[current]);
  }
  while (more) {
    Block& block = blocks[current];
    finish();
    more = read < header->entry_count && !block.error;
    if (more) {
      read_block(blocks[1 - current]);
      start(blocks[1 - current]);
    }
    for (std::size_t i = 0; i < block.entries.size(); ++i) each(block.first_slot + i, block.entries[i]);
    if (block.error) std::rethrow_exception(block.error);
    current = 1 - current;
  }
  return ArchiveStatus::kValid;
}

}  // namespace mv
