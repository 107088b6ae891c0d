// temporary_name.cpp: forming and reading temporaries' names.
#include "core/temporary_name.h"

#include <charconv>

namespace mv {

namespace {
// Files and folders share this prefix and suffix, with the writer's process id between them; a
// file name adds a dash and 16 hex digits. The two readers accept only what the two builders can
// form, so change them together.
constexpr std::string_view kPrefix = ".mvdat-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;

// A process id in decimal, of digits alone and never 0.
std::optional<unsigned long> ProcessId(std::string_view digits) {
  unsigned long pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Comparing end rejects trailing characters: "12a" parses as 12 but stops early. A number too
  // large for unsigned long sets error.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || pid == 0) return std::nullopt;
  return pid;
}

// What stands between the form's prefix and suffix, when name has both.
std::optional<std::string_view> Inside(std::string_view name) {
  // The prefix ends in "-", which the suffix lacks, so they cannot overlap and both removals stay
  // in range.
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  return name;
}
}  // namespace

std::string TemporaryFileName(unsigned long pid, std::uint64_t random) {
  char digits[kRandomDigits + 1];
  // Highest four bits first, keeping leading zeros: 0x2a gives fourteen zeros, then "2a".
  for (std::size_t i = 0; i < kRandomDigits; ++i) digits[i] = "0123456789abcdef"[(random >> (60 - 4 * i)) & 0xF];
  digits[kRandomDigits] = '\0';
  return std::string(kPrefix) + std::to_string(pid) + "-" + digits + std::string(kSuffix);
}

std::optional<unsigned long> TemporaryFileWriter(std::string_view name) {
  const std::optional<std::string_view> inside = Inside(name);
  if (!inside) return std::nullopt;
  const std::size_t dash = inside->find('-');
  if (dash == std::string_view::npos || inside->size() - dash - 1 != kRandomDigits) return std::nullopt;
  for (char c : inside->substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return ProcessId(inside->substr(0, dash));
}

std::string TemporaryFolderName(unsigned long pid) {
  return std::string(kPrefix) + std::to_string(pid) + std::string(kSuffix);
}

std::optional<unsigned long> TemporaryFolderWriter(std::string_view name) {
  const std::optional<std::string_view> inside = Inside(name);
  // A temporary file's name fails here, because its dash stops the number early.
  return inside ? ProcessId(*inside) : std::nullopt;
}

}  // namespace mv
