// list_command.cpp: "mvdat list", the window's three columns as text, a table for people, or JSON.
#include <charconv>

#include "cli/commands.h"
#include "core/error.h"
#include "core/glob.h"
#include "core/hash_text.h"
#include "core/list_archive.h"
#include "core/messages.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// A JSON string of bytes, one code point per byte: 0x80-0xFF become U+0080-U+00FF, so the
// bytes come back exactly as the code points of the text (Latin-1). Text that is UTF-8 (a Name
// converted by --name-encoding) stands as it is.
void AddJsonString(std::string& out, std::string_view bytes, bool utf8 = false) {
  out += '"';
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c < 0x80 || utf8) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
}

enum class Format { kPlain, kLong, kJson };

const Option kUnknownOption = {'\0', "unknown", nullptr, "only entries that no list names"};
const Option kLongOption = {'l', "long", nullptr, "a table with hashes, sizes for people and totals"};
const Option kJsonOption = {'\0', "json", nullptr, "one JSON object a line"};

struct Totals {
  std::uint64_t entries = 0;
  std::uint64_t unknown = 0;
  std::uint64_t bytes = 0;
};

int List(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.empty()) throw UsageError("list takes at least one ARCHIVE");
  if (args.Has(kLongOption) && args.Has(kJsonOption)) throw UsageError("options -l/--long and --json exclude each other");
  const Format format = args.Has(kJsonOption) ? Format::kJson : args.Has(kLongOption) ? Format::kLong : Format::kPlain;
  const bool several = args.operands.size() > 1;
  const bool only_unknown = args.Has(kUnknownOption);
  // A second look-up per entry, so only where the form shows or picks by it.
  const bool needs_known = only_unknown || format != Format::kPlain;
  const std::unique_ptr<NameEncoding> encoding = NameEncodingOf(args);
  NameBase names = LoadNames(fs, args, encoding.get());
  GlobSet globs = OnlyPatterns(args);
  OutputBuffer out;
  std::string line;
  int status = kExitOk;
  for (std::size_t a = 0; a < args.operands.size(); ++a) {
    const std::string& archive = args.operands[a];
    if (format == Format::kLong) {
      if (several) {
        if (a > 0) out.Add("\n");
        out.Add(ListArchiveHeadingText(archive) + "\n");
      }
      out.Add(std::string(kListTableHeading) + "\n");
    }
    Totals totals;
    std::uint32_t index = 0;
    auto each = [&](const ArchiveEntry& e, const std::string& name) {
      const std::uint32_t position = index++;
      const bool known = needs_known && names.Knows(e.name_hash);
      // A pattern that matches a Name has matched, whether --unknown then leaves the entry out.
      if (!globs.empty() && !globs.Accepts(name)) return;
      if (only_unknown && known) return;
      const std::string* not_converted = names.NotConverted(e.name_hash);
      if (not_converted)
        ShowDiagnostic(ArchivePrefixedText(archive, ListNotConvertedText(position + 1, name, *not_converted)));
      ++totals.entries;
      totals.unknown += known ? 0 : 1;
      totals.bytes += e.size;
      line.clear();
      switch (format) {
        case Format::kPlain: {
          if (several) (line += archive) += '\t';
          // "<TAB>OFFSET<TAB>SIZE\n" made in place and added in one piece, line after line.
          char tail[24] = "\t00000000\t";
          WriteHashText(e.offset, tail + 1);
          char* end = std::to_chars(tail + 10, tail + sizeof tail - 1, e.size).ptr;
          *end++ = '\n';
          (line += name).append(tail, end);
          break;
        }
        case Format::kLong:
          AppendListRowText(line, e.name_hash, e.offset, e.size, name);
          line += '\n';
          break;
        case Format::kJson:
          line += "{\"archive\":";
          AddJsonString(line, archive);
          line += ",\"index\":" + std::to_string(position) + ",\"hash\":\"" + HashText(e.name_hash) +
                  "\",\"offset\":" + std::to_string(e.offset) + ",\"size\":" + std::to_string(e.size) + ",\"name\":";
          AddJsonString(line, name, encoding && !not_converted);
          line += known ? ",\"known\":true}\n" : ",\"known\":false}\n";
          break;
      }
      out.Add(line);
    };
    // An archive that fails is named, and the next one is listed all the same.
    std::string error;
    try {
      if (ListArchive(FullPath(archive), names, fs, each) == ArchiveStatus::kInvalid) error = kInvalidArchive;
    } catch (const Error& e) {
      error = e.what();
    }
    if (!error.empty()) {
      out.Flush();
      std::fprintf(stderr, "%s\n", ArchiveErrorLine(archive, error).c_str());
      status = kExitError;
      continue;
    }
    if (format == Format::kLong) {
      out.Add(ListTotalsText(totals.entries, totals.unknown, totals.bytes) + "\n");
    }
  }
  out.Flush();
  if (ReportUnmatched(globs)) status = kExitError;
  return status;
}

}  // namespace

const Command kListCommand = {
    "list", "ARCHIVE...", "the entries: NAME, OFFSET, SIZE; a table; or JSON",
    "Prints NAME<TAB>OFFSET<TAB>SIZE for every entry in table order: the Name with \"\\\" between "
    "folders, the offset as eight hexadecimal digits, the size in decimal. With several "
    "archives each line starts with the archive and a tab.\n"
    "--long prints a table of HASH, OFFSET, SIZE (K, M, G: 1024) and NAME, and the totals of "
    "each archive. --json prints one object a line: archive, index (from 0), hash (eight "
    "hexadecimal digits), offset, size, name, known; each byte of a string is one code point, "
    "0x80-0xFF as U+0080-U+00FF, so a Name's bytes come back as its text encoded in Latin-1; with "
    "--name-encoding a name is the converted text itself.\n",
    {kNamesOption, kOnlyOption, kUnknownOption, kLongOption, kJsonOption, kNameEncodingOption},
    List};

}  // namespace mv::cli
