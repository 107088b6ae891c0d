// named_entries.h: the entries that a user names by their Name, their unknown-name form or their
// hash (mvdat cat), and their bytes passed on a block at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/archive.h"
#include "core/file_system.h"

namespace mv {

class NamedEntries {
 public:
  // The table of archive, the first entry in table order of each hash kept, as unpack writes
  // that one; nothing when the header is invalid. Throws StreamReadError for a table cut short.
  static std::optional<NamedEntries> Read(ReadableFile& archive);

  // The entry that name names, trying in turn: the hash that an unknown-name form spells
  // ("__Unknown\XXXXXXXX"), the hash of the Name as given, of the Name with "/" as "\" (the
  // hash counts "/" but not "\", and users type "/" between folders), and the hash that name
  // spells in hexadecimal (with or without "0x"). Nothing when no entry has any of them.
  std::optional<ArchiveEntry> Find(std::string_view name) const;

 private:
  std::unordered_map<std::uint32_t, ArchiveEntry> first_;
};

// Passes the bytes of entry's range to write a block at a time, in order, until write gives
// false (its output is gone); throws StreamReadError where the archive ends before the range
// does, after the blocks before.
void CopyEntryBytes(ReadableFile& archive, const ArchiveEntry& entry,
                    const std::function<bool(std::span<const std::byte>)>& write);

}  // namespace mv
