// name_list.cpp: the line rules of the name list file.
#include "core/name_list.h"

#include <cstring>

namespace mv {

namespace {

// Where the next byte c stands at or after pos, or end when none does.
std::size_t Next(const char* bytes, std::size_t pos, std::size_t end, char c) {
  const void* found = std::memchr(bytes + pos, c, end - pos);
  return found == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
}

}  // namespace

bool AppendTextChunk(std::string& text, std::string_view chunk) {
  const std::size_t zero = chunk.find('\0');
  text.append(chunk.substr(0, zero));
  return zero == std::string_view::npos;
}

NameList NameList::FromBytes(std::string text) {
  NameList list;
  std::size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  text.resize(end);
  // One more zero byte terminates the last line even when it has no break.
  text.push_back('\0');

  // The next CR and the next LF are each looked for again only once a line has passed them,
  // so every byte is read once whichever breaks the list uses: a list with no CR looks for
  // one a single time, not once per line.
  char* bytes = text.data();
  std::size_t next_cr = Next(bytes, 0, end, '\r');
  std::size_t next_lf = Next(bytes, 0, end, '\n');
  std::size_t pos = 0;
  while (pos < end) {
    list.starts_.push_back(pos);
    const std::size_t brk = next_cr < next_lf ? next_cr : next_lf;
    if (brk == end) break;
    const bool crlf = brk == next_cr && brk + 1 < end && next_lf == brk + 1;
    bytes[brk] = '\0';
    pos = brk + (crlf ? 2 : 1);
    if (next_cr < pos) next_cr = Next(bytes, pos, end, '\r');
    if (next_lf < pos) next_lf = Next(bytes, pos, end, '\n');
  }
  list.bytes_ = std::move(text);
  return list;
}

bool NameList::AnyLineHolds(char c) const { return bytes_.find(c) != std::string::npos; }

void NameList::Append(const NameList& other) {
  const std::uint64_t offset = bytes_.size();
  bytes_ += other.bytes_;
  for (std::uint64_t start : other.starts_) starts_.push_back(offset + start);
}

}  // namespace mv
