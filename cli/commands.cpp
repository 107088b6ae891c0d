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
  const char sep = fs.Style().separator;
  try {
    return LoadNameList(fs, ProgramFolder() + "Projects" + sep + "FileNames.list");
  } catch (const Error& e) {
    std::fprintf(stderr, "%s\n", NoDefaultNameListText(e.what()).c_str());
    return NameBase{};
  }
}

std::string AbsolutePath(const std::string& path) { return FullPath(path); }

}  // namespace mv::cli
