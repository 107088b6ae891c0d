// unpack_command.cpp: "mvdat unpack", the window's unpack with a progress line and a summary.
#include "cli/commands.h"
#include "core/error.h"
#include "core/messages.h"
#include "platform/system.h"
#include "cli/terminal_view.h"
#include "core/unpack.h"

namespace mv::cli {
namespace {

const Option kOutputOption = {'o', "output", "DIR", "unpack into DIR instead"};
const Option kOverwriteOption = {
    '\0', "overwrite", nullptr,
    "replace files (and symbolic links, never followed) that stand at targets, each in "
    "one step: the old file stays whole until the new one is complete; entries go one "
    "at a time in table order, and an entry whose Name an earlier one took is not written"};
const Option kDryRunOption = {'\0', "dry-run", nullptr,
                              "say what would be written, replaced and skipped, by what stands there now; "
                              "nothing is made"};
const Option kVerboseOption = {'v', "verbose", nullptr, "a line on stdout for each file written, replaced or skipped"};
const Option kQuietOption = {'q', "quiet", nullptr, "no progress line and no summary; errors only"};

constexpr const char* kOutputDashText =
    "unpack writes files into a folder, and -o - names none; mvdat cat ARCHIVE NAME writes an entry to standard "
    "output";

int Unpack(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("unpack takes at least one ARCHIVE");
  // "-" is standard output to many tools; here it would be a folder named "-".
  if (args.Last(kOutputOption) == "-") throw UsageError(kOutputDashText);
  if (args.Has(kQuietOption) && args.Has(kVerboseOption))
    throw UsageError("options -q/--quiet and -v/--verbose exclude each other");
  const std::unique_ptr<NameEncoding> encoding = NameEncodingOf(args);
  RemoveTemporariesOnInterrupt();
  NameBase names = LoadNames(fs, args, encoding.get());
  GlobSet globs = OnlyPatterns(args);
  const WritePolicy policy{args.Has(kOverwriteOption), args.Has(kDryRunOption)};
  const bool quiet = args.Has(kQuietOption);
  const bool verbose = args.Has(kVerboseOption);
  // Each archive is unpacked, and gets its summary, whatever became of the ones before it.
  // Ctrl-C or SIGTERM stops the run between entries: what was written is complete, and the
  // summary says how far it came.
  StopOnInterrupt();
  int status = kExitOk;
  TerminalView view(!quiet && !verbose && ProgressLineWanted(), verbose, policy.dry_run);
  for (const std::string& archive : args.operands) {
    if (StopSignal() != 0) break;
    view.SetArchive(archive);
    UnpackRequest request{FullPath(archive), FullPath(args.Last(kOutputOption)), globs.Filter()};
    request.policy = policy;
    UnpackSummary summary;
    ArchiveStatus result = ArchiveStatus::kValid;
    try {
      result = RunUnpack(request, names, fs, view, summary);
      if (result == ArchiveStatus::kInvalid) status = kExitError;
    } catch (const Error& e) {
      view.ShowMessage(e.what(), "", MessageIcon::kError);
      if (const std::optional<std::string> hint = OutputFolderHint(e, request, summary, fs.Style())) ShowDiagnostic(*hint);
      status = kExitError;
    }
    view.EndLine();
    // The lines of -v on stdout come before what stderr says of the archive.
    std::fflush(stdout);
    if (result == ArchiveStatus::kStopped) std::fprintf(stderr, "%s\n", ArchiveErrorLine(archive, kInterrupted).c_str());
    if (quiet) continue;
    const bool several = args.operands.size() > 1;
    // The summary stays the archive's last line, where scripts read it.
    if (const std::optional<std::string> hint = SharedNameHint(summary, archive))
      ShowDiagnostic(several ? ArchivePrefixedText(archive, *hint) : *hint);
    const std::string text = UnpackSummaryLine(summary, policy);
    std::fprintf(stderr, "%s\n", (several ? ArchivePrefixedText(archive, text) : text).c_str());
  }
  if (StopSignal() != 0) return 128 + StopSignal();
  if (ReportUnmatched(globs)) status = kExitError;
  return status;
}

}  // namespace

const Command kUnpackCommand = {
    "unpack", "ARCHIVE...", "write every entry as a file",
    "Writes every entry under its Name into the folder named after the archive, beside it. "
    "Files that already exist are left as they are, unless --overwrite. A file appears under "
    "its name only once it is complete. An archive that fails is named in its error line "
    "(mvdat: ARCHIVE: MESSAGE) and the next one is unpacked all the same; each gets its "
    "summary on stderr, and the status is 1 when any failed.\n",
    {kNamesOption, kOutputOption, kOnlyOption, kOverwriteOption, kDryRunOption, kVerboseOption, kQuietOption,
     kNameEncodingOption},
    Unpack};

}  // namespace mv::cli
