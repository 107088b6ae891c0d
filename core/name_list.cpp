// name_list.cpp: the line rules of the name list file.
#include "name_list.h"

#include <cstring>

namespace mv {

NameList NameList::FromBytes(std::string text) {
  NameList list;
  std::size_t end = text.find('\0');
  if (end == std::string::npos) end = text.size();
  text.resize(end);
  // One more zero byte terminates the last line even when it has no break.
  text.push_back('\0');

  char* bytes = text.data();
  std::size_t pos = 0;
  while (pos < end) {
    list.starts_.push_back(pos);
    const void* stop = std::memchr(bytes + pos, '\n', end - pos);
    const void* cr = std::memchr(bytes + pos, '\r', end - pos);
    if (cr != nullptr && (stop == nullptr || cr < stop)) stop = cr;
    if (stop == nullptr) break;
    std::size_t brk = static_cast<std::size_t>(static_cast<const char*>(stop) - bytes);
    bool crlf = bytes[brk] == '\r' && brk + 1 < end && bytes[brk + 1] == '\n';
    bytes[brk] = '\0';
    pos = brk + (crlf ? 2 : 1);
  }
  list.bytes_ = std::move(text);
  return list;
}

}  // namespace mv
