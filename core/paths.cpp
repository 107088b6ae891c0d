// paths.cpp: path splitting, output folders and confinement of targets.
#include "core/paths.h"

#include <algorithm>
#include <cstring>

namespace mv {

std::string WithBackslashes(std::string_view name) {
  std::string backslashed(name);
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  return backslashed;
}

PathStyle PathStyle::Posix() { return PathStyle{}; }

PathStyle PathStyle::Windows() {
  PathStyle style;
  style.separator = '\\';
  style.windows = true;
  return style;
}

bool ComponentIterator::EndsAt(std::size_t at) const {
  if (!EndsComponent(text_[at])) return false;
  // The byte is a character of its own unless it is the second byte of one. Counted back from
  // it, the lead bytes before it pair up from the first of them, which starts a character: the
  // byte before that run ends one. A byte that ends a component stands alone, lead byte or not.
  std::size_t leads = 0;
  for (; leads < at; ++leads) {
    const char c = text_[at - 1 - leads];
    if (!style_.lead_byte[static_cast<unsigned char>(c)] || EndsComponent(c)) break;
  }
  return leads % 2 == 0;
}

std::optional<Component> ComponentIterator::Next() {
  if (done_) return std::nullopt;
  const std::size_t start = position_, size = text_.size();
  for (std::size_t i = start; i < size; ++i) {
    const char c = text_[i];
    if (EndsComponent(c)) {
      position_ = i + 1;
      return Component{text_.substr(start, i - start), start, c};
    }
    if (CharacterSize(text_, i, style_) == 2) ++i;
  }
  done_ = true;
  return Component{text_.substr(start), start, '\0'};
}

bool EndsWithSeparator(std::string_view path, const PathStyle& style) {
  return !path.empty() && ComponentIterator(path, style, Separators::kFolder).EndsAt(path.size() - 1);
}

namespace {

bool IsDriveLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// Components that name no file or folder of their own: empty ones, "." and "..". Windows also
// drops the dots and blanks at the end of a component when it opens a path, so there ".. " or
// "..." would name the parent or the folder itself: any component of dots and blanks only.
bool IsDroppedComponent(std::string_view part, const PathStyle& style) {
  if (part.empty() || part == "." || part == "..") return true;
  return style.windows && part.find_first_not_of(". ") == std::string_view::npos;
}

// A component as Windows stores it, without the dots and blanks at its end.
std::string_view StoredComponent(std::string_view part, const PathStyle& style) {
  if (style.windows)
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
  return part;
}

}  // namespace

PathParts SplitPath(std::string_view path, const PathStyle& style) {
  // From the end: the last byte that ends a component and is a character of its own.
  const ComponentIterator ends(path, style, Separators::kFolderOrDrive);
  for (std::size_t at = path.size(); at > 0; --at)
    if (ends.EndsAt(at - 1)) return {path.substr(0, at), path.substr(at)};
  return {{}, path};
}

std::string WithTrailingSeparator(std::string folder, const PathStyle& style) {
  if (folder.empty()) return folder;
  if (!EndsWithSeparator(folder, style)) folder += style.separator;
  return folder;
}

std::string OutputRootFor(std::string_view archive_path, const PathStyle& style) {
  PathParts parts = SplitPath(archive_path, style);
  std::string root(parts.folder);
  std::size_t dot = parts.file.rfind('.');
  // A stem of nothing but dots ("..dat", "...dat") would name the archive's own folder or its
  // parent, so such a file name is kept whole like one without an extension.
  if (dot == std::string_view::npos || parts.file.find_first_not_of('.') >= dot) {
    root += parts.file;
    root += "_unpacked";
  } else {
    root += parts.file.substr(0, dot);
  }
  root += style.separator;
  return root;
}

Target ConfinedTarget(std::string_view output_root, std::string_view name, const PathStyle& style) {
  Target target;
  ConfinedTarget(output_root, name, style, target);
  return target;
}

void ConfinedTarget(std::string_view output_root, std::string_view name, const PathStyle& style, Target& target) {
  target.folder.assign(WithTrailingSeparator(std::string(output_root), style));
  ComponentIterator components(name, style, Separators::kName);
  // Every component but the last is a folder: each is placed once the next one is seen.
  std::string_view part = components.Next()->text;
  // A drive such as "C:" can only stand at the very start of the Name.
  if (part.size() >= 2 && IsDriveLetter(static_cast<unsigned char>(part[0])) && part[1] == ':') part.remove_prefix(2);
  while (const std::optional<Component> next = components.Next()) {
    if (!IsDroppedComponent(part, style)) {
      target.folder += StoredComponent(part, style);
      target.folder += style.separator;
    }
    part = next->text;
  }
  target.path.assign(target.folder);
  if (!IsDroppedComponent(part, style)) target.path += StoredComponent(part, style);
}

bool WithinLengthLimits(std::string_view path, const PathStyle& style) {
  // A character takes a byte or more: a path of no more bytes than a component may have fits.
  if (path.size() <= style.longest_component && path.size() <= style.longest_path) return true;
  std::size_t length = 0;
  ComponentIterator components(path, style, Separators::kFolderOrDrive);
  while (std::optional<Component> c = components.Next()) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < c->text.size(); i += CharacterSize(c->text, i, style)) ++characters;
    if (characters > style.longest_component) return false;
    length += characters + (c->separator != '\0' ? 1 : 0);
  }
  return length <= style.longest_path;
}

bool IsReservedDeviceName(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && (stem.back() == ' ')) stem.remove_suffix(1);
  std::string upper;
  for (char c : stem) upper += Upper(c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
      upper == "CONOUT$")
    return true;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"))) {
    // The digits, and the superscripts one to three of the ANSI code page (0xB9, 0xB2, 0xB3).
    auto last = static_cast<unsigned char>(upper[3]);
    return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
  }
  return false;
}

std::uint64_t WriteWaitKey(std::string_view path) {
  // Eight bytes at a time: every entry of a run takes a key of its whole target.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  auto fold = [](std::uint64_t bytes) {
    // "A" to "Z" in each byte take the bit of lower case; bytes with the top bit set are no letters.
    const std::uint64_t low = bytes & (0x7F * kOnes);
    const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;    // top bit: at least "A"
    const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;  // top bit: past "Z"
    return bytes | (((from_a ^ past_z) & ~bytes & (0x80 * kOnes)) >> 2);
  };
  auto mix = [](std::uint64_t key, std::uint64_t bytes) {
    key = (key ^ bytes) * 0x9E3779B97F4A7C15ull;
    return key ^ (key >> 32);
  };
  std::uint64_t key = 0xCBF29CE484222325ull ^ path.size();
  std::size_t at = 0;
  for (; at + 8 <= path.size(); at += 8) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, path.data() + at, 8);
    key = mix(key, fold(bytes));
  }
  if (at < path.size()) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, path.data() + at, path.size() - at);
    key = mix(key, fold(bytes));
  }
  key ^= key >> 29;
  key *= 0xBF58476D1CE4E5B9ull;
  key ^= key >> 32;
  return key == 0 ? 1 : key;
}

std::string SameFileKey(std::string_view path, const PathStyle& style) {
  std::string key(path);
  if (!style.windows) return key;
  for (std::size_t i = 0; i < key.size(); i += CharacterSize(key, i, style)) {
    if (key[i] == '/') key[i] = '\\';
    key[i] = Upper(key[i]);
  }
  return key;
}

}  // namespace mv
