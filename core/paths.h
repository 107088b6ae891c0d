// paths.h: how Names and archive paths become folders and target paths, confined to the output folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// The conventions of the file system that paths are formed for.
struct PathStyle {
  char separator = '/';
  // Windows: "\" and "/" both separate, ":" ends a drive, device names are reserved.
  bool windows = false;
  // Lead bytes of the system's double-byte code page: the byte after one is never a separator.
  std::array<bool, 256> lead_byte{};
  // The longest target path and the longest component the system takes, in bytes.
  std::size_t longest_path = 4095;
  std::size_t longest_component = 255;

  static PathStyle Posix();
  static PathStyle Windows();
};

// "\" and "/": what separates the folders of a Name, on every system.
inline bool IsNameSeparator(char c) { return c == '\\' || c == '/'; }

// name with each "/" as "\": the Name a user means who types "/" between folders, as the hash
// skips "\" and counts "/".
std::string WithBackslashes(std::string_view name);

// What separates folders in a path of this file system: "/" on POSIX, "\" and "/" on Windows.
inline bool IsFolderSeparator(char c, const PathStyle& style) {
  return style.windows ? IsNameSeparator(c) : c == '/';
}

// How many bytes the character at text[at] takes: 2 for a lead byte of the code page with a
// byte after it, else 1. Every walk over a Name or path steps by it, so that the second byte
// of a double-byte character is never read as a separator or a letter.
inline std::size_t CharacterSize(std::string_view text, std::size_t at, const PathStyle& style) {
  return style.lead_byte[static_cast<unsigned char>(text[at])] && at + 1 < text.size() ? 2 : 1;
}

// The bytes that end a component.
enum class Separators {
  kName,          // "\" and "/", the Name's own
  kFolder,        // IsFolderSeparator
  kFolderOrDrive  // IsFolderSeparator, and on Windows also ":" (a drive, or a stream)
};

struct Component {
  std::string_view text;
  std::size_t start = 0;  // where text begins in the whole
  char separator = '\0';  // the byte that ends it; '\0' for the last component
};

// The components of a Name or path, first to last, double-byte characters kept whole. There
// is always at least one: "" gives one empty component, "a\b\" gives "a", "b" and "".
class ComponentIterator {
 public:
  ComponentIterator(std::string_view text, const PathStyle& style, Separators separators)
      : text_(text), style_(style), separators_(separators),
        slash_(Separates('/')), backslash_(Separates('\\')), colon_(Separates(':')) {}

  // The next component, or nothing after the last one.
  std::optional<Component> Next();

  // Whether the byte at `at` ends a component, as the walk from the start would find it: a
  // separator asked for, and not the second byte of a double-byte character. It looks back
  // only over the lead bytes right before it.
  bool EndsAt(std::size_t at) const;

 private:
  // Whether c ends a component by the separators asked for: "/", "\" and ":" may.
  bool Separates(char c) const {
    switch (separators_) {
      case Separators::kName: return IsNameSeparator(c);
      case Separators::kFolder: return IsFolderSeparator(c, style_);
      case Separators::kFolderOrDrive: return IsFolderSeparator(c, style_) || (style_.windows && c == ':');
    }
    return false;
  }
  // Separates, by what it answered for those three bytes once: a walk looks at every byte.
  bool EndsComponent(char c) const {
    return (c == '/' && slash_) || (c == '\\' && backslash_) || (c == ':' && colon_);
  }

  std::string_view text_;
  const PathStyle& style_;
  Separators separators_;
  bool slash_, backslash_, colon_;  // Separates of each
  std::size_t position_ = 0;
  bool done_ = false;
};

// True when path ends in a folder separator (one that is not the second byte of a character).
bool EndsWithSeparator(std::string_view path, const PathStyle& style);

struct PathParts {
  std::string_view folder;  // up to and including the last separator (or ":" on Windows)
  std::string_view file;    // the rest
};

// Splits a path at its last folder separator (or a Windows drive's ":"), stepping over the
// second byte of a double-byte character.
PathParts SplitPath(std::string_view path, const PathStyle& style);

// The folder that an archive unpacks into: its own folder, then its file name without the
// extension, then a separator. A file name without a "." or with nothing but dots before its
// last "." gives the whole file name + "_unpacked".
std::string OutputRootFor(std::string_view archive_path, const PathStyle& style);

// Adds a separator to a folder path that lacks one.
std::string WithTrailingSeparator(std::string folder, const PathStyle& style);

struct Target {
  std::string folder;  // output root + the Name's folders
  std::string path;    // folder + the Name's file part; ends in a separator when the Name has none
};

// Where an entry of this Name is written: "\" and "/" both separate; empty components, ".",
// "..", a leading drive and a leading separator are dropped (on Windows also components of
// dots and blanks only, which the system reads as "." or ".."), so the target always lies
// inside output_root. A file part that is such a component counts as none. On Windows every
// component is written as the system stores it, without the dots and blanks at its end.
Target ConfinedTarget(std::string_view output_root, std::string_view name, const PathStyle& style);
// The same into target, whose strings' room is used again.
void ConfinedTarget(std::string_view output_root, std::string_view name, const PathStyle& style, Target& target);

// True when path and each of its components are no longer than style allows, counted as the
// system counts them (a double-byte character is one).
bool WithinLengthLimits(std::string_view path, const PathStyle& style);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a digit or a superscript 1 to 3 (any
// case, with or without an extension): names that
// Windows takes for devices wherever they stand in a path.
bool IsReservedDeviceName(std::string_view component);

// The key under which the writers of one run wait for each other: two targets of one key may
// be one file, since letter case is not trusted to tell them apart. Every byte is folded, the
// second of a double-byte character too: a key too coarse only makes an entry wait. It is a
// hash of the folded path in 64 bits, never 0, so that a run remembers a target in 8 bytes
// however long its path; two paths that share one only make an entry wait as well.
std::uint64_t WriteWaitKey(std::string_view path);

// The key that picks the file a path names on this file system, when repack matches an
// entry's target to the files it found: Windows tells no letter case apart and reads "/" as
// "\" (the second byte of a double-byte character is no letter); POSIX compares bytes.
std::string SameFileKey(std::string_view path, const PathStyle& style);

}  // namespace mv
