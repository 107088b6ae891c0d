// name_sources.h: which name lists a run of mvdat reads: those it is given, in order, or else
// the first default list found where a user or an install puts one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/name_base.h"

namespace mv {

// What the search depends on, as the program finds it.
struct NameListPlaces {
  std::vector<std::string> given;            // --names, in the order given
  std::optional<std::string> environment;    // $MVDAT_NAMES: one path, or several
  char environment_separator = ':';          // between its paths (';' on Windows)
  std::string program_folder;                // the executable's folder, ending in a separator
  std::optional<std::string> data_home;      // $XDG_DATA_HOME; on Windows %APPDATA%
  std::optional<std::string> home;           // $HOME; none on Windows
  std::string installed_folder;              // the installed share/mvdat/, ending in a separator
};

struct NameSources {
  std::vector<std::string> paths;  // the lists to read, in order
  bool required = false;           // a list that cannot be read is an error, not a warning
  std::vector<std::string> looked;  // the default places, in the order they were tried
};

// The lists given; else those of $MVDAT_NAMES (empty parts skipped); else the first of
// Projects/FileNames.list beside the program, DATA_HOME/mvdat/FileNames.list (or
// HOME/.local/share/mvdat/ when it is unset, empty or relative) and the installed
// share/mvdat/FileNames.list that stands there, or none.
NameSources FindNameSources(FileSystem& fs, const NameListPlaces& places);

struct LoadedNames {
  NameBase names;
  std::vector<std::string> hints;  // about lists that will likely match little (NameListHints)
  std::string warning;  // empty, or the warning why no default list was read: the run goes on without one
};

// The lists the places lead to. A given list, or one of $MVDAT_NAMES, that cannot be read
// is an error; a default that is missing or unreadable is the warning and an empty list.
LoadedNames LoadNameSources(FileSystem& fs, const NameListPlaces& places);

}  // namespace mv
