// archive.cpp: reading the header and the entry table.
#include "core/archive.h"

#include <algorithm>
#include <span>

#include "core/error.h"
#include "core/messages.h"

namespace mv {

namespace {

// At 12 bytes a record this makes 61,440 bytes a read, so even the largest valid table, 1,048,575
// entries, takes 205 reads.
constexpr std::size_t kEntriesPerBlock = 5120;

std::uint32_t LittleEndian32(const std::byte* p) {
  // Each byte is widened to 32 bits before its shift, since a shifted std::byte loses the bits
  // pushed out of it. The host's byte order plays no part: 10 27 00 00 gives 0x2710, or 10,000.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLittleEndian32(std::byte* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::byte>(value >> (8 * i));
}

}  // namespace

HeaderBytes EncodeHeader(const ArchiveHeader& header) {
  HeaderBytes bytes;
  PutLittleEndian32(bytes.data(), header.entry_count);
  return bytes;
}

EntryBytes EncodeEntry(const ArchiveEntry& entry) {
  EntryBytes bytes;
  PutLittleEndian32(bytes.data(), entry.name_hash);
  PutLittleEndian32(bytes.data() + 4, entry.offset);
  PutLittleEndian32(bytes.data() + 8, entry.size);
  return bytes;
}

ArchiveHeader DecodeHeader(std::span<const std::byte> bytes) { return {LittleEndian32(bytes.data())}; }

ArchiveEntry DecodeEntry(std::span<const std::byte> bytes) {
  const std::byte* p = bytes.data();
  return {LittleEndian32(p), LittleEndian32(p + 4), LittleEndian32(p + 8)};
}

std::string EncodeTable(std::span<const ArchiveEntry> entries) {
  return EncodeTable(static_cast<std::uint32_t>(entries.size()), entries);
}

std::string EncodeTable(std::uint32_t count, std::span<const ArchiveEntry> entries) {
  std::string table;
  table.reserve(kHeaderSize + kEntrySize * entries.size());
  auto put = [&table](std::span<const std::byte> bytes) {
    for (std::byte b : bytes) table += static_cast<char>(b);
  };
  put(EncodeHeader({count}));
  for (const ArchiveEntry& entry : entries) put(EncodeEntry(entry));
  return table;
}

std::optional<ArchiveHeader> ArchiveReader::ReadHeader() {
  std::array<std::byte, kHeaderSize> bytes{};
  if (file_.ReadAt(0, bytes) != bytes.size()) return std::nullopt;
  const ArchiveHeader header = DecodeHeader(bytes);
  if (header.entry_count > kMaxEntryCount) return std::nullopt;
  // kEntrySize is 64-bit, so the product cannot wrap. A count of 2 needs 4 + 24 = 28 bytes, and a
  // file of 27 is refused.
  if (file_.Size() < kHeaderSize + kEntrySize * header.entry_count) return std::nullopt;
  remaining_ = header.entry_count;
  next_offset_ = kHeaderSize;
  // An empty block with its position at 0 counts as used up, so the first NextEntry fetches the
  // first records.
  block_.clear();
  block_pos_ = 0;
  return header;
}

void ArchiveReader::Refill() {
  // NextEntry calls this only with the block used up, so remaining_ is then exactly the number of
  // records not yet fetched; the last block may be shorter.
  std::size_t count = std::min<std::size_t>(remaining_, kEntriesPerBlock);
  block_.resize(count * kEntrySize);
  if (file_.ReadAt(next_offset_, block_) != block_.size()) throw StreamReadError();
  next_offset_ += block_.size();
  block_pos_ = 0;
}

ArchiveEntry ArchiveReader::NextEntry() {
  // Past the last record this throws before Refill, which would otherwise fetch zero records and
  // leave nothing to decode.
  if (remaining_ == 0) throw StreamReadError();
  if (block_pos_ == block_.size()) Refill();
  const ArchiveEntry entry = DecodeEntry(std::span<const std::byte>(block_).subspan(block_pos_, kEntrySize));
  block_pos_ += kEntrySize;
  --remaining_;
  return entry;
}

std::string ReadEntryBytes(ReadableFile& file, const ArchiveEntry& entry) {
  std::string bytes(entry.size, '\0');
  const auto room = std::as_writable_bytes(std::span(bytes.data(), bytes.size()));
  if (file.ReadAt(entry.offset, room) != room.size()) throw StreamReadError();
  return bytes;
}

}  // namespace mv
