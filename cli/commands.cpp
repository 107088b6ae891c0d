// commands.cpp: the table of commands, help and version, and the name list they share.
#include "cli/commands.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include "core/error.h"
#include "cli/help.h"
#include "core/messages.h"
#include "core/name_list_append.h"
#include "core/name_sources.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// Holds the table of commands, the help and version commands, and what several commands share:
// loading name lists, the options for code pages, patterns and --names-out, diagnostics on stderr,
// and checked writes to stdout. WriteStandardOutput and OutputBuffer record the first failure in
// output_error, which FinishOutput turns into the exit status, so FinishOutput has to come after
// the last write. LoadNames leaves warnings in the arguments until ShowLaterWarnings prints them.
// CheckNamesOut belongs before an archive is written, AppendNamesOut after it.
int Help(FileSystem&, const ParsedArguments& args) {
  if (args.operands.size() > 1) throw UsageError("help takes at most one COMMAND");
  if (args.operands.empty()) {
    std::fputs(ProgramHelp().c_str(), stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(args.operands[0]);
  if (!command) throw UsageError(UnknownCommandText(args.operands[0]));
  std::fputs(CommandHelp(*command).c_str(), stdout);
  return kExitOk;
}

int Version(FileSystem&, const ParsedArguments& args) {
  if (!args.operands.empty()) throw UsageError("version takes no operand");
  std::printf("mvdat %s\n", MV_VERSION);
  return kExitOk;
}

}  // namespace

// The extern declaration in commands.h is what gives this constant external linkage; a const at
// namespace scope is otherwise local to its source file.
const Option kOnlyOption = {'\0', "only", "GLOB",
                             "only entries whose Name matches; a GLOB that matches none is an error. "
                             "Without \\ or /, GLOB is matched against the file part at any depth "
                             "(*.dds: every DDS file); with one, against the whole Name. * stays within "
                             "a folder, ** does not (**/ also matches no folder), ? is one character, "
                             "[abc] [a-z] [!x] one of a set, {de,fr} one of the alternatives; letters "
                             "match either case, \\ and / alike"};

// Where the lists are looked for without --names, as each system's mvdat looks.
#ifdef _WIN32
constexpr const char* kNamesHelp =
    "a name list; given again, the lists count in order and the first wins (default: %MVDAT_NAMES%, "
    "lists between \";\", else the first FileNames.list found in Projects\\ beside mvdat.exe, "
    "%APPDATA%\\mvdat\\, the installed ..\\share\\mvdat\\)";
#else
constexpr const char* kNamesHelp =
    "a name list; given again, the lists count in order and the first wins (default: $MVDAT_NAMES, "
    "else the first FileNames.list found in Projects/ beside mvdat, ~/.local/share/mvdat/, the "
    "installed share/mvdat/)";
#endif

const Option kNamesOption = {'n', "names", "FILE", kNamesHelp};

const Command kHelpCommand = {"help", "[COMMAND]", "the commands, or what one command does",
                              "Lists the commands, or prints the help of COMMAND.\n", {}, Help};

const Command kVersionCommand = {"version", "", "the version", "Prints the version (as --version and -V do).\n", {},
                                 Version};

const std::vector<Command>& Commands() {
  // Filled on the first call rather than at program start: the entries copied here are objects
  // from several source files, and C++ does not fix the order in which those are initialised. A
  // call made while the program's globals are still being initialised could copy entries that are
  // not built yet.
  static const std::vector<Command> commands = {kListCommand,   kUnpackCommand, kCatCommand,   kRepackCommand, kCreateCommand,
                                                kHashCommand,   kLookupCommand, kGuessCommand,  kNamesCommand,
#ifdef MVDAT_MOUNT
                                                kMountCommand,
#endif
                                                kHelpCommand,   kVersionCommand};
  return commands;
}

const Command* FindCommand(const std::string& name) {
  // The result points into the static vector of Commands(), so callers may keep it without owning
  // it.
  for (const Command& command : Commands())
    if (name == command.name) return &command;
  return nullptr;
}

// The text is passed as an argument to "%s", not as the format, so a file name that holds a '%' is
// printed as it stands.
void ShowDiagnostic(std::string_view text) { std::fprintf(stderr, "%s\n", DiagnosticText(text).c_str()); }

#ifdef _WIN32
constexpr const char* kNameEncodingHelp =
    "the code page that the archive's Names are written in (cp1252, cp932, or its number): file names are "
    "made from them in the system's code page, and Names from file names";
#else
constexpr const char* kNameEncodingHelp =
    "the code page that the archive's Names are written in (cp1252, cp932, ...; iconv's names): file names "
    "are made from them in UTF-8, and Names from file names (default: a Name's bytes are a file name's)";
#endif

const Option kNameEncodingOption = {'\0', "name-encoding", "CP", kNameEncodingHelp};

std::unique_ptr<NameEncoding> NameEncodingOf(const ParsedArguments& args) {
  if (!args.Has(kNameEncodingOption)) return nullptr;
  try {
    // When the option is given more than once, the last code page counts.
    return OpenNameEncoding(args.Last(kNameEncodingOption));
  } catch (const Error& e) {
    // Turned into a UsageError so that a bad code page counts as a mistake in the command line,
    // with that class's exit status 2, rather than as a failure of the run.
    throw UsageError("option --name-encoding: " + std::string(e.what()));
  }
}

NameBase LoadNames(FileSystem& fs, const ParsedArguments& args, const NameEncoding* encoding) {
  const bool windows = fs.Style().windows;
  NameListPlaces places;
  places.given = args.All(kNamesOption);
  places.environment = EnvironmentValue("MVDAT_NAMES");
  // With ':' the value "a.list:b.list" names two lists. Windows needs another character, since ':'
  // already follows a drive letter in its paths.
  places.environment_separator = windows ? ';' : ':';
  places.program_folder = ProgramFolder();
  // The user's own place: on Windows the roaming application data, elsewhere XDG's data home.
  if (windows) {
    places.data_home = EnvironmentValue("APPDATA");
  } else {
    places.data_home = EnvironmentValue("XDG_DATA_HOME");
    places.home = EnvironmentValue("HOME");
  }
  // The two strings are joined with nothing between them, so a separator, where one is needed, has
  // to be part of one of them.
  places.installed_folder = ProgramFolder() + MV_INSTALLED_DATA_FROM_PROGRAM;
  LoadedNames loaded = LoadNameSources(fs, places);
  for (const std::string& hint : loaded.hints) ShowDiagnostic(hint);
  // args is const, but later_warnings is mutable, which is what lets the warning wait there until
  // the command has shown its own messages.
  if (!loaded.warning.empty()) args.later_warnings.push_back(loaded.warning);
  // The hint in the other branch is meant for commands that have --name-encoding in their table.
  // Takes asks just that, where Has would throw for a command such as guess, whose table lacks the
  // option.
  if (encoding) {
    ConvertNames(loaded.names, *encoding);
  } else if (args.Takes(kNameEncodingOption) && !windows) {
    if (const std::optional<std::string> hint = CodePageHint(loaded.names.names)) ShowDiagnostic(*hint);
  }
  // loaded.names is a member, not a local variable, so a plain return would copy the whole list;
  // the move avoids that.
  return std::move(loaded.names);
}

void ShowLaterWarnings(const ParsedArguments& args) {
  // stdout is buffered and stderr is not, so without this flush the warnings could appear ahead of
  // output written earlier.
  std::fflush(stdout);
  for (const std::string& warning : args.later_warnings) ShowDiagnostic(warning);
  args.later_warnings.clear();
}

void ShowFolderWarnings(const RepackPlan& plan) {
  for (const RepackPlan::NotRead& item : plan.not_read) ShowDiagnostic(RepackNotReadText(item.name, item.link));
  for (const std::string& name : plan.backslashed) ShowDiagnostic(BackslashedFileText(name));
  for (const std::string& name : plan.empty_folders) ShowDiagnostic(EmptyFolderText(name));
  for (const UnnamedFile& file : plan.unnamed)
    ShowDiagnostic(file.hash_taken ? RepackHashTakenText(file.name, file.hash) : RepackUnnamedText(file.name));
}

const Option kNamesOutOption = {'\0', "names-out", "LIST",
                                 "append the Names of the files stored (repack: those that --add adds) to the "
                                 "name list LIST, one CR LF line each, as names add appends them, so that list "
                                 "and unpack find the entries by them; a Name whose hash LIST has already is "
                                 "left out, as is __Unknown\\XXXXXXXX"};

void CheckNamesOut(FileSystem& fs, const ParsedArguments& args, const std::vector<std::string>& archives) {
  if (!args.Has(kNamesOutOption)) return;
  const std::string list = args.Last(kNamesOutOption);
  // The identity finds the same file under another spelling, such as "a.dat" and "./a.dat"; the
  // comparison of the strings still works where there is no identity. Testing that identity holds
  // a value keeps two empty results from counting as the same file.
  const std::optional<FileIdentity> identity = fs.Identity(list);
  for (const std::string& archive : archives)
    if (archive == list || (identity && fs.Identity(archive) == identity))
      throw UsageError("option --names-out: \"" + list + "\" is an archive of the run, not a name list");
  CheckAppendable(fs, list);
}

int AppendNamesOut(FileSystem& fs, const ParsedArguments& args, const std::vector<std::string>& names) {
  if (!args.Has(kNamesOutOption)) return kExitOk;
  const std::string list = args.Last(kNamesOutOption);
  // The archive is in place: Ctrl-C from here on ends the wait for the list, not the run.
  StopOnInterrupt();
  const std::optional<AppendOutcome> outcome = AppendNames(
      fs, list, names, [&] { ShowDiagnostic(WaitingForListText(list)); }, [] { return StopSignal() != 0; });
  // No outcome means that the stop test ended the wait. For SIGINT, signal 2, the status is 130.
  if (!outcome) return 128 + StopSignal();
  for (const auto& [name, listed] : outcome->refused)
    if (listed != name) ShowDiagnostic(NotAppendedText(name, listed));
  // Counts the names written, not the names handed in, so refused ones are not included.
  std::fprintf(stderr, "%s\n", AppendedText(outcome->written.size(), list).c_str());
  return kExitOk;
}

GlobSet OnlyPatterns(const ParsedArguments& args) {
  return GlobSet(args.All(kOnlyOption));
}

bool ReportUnmatched(const GlobSet& globs) {
  const std::vector<std::string> errors = globs.UnmatchedErrors();
  for (const std::string& error : errors) ShowDiagnostic(WithClosingPeriod(error));
  return !errors.empty();
}

namespace {

// errno of the first write to standard output that failed; 0 while none has.
int output_error = 0;

void NoteOutputError() {
  // The first failure is kept, so later ones cannot hide the cause. EIO stands in when errno was
  // left at 0, because 0 in output_error means that nothing has failed.
  if (output_error == 0) output_error = errno != 0 ? errno : EIO;
}

}  // namespace

bool OutputBuffer::Failed() { return output_error != 0; }

void OutputBuffer::Flush() {
  WriteStandardOutput(text_);
  // Emptied after a failed write too: the text could not be sent any more, and Add takes no
  // further text once Failed() is true.
  text_.clear();
}

bool WriteStandardOutput(std::string_view text) {
  // Empty text only asks for the state: true while no write has failed. After a failure stdout is
  // left alone and the answer stays false.
  if (text.empty() || output_error != 0) return output_error == 0;
  // Cleared so that NoteOutputError does not pick up a value that an earlier, unrelated call left
  // behind.
  errno = 0;
  // The flush brings a full disk or a closed pipe to light in this call, while the caller can
  // still stop, instead of at some later write.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) NoteOutputError();
  return output_error == 0;
}

int FinishOutput(int status) {
  errno = 0;
  // ferror also catches failures of output that went round WriteStandardOutput, such as the fputs
  // in Help and the printf in Version.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteOutputError();
  if (output_error == 0) return status;
  constexpr int kExitClosedPipe = 128 + 13;  // SIGPIPE
  if (output_error == EPIPE) return kExitClosedPipe;
  ShowDiagnostic(WithClosingPeriod(WriteErrorText(kStandardOutput, SystemReasonText({output_error, std::generic_category()}))));
  // Lost output overrides the command's own status, whether that was 0 or another error.
  return kExitError;
}

}  // namespace mv::cli
