// unpack_command.cpp: "mvdat unpack", the window's unpack with a progress line and a summary.
#include "commands.h"
#include "error.h"
#include "messages.h"
#include "system.h"
#include "terminal_view.h"
#include "unpack.h"

namespace mv::cli {
namespace {

int Unpack(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("unpack takes at least one ARCHIVE");
  RemoveTemporariesOnInterrupt();
  NameBase names = LoadNames(fs, args);
  GlobSet globs = OnlyPatterns(args);
  // Each archive is unpacked, and gets its summary, whatever became of the ones before it.
  // Ctrl-C or SIGTERM stops the run between entries: what was written is complete, and the
  // summary says how far it came.
  StopOnInterrupt();
  int status = kExitOk;
  TerminalView view(StandardErrorIsTerminal());
  for (const std::string& archive : args.operands) {
    if (StopSignal() != 0) break;
    view.SetArchive(archive);
    UnpackRequest request{FullPath(archive), FullPath(args.Last("--output")), {}};
    if (!globs.empty()) request.include = [&globs](std::string_view name) { return globs.Accepts(name); };
    UnpackSummary summary;
    ArchiveStatus result = ArchiveStatus::kValid;
    try {
      result = RunUnpack(request, names, fs, view, summary);
      if (result == ArchiveStatus::kInvalid) status = kExitError;
    } catch (const Error& e) {
      view.ShowMessage(e.what(), "", MessageIcon::kError);
      status = kExitError;
    }
    view.EndLine();
    if (result == ArchiveStatus::kStopped) std::fprintf(stderr, "%s\n", ArchiveErrorLine(archive, kInterrupted).c_str());
    const std::string text = UnpackSummaryText(summary.listed, summary.written, summary.skipped,
                                               summary.shared_name, summary.bytes_written);
    if (args.operands.size() > 1) {
      std::fprintf(stderr, "%s: %s\n", archive.c_str(), text.c_str());
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
  if (StopSignal() != 0) return 128 + StopSignal();
  if (ReportUnmatched(globs)) status = kExitError;
  return status;
}

}  // namespace

const Command kUnpackCommand = {
    "unpack", "ARCHIVE...", "write every entry as a file",
    "Writes every entry under its Name into the folder named after the archive, beside it.\n"
    "Files that already exist are left as they are. An archive that fails is named in its\n"
    "error line (mvdat: ARCHIVE: MESSAGE) and the next one is unpacked all the same; each gets\n"
    "its summary, and the status is 1 when any failed.\n",
    {kNamesOption, {'o', "output", "DIR", "unpack into DIR instead"}, kOnlyOption}, Unpack};

}  // namespace mv::cli
