// list_command.cpp: "mvdat list", the window's three columns as text.
#include "commands.h"
#include "error.h"
#include "hash_text.h"
#include "messages.h"
#include "list_archive.h"
#include "system.h"

namespace mv::cli {
namespace {

int List(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() != 1) throw UsageError("list takes one ARCHIVE");
  NameBase names = LoadNames(fs, args);
  GlobSet globs = OnlyPatterns(args);
  OutputBuffer out;
  std::string line;
  auto print_row = [&](const ArchiveEntry& e, const std::string& name) {
    if (!globs.empty() && !globs.Accepts(name)) return;
    char offset[8];
    WriteHashText(e.offset, offset);
    line.assign(name);
    line += '\t';
    line.append(offset, 8);
    line += '\t';
    line += std::to_string(e.size);
    line += '\n';
    out.Add(line);
  };
  const std::string& archive = args.operands[0];
  std::string error;
  try {
    if (ListArchive(FullPath(archive), names, fs, print_row) == ArchiveStatus::kInvalid) error = kInvalidArchive;
  } catch (const Error& e) {
    error = e.what();
  }
  out.Flush();
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", ArchiveErrorLine(archive, error).c_str());
    return kExitError;
  }
  return ReportUnmatched(globs) ? kExitError : kExitOk;
}

}  // namespace

const Command kListCommand = {
    "list", "ARCHIVE", "one line per entry: NAME, OFFSET, SIZE",
    "Prints NAME<TAB>OFFSET<TAB>SIZE for every entry in table order: the Name with \"\\\" between\n"
    "folders, the offset as eight hexadecimal digits, the size in decimal.\n",
    {kNamesOption, kOnlyOption}, List};

}  // namespace mv::cli
