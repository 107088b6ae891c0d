// hash_command.cpp: "mvdat hash" and "mvdat lookup", the calculator and the index on the command line.
#include <iostream>
#include <iterator>

#include "commands.h"
#include "hash_index.h"
#include "hash_text.h"
#include "mvlib.h"

namespace mv::cli {
namespace {

std::uint32_t ParseMode(const std::string& text) {
  try {
    std::size_t used = 0;
    unsigned long long mode = std::stoull(text, &used, 0);
    if (used == text.size() && mode <= 0xFFFFFFFFull && text[0] != '-') return static_cast<std::uint32_t>(mode);
  } catch (const std::exception&) {
  }
  throw UsageError("MODE must be a number from 0 to 4294967295, not \"" + text + "\"");
}

int Hash(FileSystem&, const ParsedArguments& args) {
  const std::uint32_t mode = args.Has("-m") ? ParseMode(args.Last("-m")) : kNameHashMode;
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
  // Names from standard input follow the name list's line rules.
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

}  // namespace

const Command kHashCommand = {
    "hash", "[-m MODE] [NAME...]         the hash of each name (names from stdin if none)",
    "usage: mvdat hash [-m MODE] [NAME...]\n"
    "Prints HASH  NAME for each name (mode 6 unless -m); with no NAME, reads names from\n"
    "standard input, one a line.\n",
    {"-m"}, Hash};

const Command kLookupCommand = {
    "lookup", "[--names FILE] HASH...    the Name of each hash",
    "usage: mvdat lookup [--names FILE] HASH...\n"
    "Prints the Name of each hash (hexadecimal, with or without 0x), or __Unknown\\HASH.\n"
    "--names FILE  the name list (default: Projects/FileNames.list beside mvdat)\n",
    {"--names"}, Lookup};

}  // namespace mv::cli
