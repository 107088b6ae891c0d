// create_command.cpp: "mvdat create", an archive made from a folder, as a packer makes one.
#include <cstdio>

#include "cli/commands.h"
#include "cli/progress_line.h"
#include "core/messages.h"
#include "core/repack.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// Makes a new archive from a folder. Create checks the operand, the output name, the code page and
// the --names-out list before mv::Create does the work, so mistakes in these show up before
// anything is stored. The plan that comes back supplies the warnings, the summary and the Names to
// append.
const Option kOutputOption = {'o', "output", "NEW", "the archive to write"};

int Create(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() != 1) throw UsageError("create takes one DIR");
  if (!args.Has(kOutputOption)) throw UsageError("create needs -o/--output NEW");
  // ParseArguments lets "-" through as an option's value, so it has to be refused here.
  if (args.Last(kOutputOption) == "-") throw UsageError("create writes NEW as a file, and -o - names none");
  const std::unique_ptr<NameEncoding> encoding = NameEncodingOf(args);
  // The archive about to be made is passed along, so that --names-out cannot name the same file as
  // -o.
  CheckNamesOut(fs, args, {args.Last(kOutputOption)});
  RemoveTemporariesOnInterrupt();
  // The request gets a bare pointer, null without --name-encoding; encoding keeps the ownership
  // and has to outlive the call to mv::Create.
  CreateRequest request{args.operands[0], args.Last(kOutputOption), encoding.get()};
  RepackPlan plan;
  {
    // The block ends the progress line's life before the warnings and the summary are written to
    // stderr.
    RepackProgressLine progress;
    request.progress = progress.Callbacks();
    plan = mv::Create(request, fs);
  }
  ShowFolderWarnings(plan);
  std::fprintf(stderr, "%s\n", CreateSummaryText(plan.summary.added, plan.summary.bytes_written).c_str());
  return AppendNamesOut(fs, args, plan.added_names);
}

}  // namespace

const Command kCreateCommand = {
    "create", "DIR -o NEW", "make an archive from the files of DIR",
    "Writes NEW: an entry for every plain file below DIR under its path in DIR with \\ between "
    "folders (a file __Unknown\\XXXXXXXX under the hash XXXXXXXX), the table in hash order and the "
    "data in the order of the paths, as a packer writes them; \"mvdat unpack NEW\" with those Names "
    "gives the files back (--names-out LIST appends those Names to LIST). Links, special files, empty folders and files whose own name holds \\ "
    "are not stored, each with a warning, and of files whose Names hash alike the first is. NEW is "
    "replaced only once it is complete.\n",
    {kOutputOption, kNamesOutOption, kNameEncodingOption},
    Create};

}  // namespace mv::cli
