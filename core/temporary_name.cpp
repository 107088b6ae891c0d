// temporary_name.cpp: forming and reading temporaries' names.
#include "temporary_name.h"

#include <charconv>

namespace mv {

namespace {
constexpr std::string_view kPrefix = ".mvdat-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;
}  // namespace

std::string TemporaryFileName(unsigned long pid, std::uint64_t random) {
  char digits[kRandomDigits + 1];
  for (std::size_t i = 0; i < kRandomDigits; ++i) digits[i] = "0123456789abcdef"[(random >> (60 - 4 * i)) & 0xF];
  digits[kRandomDigits] = '\0';
  return std::string(kPrefix) + std::to_string(pid) + "-" + digits + std::string(kSuffix);
}

std::optional<unsigned long> TemporaryFileWriter(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != kRandomDigits) return std::nullopt;
  for (char c : name.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  unsigned long pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
  if (error != std::errc() || end != name.data() + dash || pid == 0) return std::nullopt;
  return pid;
}

}  // namespace mv
