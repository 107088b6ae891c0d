// cat_command.cpp: "mvdat cat", the bytes of entries named by their Name or hash on standard output.
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/named_entries.h"
#include "platform/system.h"

namespace mv::cli {
namespace {

// Writes the bytes of the named entries of one archive to standard output. Cat opens the archive,
// reads its entries, then takes the remaining operands in the order given: each is converted if a
// code page was chosen, looked up, and copied through WriteStandardOutput. A name that is not
// found costs a diagnostic and the final status 1, while an Error from opening, reading or copying
// ends the run as an ArchiveError.
int Cat(FileSystem& fs, const ParsedArguments& args) {
  if (args.operands.size() < 2) throw UsageError("cat takes an ARCHIVE and at least one NAME or HASH");
  const std::string& archive_name = args.operands[0];
  const std::unique_ptr<NameEncoding> encoding = NameEncodingOf(args);
  StandardOutputTakesBytes();
  int status = kExitOk;
  try {
    std::unique_ptr<ReadableFile> archive = fs.OpenArchive(FullPath(archive_name));
    const std::optional<NamedEntries> named = NamedEntries::Read(*archive);
    if (!named) throw Error(kInvalidArchive);
    for (std::size_t k = 1; k < args.operands.size(); ++k) {
      // The entries named after one that is not there are written all the same, as cat(1)
      // writes the files after one that it cannot open.
      const std::string& operand = args.operands[k];
      // Without a code page the operand's own bytes are looked up, and the empty failure lets the
      // lookup go ahead.
      const ConvertedName name = encoding ? NameFromUser(operand, *encoding) : ConvertedName{operand, {}};
      const std::optional<ArchiveEntry> entry =
          name.failure.empty() ? named->Find(name.name) : std::optional<ArchiveEntry>();
      if (!entry) {
        const std::string text = name.failure.empty() ? NoEntryNamedText(operand) : NoNameForText(operand, name.failure);
        ShowDiagnostic(ArchivePrefixedText(archive_name, WithClosingPeriod(text)));
        // Later entries that are found do not reset this, so one missing name among several still
        // gives 1.
        status = kExitError;
        continue;
      }
      CopyEntryBytes(*archive, *entry, [](std::span<const std::byte> bytes) {
        // The result tells CopyEntryBytes whether output still works. A failed write does not
        // change status here; it is remembered for FinishOutput.
        return WriteStandardOutput({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
      });
    }
  } catch (const Error& e) {
    throw ArchiveError(archive_name, e);
  }
  return status;
}

}  // namespace

const Command kCatCommand = {
    "cat", "ARCHIVE NAME|HASH...", "write entries' bytes to standard output",
    "Writes the bytes of each entry named, one after another, to standard output: the first entry "
    "in table order whose hash is that of NAME (with \"\\\" or \"/\" between folders), of the "
    "unknown-name form __Unknown\\XXXXXXXX, or HASH itself in hexadecimal. A NAME that no entry has "
    "is named on stderr, the others are written all the same, and the status is 1.\n",
    {kNameEncodingOption},
    Cat};

}  // namespace mv::cli
