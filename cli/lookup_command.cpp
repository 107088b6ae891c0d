// lookup_command.cpp: "mvdat lookup", the Name of each hash through the name list's index.
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "core/hash_text.h"

namespace mv::cli {
namespace {

// Turns every operand into a number first, then loads the names and prints one line for each hash,
// in operand order and with repeats kept, so that line n answers operand n.
int Lookup(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("lookup takes at least one HASH");
  std::vector<std::uint32_t> hashes;
  for (const std::string& text : args.operands) {
    std::optional<std::uint32_t> hash = ParseHashText(text);
    if (!hash) throw UsageError("not a hash: \"" + text + "\"");
    // One malformed operand ends the run here, before the names are loaded or a line is printed.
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

}  // namespace

const Command kLookupCommand = {
    "lookup", "HASH...", "the Name of each hash",
    "Prints the Name of each hash (hexadecimal, with or without 0x), or __Unknown\\HASH.\n",
    {kNamesOption}, Lookup};

}  // namespace mv::cli
