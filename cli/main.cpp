// main.cpp: mvdat, the command-line unpacker: finds the subcommand and reports how it ended.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "core/error.h"
#include "cli/help.h"
#include "core/messages.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// A usage error: its line, and where the help is, rather than all of it.
int UsageFailure(std::string_view message, const Command* command) {
  ShowDiagnostic(message);
  std::fputs(TryHelpText(command).c_str(), stderr);
  return kExitUsage;
}

int Run(std::vector<std::string> words) {
  if (words.empty()) return UsageFailure(kNoCommandText, nullptr);
  const std::string& name = words[0];
  if (IsHelpWord(name)) return Run({"help"});
  if (name == "--version" || name == "-V") return Run({"version"});
  const Command* command = FindCommand(name);
  if (!command) return UsageFailure(UnknownCommandText(name), nullptr);
  words.erase(words.begin());
  ParsedArguments args;
  try {
    args = ParseArguments(words, command->options);
    if (args.help) {
      std::fputs(CommandHelp(*command).c_str(), stdout);
      return FinishOutput(kExitOk);
    }
    std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
    const int status = FinishOutput(command->run(*fs, args));
    ShowLaterWarnings(args);
    return status;
  } catch (const UsageError& e) {
    return UsageFailure(e.what(), command);
  } catch (const Error& e) {
    FinishOutput(kExitError);
    ShowDiagnostic(WithClosingPeriod(e.what()));
    ShowLaterWarnings(args);
    return kExitError;
  } catch (const std::bad_alloc&) {
    // Whatever ran out of memory, the run ends with a word, not an abort.
    FinishOutput(kExitError);
    ShowDiagnostic(WithClosingPeriod(kOutOfMemory));
    return kExitError;
  }
}

}  // namespace
}  // namespace mv::cli

int main(int argc, char** argv) {
  mv::RaiseOpenFileLimit();
  return mv::cli::Run(std::vector<std::string>(argv + 1, argv + argc));
}
