// name_sources.cpp: the search for the name lists of a run.
#include "core/name_sources.h"

#include "core/error.h"
#include "core/messages.h"

namespace mv {
namespace {

std::vector<std::string> SplitPaths(const std::string& text, char separator) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  // A start equal to the size still gets a pass, which finds an empty part and adds nothing. The
  // next start lies past the end and stops the loop, so "a::b:" gives "a" and "b", and an empty
  // text gives no paths.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

bool IsAbsolute(const std::string& path, const PathStyle& style) {
  // "C:\x" and "C:/x" pass; "C:x", which depends on the drive's current folder, does not.
  if (style.windows) return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return !path.empty() && path[0] == '/';
}

}  // namespace

NameSources FindNameSources(FileSystem& fs, const NameListPlaces& places) {
  if (!places.given.empty()) return {places.given, true, {}};
  if (places.environment) {
    std::vector<std::string> paths = SplitPaths(*places.environment, places.environment_separator);
    // A variable holding nothing but separators counts as unset, and the default places are
    // searched.
    if (!paths.empty()) return {std::move(paths), true, {}};
  }
  const PathStyle& style = fs.Style();
  const std::string sep(1, style.separator);
  std::vector<std::string> candidates = {DefaultNameListPath(places.program_folder, style)};
  // The home folder is a fallback for an unusable data_home, not a further place: a list missing
  // under a usable data_home is not looked for under home.
  if (places.data_home && IsAbsolute(*places.data_home, style)) {
    candidates.push_back(WithTrailingSeparator(*places.data_home, style) + "mvdat" + sep + "FileNames.list");
  } else if (places.home && !places.home->empty()) {
    candidates.push_back(WithTrailingSeparator(*places.home, style) + ".local" + sep + "share" + sep + "mvdat" + sep +
                         "FileNames.list");
  }
  // Joined as it stands, so installed_folder must already end in a separator.
  candidates.push_back(places.installed_folder + "FileNames.list");
  NameSources sources;
  for (const std::string& candidate : candidates) {
    sources.looked.push_back(candidate);
    // Whatever exists here ends the search, even if it turns out unreadable: LoadNameSources then
    // warns about it instead of going on to a later place.
    if (fs.Probe(candidate) != PathKind::kMissing) {
      sources.paths = {candidate};
      break;
    }
  }
  return sources;
}

LoadedNames LoadNameSources(FileSystem& fs, const NameListPlaces& places) {
  const NameSources sources = FindNameSources(fs, places);
  LoadedNames loaded;
  if (sources.paths.empty()) {
    loaded.warning = NameListNotFoundText(sources.looked);
    return loaded;
  }
  // The handler tells the too-large case apart by its message text alone, built for the single
  // path that a default search yields.
  try {
    loaded.names = LoadNameLists(fs, sources.paths, &loaded.hints);
  } catch (const Error& e) {
    // A default list that cannot be read leaves every name unknown; one that is there but too
    // large for memory is an error like any other.
    if (sources.required || e.what() == NameListTooLargeText(sources.paths.front())) throw;
    loaded.warning = NoDefaultNameListText(e.what());
  }
  return loaded;
}

}  // namespace mv
