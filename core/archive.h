// archive.h: the layout of a .DAT archive: an entry count, then a table of 12-byte records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "file_system.h"

namespace mv {

// All numbers are unsigned 32-bit little-endian. Offsets are absolute; ranges may lie
// anywhere, overlap, repeat, or cover the header and the table.
struct ArchiveHeader {
  std::uint32_t entry_count = 0;
};

struct ArchiveEntry {
  std::uint32_t name_hash = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

inline constexpr std::uint32_t kMaxEntryCount = 0xFFFFF;  // 1,048,575
inline constexpr std::uint64_t kHeaderSize = 4;
inline constexpr std::uint64_t kEntrySize = 12;

// Reads the header and then the records in table order, one after another. The count is
// valid when it is at most kMaxEntryCount and the whole table fits in the file.
class ArchiveReader {
 public:
  explicit ArchiveReader(ArchiveFile& file) : file_(file) {}

  // The header, or nothing when the archive is cut short or its count is impossible.
  std::optional<ArchiveHeader> ReadHeader();

  // The next record; throws Error(kStreamReadError) when the file no longer holds it.
  ArchiveEntry NextEntry();

 private:
  void Refill();

  ArchiveFile& file_;
  std::uint32_t remaining_ = 0;
  std::uint64_t next_offset_ = kHeaderSize;
  // Records are fetched a block at a time; the table is never held whole.
  std::vector<std::byte> block_;
  std::size_t block_pos_ = 0;
};

}  // namespace mv
