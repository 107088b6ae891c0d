// named_entries.cpp: finding an entry by what a user calls it, and copying its bytes out.
#include "core/named_entries.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/hash_index.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "core/paths.h"
#include "mvlib/mvlib.h"

namespace mv {

namespace {
// Large enough that a large entry costs few writes to a pipe, small enough to stay in a cache.
constexpr std::size_t kBlockSize = 1 << 20;
}  // namespace

std::optional<NamedEntries> NamedEntries::Read(ReadableFile& archive) {
  ArchiveReader reader(archive);
  const std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) return std::nullopt;
  NamedEntries named;
  // Room for the whole table up front avoids rehashing while it fills.
  named.first_.reserve(header->entry_count);
  for (std::uint32_t i = 0; i < header->entry_count; ++i) {
    const ArchiveEntry entry = reader.NextEntry();
    // try_emplace leaves an existing element alone, which is what keeps the first entry of a
    // repeated hash; assigning through the key would keep the last.
    named.first_.try_emplace(entry.name_hash, entry);
  }
  return named;
}

std::optional<ArchiveEntry> NamedEntries::Find(std::string_view name) const {
  std::vector<std::uint32_t> hashes;
  if (const std::optional<std::uint32_t> unknown = UnknownNameHash(name)) hashes.push_back(*unknown);
  // A string_view need not end in a zero byte, and the hash function takes a zero-terminated
  // string.
  const std::string given(name);
  hashes.push_back(mv_gethash(kNameHashMode, given.c_str()));
  if (given.find('/') != std::string::npos) hashes.push_back(mv_gethash(kNameHashMode, WithBackslashes(given).c_str()));
  // Tried last, so that a Name made up of hexadecimal digits is found as a Name before it is read
  // as a hash.
  if (const std::optional<std::uint32_t> spelled = ParseHashText(name)) hashes.push_back(*spelled);
  for (std::uint32_t hash : hashes)
    if (auto it = first_.find(hash); it != first_.end()) return it->second;
  return std::nullopt;
}

void CopyEntryBytes(ReadableFile& archive, const ArchiveEntry& entry,
                    const std::function<bool(std::span<const std::byte>)>& write) {
  // An empty entry gets an empty buffer and never enters the loop. An entry of 2,500,000 bytes
  // goes out as two blocks of 1,048,576 and one of 402,848.
  std::vector<std::byte> buffer(std::min<std::size_t>(kBlockSize, entry.size));
  for (std::uint64_t done = 0; done < entry.size;) {
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size - done, buffer.size()));
    const std::size_t got = archive.ReadAt(entry.offset + done, std::span(buffer).first(block));
    // Writing comes before the length check, so the bytes read ahead of a cut still reach the
    // output. If write gives false here, the copy ends without an error, even after a short read.
    if (got > 0 && !write(std::span<const std::byte>(buffer).first(got))) return;
    if (got != block) throw StreamReadError();
    done += block;
  }
}

}  // namespace mv
