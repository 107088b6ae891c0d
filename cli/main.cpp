// main.cpp: mvdat, the command-line unpacker: finds the subcommand and reports how it ended.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/error.h"
#include "cli/help.h"
#include "core/messages.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

int Run(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::fputs(ProgramHelp().c_str(), stderr);
    return kExitUsage;
  }
  const std::string& name = words[0];
  if (name == "--help" || name == "-h") return Run({"help"});
  if (name == "--version" || name == "-V") return Run({"version"});
  const Command* command = FindCommand(name);
  if (!command) {
    std::fprintf(stderr, "mvdat: unknown command \"%s\"\n%s", name.c_str(), ProgramHelp().c_str());
    return kExitUsage;
  }
  ParsedArguments args;
  try {
    args = ParseArguments({words.begin() + 1, words.end()}, command->options);
    if (args.help) {
      std::fputs(CommandHelp(*command).c_str(), stdout);
      return FinishOutput(kExitOk);
    }
    std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
    const int status = FinishOutput(command->run(*fs, args));
    ShowLaterWarnings(args);
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "mvdat %s: %s\n%s", command->name, e.what(), CommandHelp(*command).c_str());
    return kExitUsage;
  } catch (const Error& e) {
    FinishOutput(kExitError);
    std::fprintf(stderr, "%s\n", WithClosingPeriod(e.what()).c_str());
    ShowLaterWarnings(args);
    return kExitError;
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory, the run ends with a word, not an abort.
    FinishOutput(kExitError);
    std::fprintf(stderr, "%s\n", WithClosingPeriod(kOutOfMemory).c_str());
    return kExitError;
  }
}

}  // namespace
}  // namespace mv::cli

int main(int argc, char** argv) {
  mv::RaiseOpenFileLimit();
  return mv::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
