// messages.cpp: formatting of the unpacker's user-visible texts.
#include "messages.h"

namespace mv {

std::string OpenErrorText(std::string_view path, std::string_view reason) {
  return "Cannot open file \"" + std::string(path) + "\". " + std::string(reason);
}

std::string CreateErrorText(std::string_view path, std::string_view reason) {
  return "Cannot create file \"" + std::string(path) + "\". " + std::string(reason);
}

std::string TrimSystemText(std::string_view text) {
  while (!text.empty()) {
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.') break;
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string WithClosingPeriod(std::string_view message) {
  std::string shown(message);
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  return shown;
}

std::string BaseRecordsText(std::uint64_t count) { return "Base Records: " + std::to_string(count); }

}  // namespace mv
