// main.cpp: mvdat, the command-line unpacker: list, unpack, hash and lookup.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "error.h"
#include "glob.h"
#include "hash_text.h"
#include "messages.h"
#include "mvlib.h"
#include "name_base.h"
#include "system.h"
#include "terminal_view.h"
#include "unpack.h"

namespace mv::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: mvdat <command> [options]\n"
    "\n"
    "commands:\n"
    "  list ARCHIVE [--names FILE]             one line per entry: NAME, OFFSET, SIZE\n"
    "  unpack ARCHIVE... [--names FILE] [-o DIR] [--only GLOB]...\n"
    "                                          write every entry as a file\n"
    "  hash [-m MODE] [NAME...]                the hash of each name (names from stdin if none)\n"
    "  lookup [--names FILE] HASH...           the Name of each hash\n"
    "\n"
    "  mvdat <command> --help    help on one command\n"
    "  mvdat --version           the version\n";

constexpr const char* kListHelp =
    "usage: mvdat list ARCHIVE [--names FILE]\n"
    "Prints NAME<TAB>OFFSET<TAB>SIZE for every entry in table order: the Name with \"\\\" between\n"
    "folders, the offset as eight hexadecimal digits, the size in decimal.\n"
    "--names FILE  the name list (default: Projects/FileNames.list beside mvdat)\n";

constexpr const char* kUnpackHelp =
    "usage: mvdat unpack ARCHIVE... [--names FILE] [-o DIR] [--only GLOB]...\n"
    "Writes every entry under its Name into the folder named after the archive, beside it.\n"
    "Files that already exist are left as they are.\n"
    "--names FILE  the name list (default: Projects/FileNames.list beside mvdat)\n"
    "-o DIR        unpack into DIR instead\n"
    "--only GLOB   only entries whose Name matches (case-insensitive; *, ?, **; \\ and / alike)\n";

constexpr const char* kHashHelp =
    "usage: mvdat hash [-m MODE] [NAME...]\n"
    "Prints HASH  NAME for each name (mode 6 unless -m); with no NAME, reads names from\n"
    "standard input, one a line.\n";

constexpr const char* kLookupHelp =
    "usage: mvdat lookup [--names FILE] HASH...\n"
    "Prints the Name of each hash (hexadecimal, with or without 0x), or __Unknown\\HASH.\n"
    "--names FILE  the name list (default: Projects/FileNames.list beside mvdat)\n";

// Output gathered in large blocks: a million-line listing is a few system calls.
class OutputBuffer {
 public:
  ~OutputBuffer() { Flush(); }
  void Add(std::string_view text) {
    text_.append(text);
    if (text_.size() >= (1u << 20)) Flush();
  }
  void Flush() {
    std::fwrite(text_.data(), 1, text_.size(), stdout);
    text_.clear();
  }

 private:
  std::string text_;
};

std::string DefaultNameListPath(const FileSystem& fs) {
  const char sep = fs.Style().separator;
  return ProgramFolder() + "Projects" + sep + "FileNames.list";
}

// The name list named by --names (which must open), else the default one (which may be missing).
NameBase LoadNames(FileSystem& fs, const ParsedArguments& args) {
  if (args.Has("--names")) return LoadNameList(fs, args.Last("--names"));
  try {
    return LoadNameList(fs, DefaultNameListPath(fs));
  } catch (const Error& e) {
    std::fprintf(stderr, "warning: %s; every entry gets the unknown-name form\n", e.what());
    return NameBase{};
  }
}

int List(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() != 1) throw UsageError("list takes one ARCHIVE");
  NameBase names = LoadNames(fs, args);
  OutputBuffer out;
  std::string line;
  UnpackResult result = ListArchive(args.operands[0], names, fs, [&](const ArchiveEntry& e, const std::string& name) {
    char offset[9] = {};
    WriteHashText(e.offset, offset);
    line.assign(name);
    line += '\t';
    line.append(offset, 8);
    line += '\t';
    line += std::to_string(e.size);
    line += '\n';
    out.Add(line);
  });
  if (result == UnpackResult::kInvalidArchive) {
    out.Flush();
    std::fprintf(stderr, "%s\n", std::string(kInvalidArchive).c_str());
    return kExitError;
  }
  return kExitOk;
}

