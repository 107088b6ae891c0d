// paths.cpp: path splitting, output folders and confinement of targets.
#include "paths.h"

#include <vector>

namespace mv {

PathStyle PathStyle::Posix() { return PathStyle{}; }

PathStyle PathStyle::Windows() {
  PathStyle style;
  style.separator = '\\';
  style.windows = true;
  return style;
}

namespace {

bool IsNameSeparator(unsigned char c) { return c == '\\' || c == '/'; }

bool IsPathSeparator(unsigned char c, const PathStyle& style) {
  return style.windows ? (c == '\\' || c == '/' || c == ':') : c == '/';
}

bool IsDriveLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// The components of a Name between "\" or "/" separators, double-byte characters kept whole.
std::vector<std::string_view> NameComponents(std::string_view name, const PathStyle& style) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (style.lead_byte[c] && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (IsNameSeparator(c)) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(name.substr(start));
  return parts;
}

// Components that name no file or folder of their own: empty ones, "." and "..". Windows also
// drops the dots and blanks at the end of a component when it opens a path, so there ".. " or
// "..." would name the parent or the folder itself: any component of dots and blanks only.
bool IsDroppedComponent(std::string_view part, const PathStyle& style) {
  if (part.empty() || part == "." || part == "..") return true;
  return style.windows && part.find_first_not_of(". ") == std::string_view::npos;
}

}  // namespace

PathParts SplitPath(std::string_view path, const PathStyle& style) {
  std::size_t cut = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (style.lead_byte[c] && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (IsPathSeparator(c, style)) cut = i + 1;
  }
  return {path.substr(0, cut), path.substr(cut)};
}

std::string WithTrailingSeparator(std::string folder, const PathStyle& style) {
  if (folder.empty()) return folder;
  auto last = static_cast<unsigned char>(folder.back());
  bool ends = style.windows ? IsNameSeparator(last) : last == '/';
  if (!ends) folder += style.separator;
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
  std::vector<std::string_view> parts = NameComponents(name, style);
  std::string_view file = parts.back();
  parts.pop_back();

  // A drive such as "C:" can only stand at the very start of the Name.
  std::string_view& first = parts.empty() ? file : parts.front();
  if (first.size() >= 2 && IsDriveLetter(static_cast<unsigned char>(first[0])) && first[1] == ':')
    first.remove_prefix(2);

  Target target;
  target.folder = WithTrailingSeparator(std::string(output_root), style);
  for (std::string_view part : parts) {
    if (IsDroppedComponent(part, style)) continue;
    target.folder += part;
    target.folder += style.separator;
  }
  target.path = target.folder;
  if (!IsDroppedComponent(file, style)) target.path += file;
  return target;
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

}  // namespace mv
