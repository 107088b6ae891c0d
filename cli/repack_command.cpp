// repack_command.cpp: "mvdat repack", an archive rebuilt with the changed files of its unpacked folder.
#include <cstdio>

#include "cli/commands.h"
#include "core/messages.h"
#include "cli/progress_line.h"
#include "core/repack.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// Checks the options, loads the names and has mv::Repack build the new archive while a progress
// line is drawn. What is reported afterwards comes from the plan that it returns: names not
// converted, folder warnings and the summary. The Names of added files go to AppendNamesOut last,
// and its result is the exit status.
const Option kOutputOption = {'o', "output", "NEW", "the archive to write"};
const Option kAddOption = {'\0', "add", nullptr,
                           "add the files of DIR that no entry names, under the hash of their path in "
                           "DIR with \\ between folders (__Unknown\\XXXXXXXX gets the hash XXXXXXXX)"};

int Repack(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() != 2) throw UsageError("repack takes ORIGINAL and DIR");
  if (!args.Has(kOutputOption)) throw UsageError("repack needs -o/--output NEW");
  if (args.Has(kNamesOutOption) && !args.Has(kAddOption))
    throw UsageError("option --names-out needs --add: it appends the Names of the files that --add adds");
  const std::unique_ptr<NameEncoding> encoding = NameEncodingOf(args);
  CheckNamesOut(fs, args, {args.operands[0], args.Last(kOutputOption)});
  RemoveTemporariesOnInterrupt();
  NameBase names = LoadNames(fs, args, encoding.get());
  RepackRequest request{args.operands[0], args.operands[1], args.Last(kOutputOption), args.Has(kAddOption)};
  // The request gets a plain pointer; encoding keeps ownership and lives until this function
  // returns, so past the mv::Repack call.
  request.encoding = encoding.get();
  RepackPlan plan;
  {
    // The callbacks hold a pointer to progress, so it must outlive the mv::Repack call. The block
    // then destroys it, which ends the drawn line before any diagnostics, also when an exception
    // leaves the block. After the block request.progress must not be called.
    RepackProgressLine progress;
    request.progress = progress.Callbacks();
    // The mv:: is needed: a plain Repack would find the function of this name in the unnamed
    // namespace.
    plan = mv::Repack(request, names, fs);
  }
  for (const RepackPlan::NotConverted& entry : plan.not_converted)
    ShowDiagnostic(RepackNotConvertedText(entry.index, entry.name, entry.why));
  ShowFolderWarnings(plan);
  const RepackSummary& s = plan.summary;
  std::fprintf(stderr, "%s\n", RepackSummaryText(s.kept, s.replaced, s.added, s.bytes_written).c_str());
  return AppendNamesOut(fs, args, plan.added_names);
}

}  // namespace

const Command kRepackCommand = {
    "repack", "ORIGINAL DIR -o NEW", "rebuild an archive with the changed files of DIR",
    "Writes NEW: the entries of ORIGINAL in their order, with their hashes, each with the bytes "
    "of the file at its place in DIR (where \"mvdat unpack ORIGINAL -o DIR\" puts it) or, when "
    "there is none, its original bytes. The data follows in table order at the alignment that "
    "ORIGINAL uses; entries that shared their bytes and keep them still share them. NEW may be "
    "ORIGINAL: it is replaced only once the new archive is complete.\n",
    {kNamesOption, kOutputOption, kAddOption, kNamesOutOption, kNameEncodingOption},
    Repack};

}  // namespace mv::cli
