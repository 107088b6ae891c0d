// paths.cpp: path splitting, output folders and confinement of targets.
#include "core/paths.h"

#include <algorithm>
#include <vector>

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

template <typename Ends>
std::optional<Component> ComponentIterator::NextEndingAt(Ends ends) {
  const std::size_t start = position_;
  for (std::size_t i = start; i < text_.size(); i += CharacterSize(text_, i, style_)) {
    if (ends(text_[i])) {
      position_ = i + 1;
      return Component{text_.substr(start, i - start), start, text_[i]};
    }
  }
  done_ = true;
  return Component{text_.substr(start), start, '\0'};
}

std::optional<Component> ComponentIterator::Next() {
  if (done_) return std::nullopt;
  const PathStyle& style = style_;
  switch (separators_) {
    case Separators::kName: return NextEndingAt([](char c) { return IsNameSeparator(c); });
    case Separators::kFolder: return NextEndingAt([&style](char c) { return IsFolderSeparator(c, style); });
    case Separators::kFolderOrDrive:
      return NextEndingAt([&style](char c) { return IsFolderSeparator(c, style) || (style.windows && c == ':'); });
  }
  return std::nullopt;
}

bool EndsWithSeparator(std::string_view path, const PathStyle& style) {
  // Only a separator's byte at the end can be one; whether it is the second byte of a
  // double-byte character takes the walk from the start.
  if (path.empty() || !IsFolderSeparator(path.back(), style)) return false;
  ComponentIterator components(path, style, Separators::kFolder);
  Component last;
  while (std::optional<Component> c = components.Next()) last = *c;
  return last.start > 0 && last.text.empty();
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
  ComponentIterator components(path, style, Separators::kFolderOrDrive);
  std::size_t cut = 0;
  while (std::optional<Component> c = components.Next()) cut = c->start;
  return {path.substr(0, cut), path.substr(cut)};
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

std::string WriteWaitKey(std::string_view path) {
  std::string key(path);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return key;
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
