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
  try {
    return LoadNameList(fs, DefaultNameListPath(ProgramFolder(), fs.Style()));
  } catch (const Error& e) {
    std::fprintf(stderr, "%s\n", NoDefaultNameListText(e.what()).c_str());
    return NameBase{};
  }
}

}  // namespace mv::cli
