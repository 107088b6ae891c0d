// main.cpp: mvdat, the command-line unpacker: finds the subcommand and reports how it ended.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "error.h"
#include "messages.h"
#include "system.h"

namespace mv::cli {
namespace {

void PrintUsage(std::FILE* to) {
  std::fputs("usage: mvdat <command> [options]\n\ncommands:\n", to);
  for (const Command& c : Commands()) std::fprintf(to, "  %s %s\n", c.name, c.summary);
  std::fputs("\n  mvdat <command> --help    help on one command\n  mvdat --version           the version\n", to);
}

int Run(const std::vector<std::string>& words) {
  if (words.empty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string& name = words[0];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return FinishOutput(kExitOk);
  }
  if (name == "--version") {
    std::printf("mvdat %s\n", std::string(kVersionText).c_str());
    return FinishOutput(kExitOk);
  }
  for (const Command& command : Commands()) {
    if (name != command.name) continue;
    try {
      ParsedArguments args =
          ParseArguments({words.begin() + 1, words.end()}, command.options_with_value, command.flags);
      if (args.help) {
        std::fputs(command.help.c_str(), stdout);
        return FinishOutput(kExitOk);
      }
      std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
      return FinishOutput(command.run(*fs, args));
    } catch (const UsageError& e) {
      std::fprintf(stderr, "mvdat %s: %s\n%s", command.name, e.what(), command.help.c_str());
      return kExitUsage;
    } catch (const Error& e) {
      FinishOutput(kExitError);
      std::fprintf(stderr, "%s\n", WithClosingPeriod(e.what()).c_str());
      return kExitError;
    } catch (const std::bad_alloc&) {
      // Whatever ran out of memory, the run ends with a word, not an abort.
      FinishOutput(kExitError);
      std::fprintf(stderr, "%s\n", WithClosingPeriod(kOutOfMemory).c_str());
      return kExitError;
    }
  }
  std::fprintf(stderr, "mvdat: unknown command \"%s\"\n", name.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}

}  // namespace
}  // namespace mv::cli

int main(int argc, char** argv) { return mv::cli::Run(std::vector<std::string>(argv + 1, argv + argc)); }
