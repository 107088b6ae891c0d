// commands.h: mvdat's subcommands and what they share.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "core/file_system.h"
#include "core/glob.h"
#include "core/name_base.h"
#include "core/name_encoding.h"
#include "core/repack.h"

namespace mv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

struct Command {
  const char* name;
  const char* operands;     // "ARCHIVE...", as the usage line shows them
  const char* summary;      // one line for the list of commands
  const char* description;  // the paragraph of "mvdat help NAME"; lines end in "\n"
  std::vector<Option> options;
  int (*run)(FileSystem& fs, const ParsedArguments& args);
};

// Every subcommand, in the order "mvdat --help" lists them. Each lives in its own file.
const std::vector<Command>& Commands();

extern const Command kListCommand;
extern const Command kUnpackCommand;
extern const Command kCatCommand;
extern const Command kHashCommand;
extern const Command kLookupCommand;
extern const Command kGuessCommand;
extern const Command kNamesCommand;
extern const Command kRepackCommand;
extern const Command kCreateCommand;
extern const Command kHelpCommand;
extern const Command kVersionCommand;
#ifdef MVDAT_MOUNT
extern const Command kMountCommand;
#endif

// The command called name, or nullptr.
const Command* FindCommand(const std::string& name);

// The option every command that reads a name list takes.
extern const Option kNamesOption;
// The option of the commands that take only the entries whose Names match.
extern const Option kOnlyOption;

// Writes text on stderr as mvdat writes each of its diagnostics: "mvdat: TEXT" and a break.
void ShowDiagnostic(std::string_view text);

// The option of the commands that make file names from Names, or Names from file names.
extern const Option kNameEncodingOption;

// The code page of --name-encoding, or nullptr when it is not given; one that the system knows
// not is a usage error.
std::unique_ptr<NameEncoding> NameEncodingOf(const ParsedArguments& args);

// The lists named by --names (each must open), else the default one that the search finds.
// Without one the list is empty, and the warning that says where it looked waits in
// args.later_warnings, to follow the run's own messages. With an encoding, the Names are
// converted to the user's (ConvertNames); a command that could take one and was given none
// hints at it when Names hold bytes that are no UTF-8 (not on Windows, whose file names are
// in its code page).
NameBase LoadNames(FileSystem& fs, const ParsedArguments& args, const NameEncoding* encoding = nullptr);

// Shows the warnings that wait in args.later_warnings, after what stdout holds, and forgets
// them: main shows them once the command has ended, a command whose process lives on after
// its messages (a mount in the background) shows them itself.
void ShowLaterWarnings(const ParsedArguments& args);

// The warnings of repack and create about what they found in the folder and did not store: links
// and special files, files whose name holds "\", files that no entry names or whose hash an entry
// has already; and where the plan has them, empty folders.
void ShowFolderWarnings(const RepackPlan& plan);

// The option of the commands that store files under Names (create, repack --add): the Names
// stored are appended to a name list, so that the entries are found by them.
extern const Option kNamesOutOption;

// Throws the error of --names-out's list when it could not take names (CheckAppendable), so
// that it fails before an archive is written, and a usage error when it is one of the run's
// archives, which the append would replace; nothing to do without the option.
void CheckNamesOut(FileSystem& fs, const ParsedArguments& args, const std::vector<std::string>& archives);

// Appends names to --names-out's list once the archive is in place (AppendNames: after any
// other run that appends to it) and says how many; a name that another of the list's Names
// hashes alike is named, one listed already is not. Gives the status: 0, or 128 + the signal
// when Ctrl-C ended the wait for the list, with nothing appended.
int AppendNamesOut(FileSystem& fs, const ParsedArguments& args, const std::vector<std::string>& names);

// The --only patterns given (none: every entry is taken).
GlobSet OnlyPatterns(const ParsedArguments& args);

// Shows on stderr the error of each --only pattern that matched no entry of the run; true
// when one did not.
bool ReportUnmatched(const GlobSet& globs);

// Standard output gathered in large blocks: a million-line listing is a few system calls.
// A write that fails is remembered (WriteFailure) and nothing more is written.
class OutputBuffer {
 public:
  ~OutputBuffer() { Flush(); }
  void Add(std::string_view text) {
    if (Failed()) return;
    text_.append(text);
    if (text_.size() >= (1u << 20)) Flush();
  }
  void Flush();

 private:
  static bool Failed();
  std::string text_;
};

// Writes text to standard output at once, checked as OutputBuffer's blocks are; false once a
// write to it has failed, when nothing more is written.
bool WriteStandardOutput(std::string_view text);

// Flushes standard output and gives status when everything written reached it. When a write
// failed, a message names standard output and the system's reason and gives 1; a pipe whose
// reader has gone gives 141 without a word, as a process that SIGPIPE ends.
int FinishOutput(int status);

}  // namespace mv::cli
