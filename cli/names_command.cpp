// names_command.cpp: "mvdat names add", reviewed names appended to a name list as guess --accept
// appends them.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/messages.h"
#include "core/name_list.h"
#include "core/name_list_append.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// Gathers the names of all FILEs in operand order and hands them to AppendNames in a single call.
// The two callbacks passed along tell the user about a wait for the list's lock and let an
// interrupt end it. What was refused and how many names were written is reported afterwards;
// refused names leave the exit status at success.
int Names(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty() || args.operands[0] != "add")
    throw UsageError("names takes add LIST FILE...: the only action is add");
  if (args.operands.size() < 3) throw UsageError("names add takes a LIST and at least one FILE of names");
  const std::string& list = args.operands[1];
  std::vector<std::string> names;
  // Operand 0 is the word add and operand 1 the LIST, so the FILEs start at 2.
  for (std::size_t i = 2; i < args.operands.size(); ++i) {
    const NameList lines = NameList::FromBytes(fs.ReadTextFile(args.operands[i]));
    // Each line is copied into a string of its own, because lines is gone after this turn of the
    // outer loop.
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (!lines[k].empty()) names.emplace_back(lines[k]);
  }
  // Nothing is read of the list before its lock is held; a second Ctrl-C ends the wait at once.
  RemoveTemporariesOnInterrupt();
  StopOnInterrupt();
  const std::optional<AppendOutcome> outcome =
      AppendNames(fs, list, names, [&] { ShowDiagnostic(WaitingForListText(list)); },
                  [] { return StopSignal() != 0; });
  // Without an outcome the status follows the shell's convention, 128 plus the signal's number:
  // 130 for Ctrl-C (SIGINT, 2).
  if (!outcome) return 128 + StopSignal();
  for (const auto& [name, listed] : outcome->refused) ShowDiagnostic(NotAppendedText(name, listed));
  std::fprintf(stderr, "%s\n", AppendedText(outcome->written.size(), list).c_str());
  return kExitOk;
}

}  // namespace

const Command kNamesCommand = {
    "names", "add LIST FILE...", "append reviewed names to a name list",
    "Appends the names of each FILE (one a line, as name lists are read) to the name list LIST, "
    "one CR LF line each, as guess --accept appends: under the lock of LIST's folder that other "
    "runs take too, and read again when something changed LIST meanwhile, so that no line is "
    "lost. A name whose hash a line of LIST has already (the name itself, or another that "
    "collides with it), or a name before it in the FILEs, is left out, and said so. A LIST with a "
    "zero byte is refused; a missing LIST is made.\n",
    {}, Names};

}  // namespace mv::cli
