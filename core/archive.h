// archive.h: the layout of a .DAT archive: an entry count, then a table of 12-byte records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/file_system.h"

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

  friend bool operator==(const ArchiveEntry&, const ArchiveEntry&) = default;
};

inline constexpr std::uint32_t kMaxEntryCount = 0xFFFFF;  // 1,048,575
inline constexpr std::uint64_t kHeaderSize = 4;
inline constexpr std::uint64_t kEntrySize = 12;

// How a command that goes through a whole archive ended: kValid once every entry was gone
// through; kInvalid when the header cannot be (a count over kMaxEntryCount, a table that does
// not fit in the file), and nothing was listed or written; kStopped when the view asked the
// unpack to stop (UnpackView::StopRequested) and every entry before was done. Every other
// failure is an Error.
enum class ArchiveStatus { kValid, kInvalid, kStopped };

// The one encoding of the header and the table, for every program that reads or writes them.
using HeaderBytes = std::array<std::byte, kHeaderSize>;
using EntryBytes = std::array<std::byte, kEntrySize>;
HeaderBytes EncodeHeader(const ArchiveHeader& header);
EntryBytes EncodeEntry(const ArchiveEntry& entry);
// Decode the first kHeaderSize or kEntrySize bytes of bytes, which must hold that many.
ArchiveHeader DecodeHeader(std::span<const std::byte> bytes);
ArchiveEntry DecodeEntry(std::span<const std::byte> bytes);
// The header and the records of entries in one string, what a writer puts first. The count is
// that of the entries; only a broken archive made on purpose, by a test, gives another one.
std::string EncodeTable(std::span<const ArchiveEntry> entries);
std::string EncodeTable(std::uint32_t count, std::span<const ArchiveEntry> entries);

// Reads the header and then the records in table order, one after another. The count is
// valid when it is at most kMaxEntryCount and the whole table fits in the file.
class ArchiveReader {
 public:
  explicit ArchiveReader(ReadableFile& file) : file_(file) {}

  // The header, or nothing when the archive is cut short or its count is impossible.
  std::optional<ArchiveHeader> ReadHeader();

  // The next record; throws StreamReadError when the file no longer holds it.
  ArchiveEntry NextEntry();

 private:
  void Refill();

  ReadableFile& file_;
  std::uint32_t remaining_ = 0;
  std::uint64_t next_offset_ = kHeaderSize;
  // Records are fetched a block at a time; the table is never held whole.
  std::vector<std::byte> block_;
  std::size_t block_pos_ = 0;
};

// The bytes of an entry's range [offset, offset + size); throws StreamReadError
// when the file does not hold them all.
std::string ReadEntryBytes(ReadableFile& file, const ArchiveEntry& entry);

}  // namespace mv
