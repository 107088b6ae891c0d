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
  UnpackSummary summary;
  int status = kExitOk;
  {
    TerminalView view(StandardErrorIsTerminal());
    try {
      for (const std::string& archive : args.operands) {
        UnpackRequest request{FullPath(archive), FullPath(args.Last("-o")), {}};
        if (!globs.empty()) {
          request.include = [&globs](std::string_view name) { return globs.Accepts(name); };
        }
        if (RunUnpack(request, names, fs, view, summary) == ArchiveStatus::kInvalid) {
          status = kExitError;
          break;
        }
      }
    } catch (const Error& e) {
      view.ShowMessage(e.what(), "", MessageIcon::kError);
      status = kExitError;
    }
  }
  if (ReportUnmatched(globs)) status = kExitError;
  std::fprintf(stderr, "%s\n",
               UnpackSummaryText(summary.listed, summary.written, summary.skipped, summary.bytes_written).c_str());
  return status;
}

}  // namespace

const Command kUnpackCommand = {
    "unpack", "ARCHIVE... [--names FILE] [-o DIR] [--only GLOB]...   write every entry as a file",
    "usage: mvdat unpack ARCHIVE... [--names FILE] [-o DIR] [--only GLOB]...\n"
    "Writes every entry under its Name into the folder named after the archive, beside it.\n"
    "Files that already exist are left as they are.\n" +
        std::string(kNamesOptionHelp) +
        "-o DIR        unpack into DIR instead\n"
        "--only GLOB   only entries whose Name matches; a GLOB that matches none is an error\n"
        "              (see mvdat list --help)\n",
    {"--names", "-o", "--only"}, Unpack};

}  // namespace mv::cli
