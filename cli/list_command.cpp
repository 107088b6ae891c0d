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
    "list", "ARCHIVE [--names FILE] [--only GLOB]...   one line per entry: NAME, OFFSET, SIZE",
    "usage: mvdat list ARCHIVE [--names FILE] [--only GLOB]...\n"
    "Prints NAME<TAB>OFFSET<TAB>SIZE for every entry in table order: the Name with \"\\\" between\n"
    "folders, the offset as eight hexadecimal digits, the size in decimal.\n" +
        std::string(kNamesOptionHelp) +
        "--only GLOB   only entries whose Name matches; a GLOB that matches none is an error.\n"
        "              Without \\ or /, GLOB is matched against the file part at any depth\n"
        "              (*.dds: every DDS file); with one, against the whole Name. * stays within\n"
        "              a folder, ** does not (**/ also matches no folder), ? is one character,\n"
        "              [abc] [a-z] [!x] one of a set, {de,fr} one of the alternatives; letters\n"
        "              match either case, \\ and / alike\n",
    {"--names", "--only"}, List};

}  // namespace mv::cli
