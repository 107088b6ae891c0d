// archive.cpp: reading the header and the entry table.
#include "archive.h"

#include <algorithm>

#include "error.h"
#include "messages.h"

namespace mv {

namespace {

constexpr std::size_t kEntriesPerBlock = 5120;

std::uint32_t LittleEndian32(const std::byte* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::optional<ArchiveHeader> ArchiveReader::ReadHeader() {
  std::array<std::byte, kHeaderSize> bytes{};
  if (file_.ReadAt(0, bytes) != bytes.size()) return std::nullopt;
  ArchiveHeader header{LittleEndian32(bytes.data())};
  if (header.entry_count > kMaxEntryCount) return std::nullopt;
  if (file_.Size() < kHeaderSize + kEntrySize * header.entry_count) return std::nullopt;
  remaining_ = header.entry_count;
  next_offset_ = kHeaderSize;
  block_.clear();
  block_pos_ = 0;
  return header;
}

void ArchiveReader::Refill() {
  std::size_t count = std::min<std::size_t>(remaining_, kEntriesPerBlock);
  block_.resize(count * kEntrySize);
  if (file_.ReadAt(next_offset_, block_) != block_.size()) throw Error(std::string(kStreamReadError));
  next_offset_ += block_.size();
  block_pos_ = 0;
}

ArchiveEntry ArchiveReader::NextEntry() {
  if (remaining_ == 0) throw Error(std::string(kStreamReadError));
  if (block_pos_ == block_.size()) Refill();
  const std::byte* p = block_.data() + block_pos_;
  block_pos_ += kEntrySize;
  --remaining_;
  return {LittleEndian32(p), LittleEndian32(p + 4), LittleEndian32(p + 8)};
}

}  // namespace mv
