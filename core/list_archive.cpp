// list_archive.cpp: the listing, with the lookups of each block of records shared among threads.
#include "list_archive.h"

#include <algorithm>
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
  // the lookups of a block of records are shared among threads, the calls stay in table order.
  constexpr std::uint32_t kBlock = 16384;
  constexpr unsigned kMostThreads = 4;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  std::vector<ArchiveEntry> entries;
  std::vector<std::string> found;
  for (std::uint32_t done = 0; done < header->entry_count;) {
    const std::uint32_t n = std::min(kBlock, header->entry_count - done);
    entries.clear();
    std::exception_ptr error;
    try {
      while (entries.size() < n) entries.push_back(reader.NextEntry());
    } catch (...) {
      // The records before the one that failed are listed first.
      error = std::current_exception();
    }
    found.assign(entries.size(), std::string());
    const unsigned parts = entries.size() >= kBlock / 4 ? threads : 1;
    auto lookup = [&](unsigned part) {
      for (std::size_t k = part; k < entries.size(); k += parts) found[k] = names.Lookup(entries[k].name_hash);
    };
    {
      std::vector<std::jthread> helpers;
      for (unsigned part = 1; part < parts; ++part) helpers.emplace_back(lookup, part);
      lookup(0);
    }
    for (std::size_t k = 0; k < entries.size(); ++k) each(entries[k], found[k]);
    if (error) std::rethrow_exception(error);
    done += n;
  }
  return ArchiveStatus::kValid;
}

}  // namespace mv
