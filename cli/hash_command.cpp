// hash_command.cpp: "mvdat hash", the window's hash calculator on the command line.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/commands.h"
#include "core/error.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/name_list.h"
#include "core/paths.h"

namespace mv::cli {
namespace {

const Option kModeOption = {'m', "mode", "MODE", "the hash variant, 0 to 4294967295 (default 6, the archives' mode)"};

std::uint32_t ParseMode(const std::string& text) {
  if (const std::optional<std::uint32_t> mode = ParseNumber(text)) return *mode;
  throw UsageError("option -m/--mode takes a number from 0 to 4294967295 (decimal, or hexadecimal after 0x), not \"" +
                   text + "\"");
}

// Names have "\" between folders, which the hash skips; a name typed with "/" gets another hash,
// which is printed all the same, after a hint with the hash of the Name meant.
void HintAtSlashes(const std::vector<const char*>& names, std::uint32_t mode) {
  const char* first = nullptr;
  std::uint64_t more = 0;
  for (const char* name : names) {
    if (std::strchr(name, '/') == nullptr) continue;
    if (first) {
      ++more;
    } else {
      first = name;
    }
  }
  if (!first) return;
  const std::string backslashed = WithBackslashes(first);
  ShowDiagnostic(SlashNameHintText(first, backslashed, mv_gethash(mode, backslashed.c_str()), more));
}

int Hash(FileSystem&, const ParsedArguments& args) {
  const std::uint32_t mode = args.Has(kModeOption) ? ParseMode(args.Last(kModeOption)) : kNameHashMode;
  NameList lines;
  std::vector<const char*> names;
  if (!args.operands.empty()) {
    for (const std::string& name : args.operands) names.push_back(name.c_str());
  } else {
    // Names from standard input follow the name list's line rules, up to its first zero byte.
    std::string input;
    char chunk[65536];
    for (;;) {
      const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
      if (got == 0 || !AppendTextChunk(input, std::string_view(chunk, got))) break;
    }
    if (std::ferror(stdin)) throw StreamReadError();
    lines = NameList::FromBytes(std::move(input));
    for (std::size_t k = 0; k < lines.size(); ++k) names.push_back(lines.c_str(k));
  }
  HintAtSlashes(names, mode);
  OutputBuffer out;
  for (const char* name : names) {
    out.Add(HashText(mv_gethash(mode, name)));
    out.Add("  ");
    out.Add(name);
    out.Add("\n");
  }
  return kExitOk;
}

}  // namespace

const Command kHashCommand = {
    "hash", "[NAME...]", "the hash of each name (names from stdin if none)",
    "Prints HASH  NAME for each name; with no NAME, reads names from standard input, one a line.\n",
    {kModeOption}, Hash};

}  // namespace mv::cli
