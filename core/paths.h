// paths.h: how Names and archive paths become folders and target paths, confined to the output folder.
#pragma once

#include <array>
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

  static PathStyle Posix();
  static PathStyle Windows();
};

struct PathParts {
  std::string_view folder;  // up to and including the last separator (or ":" on Windows)
  std::string_view file;    // the rest
};

// Splits a path at its last separator, stepping over the second byte of a double-byte character.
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
// inside output_root. A file part that is such a component counts as none.
Target ConfinedTarget(std::string_view output_root, std::string_view name, const PathStyle& style);

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a digit or a superscript 1 to 3 (any
// case, with or without an extension): names that
// Windows takes for devices wherever they stand in a path.
bool IsReservedDeviceName(std::string_view component);

}  // namespace mv