int Unpack(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("unpack takes at least one ARCHIVE");
  NameBase names = LoadNames(fs, args);
  std::vector<std::string> globs;
  if (args.Has("--only")) globs = args.values.at("--only");
  UnpackSummary summary;
  int status = kExitOk;
  {
    TerminalView view(::isatty(STDERR_FILENO) != 0);
    for (const std::string& archive : args.operands) {
      UnpackRequest request{archive, args.Last("-o"), {}};
      if (!globs.empty()) {
        request.include = [&globs](std::string_view name) {
          for (const std::string& g : globs)
            if (MatchGlob(g, name)) return true;
          return false;
        };
      }
      if (RunUnpack(request, names, fs, view, summary) == UnpackResult::kInvalidArchive) {
        status = kExitError;
        break;
      }
    }
  }
  std::fprintf(stderr, "%llu entries listed, %llu written, %llu skipped as existing, %llu bytes written\n",
               static_cast<unsigned long long>(summary.listed), static_cast<unsigned long long>(summary.written),
               static_cast<unsigned long long>(summary.skipped),
               static_cast<unsigned long long>(summary.bytes_written));
  return status;
}

std::uint32_t ParseMode(const std::string& text) {
  try {
    std::size_t used = 0;
    unsigned long long mode = std::stoull(text, &used, 0);
    if (used == text.size() && mode <= 0xFFFFFFFFull && text[0] != '-') return static_cast<std::uint32_t>(mode);
  } catch (const std::exception&) {
  }
  throw UsageError("MODE must be a number from 0 to 4294967295, not \"" + text + "\"");
}

int Hash(const ParsedArguments& args) {
  const std::uint32_t mode = args.Has("-m") ? ParseMode(args.Last("-m")) : 6;
  OutputBuffer out;
  auto print = [&](const char* name) {
    out.Add(HashText(mv_gethash(mode, name)));
    out.Add("  ");
    out.Add(name);
    out.Add("\n");
  };
  if (!args.operands.empty()) {
    for (const std::string& name : args.operands) print(name.c_str());
    return kExitOk;
  }
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  NameList lines = NameList::FromBytes(std::move(input));
  for (std::size_t k = 0; k < lines.size(); ++k) print(lines.c_str(k));
  return kExitOk;
}

int Lookup(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("lookup takes at least one HASH");
  std::vector<std::uint32_t> hashes;
  for (const std::string& text : args.operands) {
    std::optional<std::uint32_t> hash = ParseHashText(text);
    if (!hash) throw UsageError("not a hash: \"" + text + "\"");
    hashes.push_back(*hash);
  }
  NameBase names = LoadNames(fs, args);
  OutputBuffer out;
  for (std::uint32_t hash : hashes) {
    out.Add(names.Lookup(hash));
    out.Add("\n");
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string& command = words[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("mvdat %s\n", std::string(kVersionText).c_str());
    return kExitOk;
  }
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  std::unique_ptr<FileSystem> fs = NewSystemFileSystem();
  struct Command {
    const char* name;
    const char* help;
    std::vector<std::string> options;
  };
  const Command commands[] = {
      {"list", kListHelp, {"--names"}},
      {"unpack", kUnpackHelp, {"--names", "-o", "--only"}},
      {"hash", kHashHelp, {"-m"}},
      {"lookup", kLookupHelp, {"--names"}},
  };
  for (const Command& c : commands) {
    if (command != c.name) continue;
    ParsedArguments args;
    try {
      args = ParseArguments(rest, c.options);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "mvdat %s: %s\n%s", c.name, e.what(), c.help);
      return kExitUsage;
    }
    if (args.help) {
      std::fputs(c.help, stdout);
      return kExitOk;
    }
    try {
      if (command == "list") return List(*fs, args);
      if (command == "unpack") return Unpack(*fs, args);
      if (command == "hash") return Hash(args);
      return Lookup(*fs, args);
    } catch (const UsageError& e) {
      std::fprintf(stderr, "mvdat %s: %s\n%s", c.name, e.what(), c.help);
      return kExitUsage;
    } catch (const Error& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", WithClosingPeriod(e.what()).c_str());
      return kExitError;
    }
  }
  std::fprintf(stderr, "mvdat: unknown command \"%s\"\n%s", command.c_str(), kUsage);
  return kExitUsage;
}

}  // namespace
}  // namespace mv::cli

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return mv::cli::Run(words);
}
