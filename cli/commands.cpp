// commands.cpp: the table of subcommands and the name list they share.
#include "commands.h"

#include "error.h"
#include "messages.h"
#include "system.h"

namespace mv::cli {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {kListCommand, kUnpackCommand, kRepackCommand, kHashCommand,
                                                kLookupCommand, kGuessCommand};
  return commands;
}

NameBase LoadNames(FileSystem& fs, const ParsedArguments& args) {
  if (args.Has("--names")) return LoadNameList(fs, args.Last("--names"));
  const std::string path = DefaultNameListPath(ProgramFolder(), fs.Style());
  try {
    return LoadNameList(fs, path);
  } catch (const Error& e) {
    // A default list that cannot be read leaves every name unknown; one that is there but too
    // large for memory is an error like any other.
    if (e.what() == NameListTooLargeText(path)) throw;
    std::fprintf(stderr, "%s\n", NoDefaultNameListText(e.what()).c_str());
    return NameBase{};
  }
}

GlobSet OnlyPatterns(const ParsedArguments& args) {
  return GlobSet(args.Has("--only") ? args.values.at("--only") : std::vector<std::string>{});
}

bool ReportUnmatched(const GlobSet& globs) {
  const std::vector<std::string> unmatched = globs.Unmatched();
  for (const std::string& pattern : unmatched)
    std::fprintf(stderr, "%s\n", WithClosingPeriod(NoEntryMatchedText(pattern)).c_str());
  return !unmatched.empty();
}

}  // namespace mv::cli
