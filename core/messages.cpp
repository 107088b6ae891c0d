// messages.cpp: formatting of the unpacker's user-visible texts.
#include "core/messages.h"

#include <cinttypes>
#include <cstdio>

#include "core/hash_text.h"

namespace mv {

namespace {

// Builds the lines, reasons, hints and summaries a user reads, and the Error objects that carry
// some of them. The functions stack: a reason, mostly in lower case and without a closing period,
// is set into a longer text, an Error factory adds the kind and sometimes a system code, and
// ArchiveErrorLine or ArchiveError closes the message and puts the archive in front. Nothing is
// printed here and no state is kept between calls. Whether a text applies, and the figures in it,
// are up to the caller.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string MountPointErrorText(std::string_view mountpoint, std::string_view reason) {
  return "Cannot mount on " + Quoted(mountpoint) + ". " + std::string(reason);
}

// The system's reason goes into the text and the code itself into the Error, so the code can still
// be tested once the text is made.
Error MountPointError(std::string_view mountpoint, const std::error_code& code) {
  return Error(MountPointErrorText(mountpoint, SystemReasonText(code)), ErrorKind::kOpen, code);
}

std::string MountFailedText(std::string_view archive, std::string_view mountpoint) {
  return "Cannot mount " + Quoted(archive) + " on " + Quoted(mountpoint);
}

// In the foreground "a.dat" and "/mnt" give "a.dat mounted on /mnt; fusermount3 -u /mnt or Ctrl-C
// unmounts"; otherwise " or Ctrl-C" is absent.
std::string MountedText(std::string_view archive, std::string_view mountpoint, bool foreground) {
  return std::string(archive) + " mounted on " + std::string(mountpoint) + "; fusermount3 -u " +
         std::string(mountpoint) + (foreground ? " or Ctrl-C" : "") + " unmounts";
}

// The reason comes last and must read on after the colon, as the texts of the Reason functions
// below do: entry 7 "a" is left out: it names the folder "a", not a file. The index is printed as
// given, with nothing added to it.
std::string LeftOutText(std::uint64_t index, std::string_view name, std::string_view reason) {
  return "warning: entry " + std::to_string(index) + " " + Quoted(name) + " left out: " + std::string(reason);
}

// An empty folder stands for the top one, which has no name to quote.
std::string NamesFolderReason(std::string_view folder) {
  return folder.empty() ? "it names the folder itself" : "it names the folder " + Quoted(folder) + ", not a file";
}

std::string FileInTheWayReason(std::string_view file) {
  return "the file " + Quoted(file) + " stands where its folder goes";
}

std::string FolderInTheWayReason(std::string_view folder) {
  return "the folder " + Quoted(folder) + " stands where it goes";
}

// Both limits are printed whichever of them the path breaks, so the caller need not say which it
// was.
std::string TooLongReason(std::string_view path, std::uint64_t longest_path, std::uint64_t longest_component) {
  return Quoted(path) + " is longer than the file system takes (" + std::to_string(longest_path) + " bytes a path, " +
         std::to_string(longest_component) + " a name)";
}

std::string MoreLeftOutText(std::uint64_t count) {
  return "warning: " + std::to_string(count) + " more entries left out";
}

std::string OpenErrorText(std::string_view path, std::string_view reason) {
  return "Cannot open file \"" + std::string(path) + "\". " + std::string(reason);
}

std::string CreateErrorText(std::string_view path, std::string_view reason) {
  return "Cannot create file \"" + std::string(path) + "\". " + std::string(reason);
}

// Trimming takes off the period and line end that some systems put after their messages. The texts
// here then end alike, and WithClosingPeriod can add one period where a full sentence is wanted.
std::string SystemReasonText(const std::error_code& code) { return TrimSystemText(code.message()); }

std::string UnknownSystemErrorText(unsigned long code) { return "System error " + std::to_string(code); }

Error StreamReadError(std::error_code code) { return Error(kStreamReadError, ErrorKind::kRead, code); }

// The code kept here is what lets NamedWriteError make a text with the file's path later; without
// a code the fixed text stays.
Error StreamWriteError(std::error_code code) { return Error(kStreamWriteError, ErrorKind::kWrite, code); }

// For a failure the system reported: the Error carries the code as well as its text. The overload
// below is for a reason in the caller's own words and passes no code on.
Error OpenError(std::string_view path, const std::error_code& code) {
  return Error(OpenErrorText(path, SystemReasonText(code)), ErrorKind::kOpen, code);
}

Error OpenError(std::string_view path, std::string_view reason) {
  return Error(OpenErrorText(path, reason), ErrorKind::kOpen);
}

Error CreateError(std::string_view path, const std::error_code& code) {
  return Error(CreateErrorText(path, SystemReasonText(code)), ErrorKind::kCreate, code);
}

std::string WaitingForFolderText(std::string_view folder) {
  return "Waiting for another run that writes into \"" + std::string(folder) + "\"...";
}

std::string NameListTooLargeText(std::string_view path) {
  return "Name list \"" + std::string(path) + "\" does not fit in memory";
}

std::string WriteErrorText(std::string_view output, std::string_view reason) {
  return "Cannot write to " + std::string(output) + ". " + std::string(reason);
}

std::string WriteFileErrorText(std::string_view path, std::string_view reason) {
  return "Cannot write file \"" + std::string(path) + "\". " + std::string(reason);
}

Error WriteFileError(std::string_view path, const std::error_code& code) {
  return Error(WriteFileErrorText(path, SystemReasonText(code)), ErrorKind::kWrite, code);
}

// Gives a write error the path that the code writing to the stream did not have. The text is made
// anew from the code, so the old message is dropped, not extended.
Error NamedWriteError(const Error& error, std::string_view path) {
  // An error of another kind, or one whose code is zero, has no system reason to rebuild from and
  // is returned as it came.
  if (error.kind() == ErrorKind::kWrite && error.code()) return WriteFileError(path, error.code());
  return error;
}

std::string DiagnosticText(std::string_view text) { return "mvdat: " + std::string(text); }

// The period is added to the message first, then the archive and the program's name go in front:
// "mvdat: a.dat: System error 5."
std::string ArchiveErrorLine(std::string_view archive, std::string_view message) {
  return DiagnosticText(ArchivePrefixedText(archive, WithClosingPeriod(message)));
}

// The kind and the code of the error are carried over, so code that tells errors apart by them
// still can after the archive is named.
Error ArchiveError(std::string_view archive, const Error& error) {
  return Error(ArchivePrefixedText(archive, WithClosingPeriod(error.what())), error.kind(), error.code());
}

std::string SlashListHintText(std::string_view list) {
  return "hint: " + std::string(list) +
         ": its lines have \"/\" between folders and none has \"\\\"; Names have \"\\\" between "
         "folders, so a line with \"/\" names no entry";
}

std::string ByteOrderMarkHintText(std::string_view list) {
  return "hint: " + std::string(list) +
         ": its first line starts with a UTF-8 byte-order mark, which stays part of that line's Name";
}

// The hash must be that of backslashed, not of name, since the text says so; it is not worked out
// or checked here. The argument more counts the further names with "/", without the one quoted.
std::string SlashNameHintText(std::string_view name, std::string_view backslashed, std::uint32_t hash,
                              std::uint64_t more) {
  std::string text = "hint: " + Quoted(name) + " has \"/\" between folders; Names have \"\\\", which the hash skips: " +
                     Quoted(backslashed) + " has the hash " + HashText(hash);
  // With more at 1 this adds "(1 more name holds "/")", with 2 "(2 more names hold "/")", and with
  // 0 nothing.
  if (more > 0) text += " (" + std::to_string(more) + " more " + (more == 1 ? "name holds" : "names hold") + " \"/\")";
  return text;
}

std::string OutputFolderHintText(std::string_view output_root) {
  return "hint: the output folder " + Quoted(output_root) +
         " goes beside the archive, where the system refused it; -o DIR unpacks into another folder";
}

// The count sets the verb and both pronouns, so all three places turn on the same test: "1 entry
// was ... has its Name", "2 entries were ... has their Name".
std::string SharedNameHintText(std::uint64_t entries, std::string_view archive) {
  const bool one = entries == 1;
  return "hint: " + std::to_string(entries) + (one ? " entry was" : " entries were") +
         " not written as an earlier entry has " + (one ? "its" : "their") + " Name or path: no file holds " +
         (one ? "its" : "their") +
         " data, and an entry whose hash an earlier one has is reached by no Name; \"mvdat list -l " +
         std::string(archive) + "\" shows every entry with its hash and offset";
}

// The flag to_user gives the direction: true means the component is read from the code page, false
// that it is to be written in it.
std::string NotConvertedReason(std::string_view component, std::string_view code_page, bool to_user) {
  return "its component " + Quoted(component) + " does not convert " + (to_user ? "from " : "to ") +
         std::string(code_page);
}

std::string ConvertedToDotsReason(std::string_view component, std::string_view converted) {
  return "its component " + Quoted(component) + " converts to " + Quoted(converted) + ", which names a folder";
}

std::string ConvertedToSeparatorReason(std::string_view component, std::string_view converted) {
  return "its component " + Quoted(component) + " converts to " + Quoted(converted) +
         ", which holds a separator or a zero byte";
}

// Makes a failed conversion look like any other file that could not be created, with the same
// opening and kind. No system call failed, so no code is passed.
Error NotConvertedError(std::string_view path, std::string_view reason) {
  // The reason stands where the system's would, as a sentence of its own.
  std::string sentence(reason);
  // Only a to z are changed, by taking 0x20 off the byte, so no locale matters: "its component"
  // becomes "Its component". A quote, a digit or a byte of a UTF-8 character stays as it is.
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = static_cast<char>(sentence[0] - 0x20);
  return Error(CreateErrorText(path, sentence), ErrorKind::kCreate);
}

std::string UnknownCodePageText(std::string_view code_page) {
  return "the system knows no code page " + Quoted(code_page);
}

std::string NoCodePageOfNamesText(std::string_view code_page) {
  return "in " + Quoted(code_page) + " \"\\\" or \"/\" is no character of its own, so it cannot hold Names";
}

std::string NoNameInCodePageText(std::string_view path, std::string_view why) {
  return "The file " + Quoted(path) + " has no Name in the code page: " + std::string(why);
}

std::string RepackNotConvertedText(std::uint64_t index, std::string_view name, std::string_view why) {
  return "warning: entry " + std::to_string(index) + " " + Quoted(name) +
         " keeps its bytes, as no file can stand for it: " + std::string(why);
}

std::string ListNotConvertedText(std::uint64_t index, std::string_view name, std::string_view why) {
  return "warning: entry " + std::to_string(index) + " " + Quoted(name) + " is listed with the bytes of its Name: " +
         std::string(why);
}

// The argument first is an example line for the user to recognise; lines counts them all, that one
// included, and picks "line" or "lines".
std::string CodePageHintText(std::uint64_t lines, std::string_view first) {
  return "hint: " + std::to_string(lines) + (lines == 1 ? " line of the name list holds" : " lines of the name list hold") +
         " bytes that are no UTF-8 (the first: " + Quoted(first) +
         "), which file names get as they are; --name-encoding CP, the code page they are written in (cp1252, "
         "cp932, ...), makes them UTF-8";
}

std::string NoEntryNamedText(std::string_view name) { return "no entry is named " + Quoted(name); }

std::string NoNameForText(std::string_view name, std::string_view why) {
  return Quoted(name) + " names no entry, as it has no Name in the code page: " + std::string(why);
}

std::string NoEntryMatchedText(std::string_view pattern) {
  return "--only \"" + std::string(pattern) + "\" matched no entry";
}

// Errors "a" and "b" give "a; b", and an empty list gives an empty text.
std::string JoinedErrorsText(const std::vector<std::string>& errors) {
  std::string joined;
  // The separator depends on the text so far, not on the position, so empty strings at the front
  // bring no separator with them.
  for (const std::string& error : errors) joined += (joined.empty() ? "" : "; ") + error;
  return joined;
}

// Cuts blanks, control bytes and periods off the end in any mix, so "Access is denied." with a
// line end after it becomes "Access is denied". A text of nothing else becomes empty.
std::string TrimSystemText(std::string_view text) {
  while (!text.empty()) {
    // As a signed char a byte of 0x80 or more would be negative and count as a control byte, and
    // the end of a UTF-8 message would be cut off.
    unsigned char last = static_cast<unsigned char>(text.back());
    if (last > ' ' && last != '.') break;
    text.remove_suffix(1);
  }
  return std::string(text);
}

std::string WithClosingPeriod(std::string_view message) {
  std::string shown(message);
  // The test goes by byte order: letters, digits and the bytes of UTF-8 characters lie above the
  // period and get one. A period, a closing quote, a parenthesis or "!" lies at or below it and
  // ends the message as it is. An empty message stays empty.
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  return shown;
}

std::string BaseRecordsText(std::uint64_t count) { return "Base Records: " + std::to_string(count); }

// Shows a size in at most three or four digits for the usual units, always rounded up, so a file
// never looks smaller than it is: 1025 gives "1.1K", 1536 gives "1.5K" and 10241 gives "11K".
// Below 1024 the count is exact and has no unit.
std::string HumanSize(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes);
  const char units[] = "KMGTP";
  std::uint64_t unit_size = 1024;
  for (int unit = 0;; ++unit, unit_size *= 1024) {
    // The size in tenths of the unit, rounded up. Quotient and remainder are taken apart because
    // bytes * 10 could overflow 64 bits, while the remainder is below 2^50 even at P. For 1536 it
    // is 10 + (5120 + 1023) / 1024 = 15.
    const std::uint64_t tenths = (bytes / unit_size) * 10 + ((bytes % unit_size) * 10 + unit_size - 1) / unit_size;
    const std::uint64_t whole = bytes / unit_size + (bytes % unit_size != 0);
    char text[32];
    // One decimal is shown only below 10 units. As the rounded figure is tested, 10138 bytes,
    // which come to 100 tenths, go on to the next form and give "10K", not "10.0K".
    if (tenths < 100) {
      std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 "%c", tenths / 10, tenths % 10, units[unit]);
      return text;
    }
    // A size that rounds up to 1024 units moves to the next one: 1048064 bytes are 1024 K when
    // rounded, so the loop goes on and gives "1.0M". P is the last unit and takes whatever is
    // left, up to 16384P for the largest 64-bit value; this also keeps the index inside units.
    if (whole < 1024 || unit == 4) {
      std::snprintf(text, sizeof text, "%" PRIu64 "%c", whole, units[unit]);
      return text;
    }
  }
}

std::string ListArchiveHeadingText(std::string_view archive) { return std::string(archive) + ":"; }

// Adds to what line already holds and puts no line end after the row. A caller can thus gather
// many rows in one string and spare an allocation for each, but must clear it itself when a row is
// to stand alone.
void AppendListRowText(std::string& line, std::uint32_t hash, std::uint32_t offset, std::uint32_t size,
                       std::string_view name) {
  // The fixed columns take 28 characters and a zero byte: two hashes of eight, a size padded to
  // six and three gaps of two. The name can be of any length, so it is appended to line directly
  // and never goes through this buffer.
  char row[64];
  std::snprintf(row, sizeof row, "%s  %s  %6s  ", HashText(hash).c_str(), HashText(offset).c_str(),
                HumanSize(size).c_str());
  (line += row) += name;
}

// The total appears twice, rounded up and exact: 1536 bytes give "1.5K (1536 bytes)".
std::string ListTotalsText(std::uint64_t entries, std::uint64_t unknown, std::uint64_t bytes) {
  return std::to_string(entries) + " entries, " + std::to_string(unknown) + " unknown, " + HumanSize(bytes) + " (" +
         std::to_string(bytes) + " bytes)";
}

std::string ArchiveCaptionText(std::string_view file) {
  return std::string(kProgramTitle) + " - [" + std::string(file) + "]";
}

// Takes the caption whole and adds the count behind it: entry 3 of 10 gives " [3/10]". Pass the
// plain caption each time, or the counts pile up.
std::string ProgressCaptionText(std::string_view caption, std::uint32_t entry, std::uint32_t count) {
  return std::string(caption) + " [" + std::to_string(entry) + "/" + std::to_string(count) + "]";
}

// The rate is the mean since the start of the time given, not that of the last moment: 52428800
// bytes in 2 seconds give "50.0 MiB  25.0 MiB/s ". The text ends in a blank.
std::string UnpackProgressText(std::uint32_t entry, std::uint32_t count, std::uint64_t bytes, double seconds) {
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  char figures[96];
  // With no time gone by yet the rate is shown as 0.0 instead of dividing by zero. A text too long
  // for the buffer would be cut short by snprintf, not written past its end.
  std::snprintf(figures, sizeof figures, "%u/%u entries  %.1f MiB  %.1f MiB/s ", entry, count, mib,
                seconds > 0 ? mib / seconds : 0.0);
  return figures;
}

std::string UnpackSummaryText(std::uint64_t listed, std::uint64_t written, std::uint64_t skipped,
                              std::uint64_t shared_name, std::uint64_t bytes_written) {
  return std::to_string(listed) + " entries listed, " + std::to_string(written) + " written, " +
         std::to_string(skipped) + " skipped as existing, " + std::to_string(shared_name) +
         " not written (Name of an earlier entry), " + std::to_string(bytes_written) + " bytes written";
}

std::string UnpackReplacingSummaryText(std::uint64_t listed, std::uint64_t written, std::uint64_t replaced,
                                       std::uint64_t shared_name, std::uint64_t bytes_written) {
  return std::to_string(listed) + " entries listed, " + std::to_string(written) + " written, " +
         std::to_string(replaced) + " replaced, " + std::to_string(shared_name) +
         " not written (Name of an earlier entry), " + std::to_string(bytes_written) + " bytes written";
}

// The flag replacing picks which of two counts is shown, to replace or to skip, and the other one
// is ignored. The order of the figures follows the two summaries above, so a dry run can be
// compared with the real run.
std::string UnpackDryRunSummaryText(std::uint64_t listed, std::uint64_t written, std::uint64_t replaced,
                                    std::uint64_t skipped, std::uint64_t shared_name, std::uint64_t bytes_written,
                                    bool replacing) {
  return "dry run: " + std::to_string(listed) + " entries listed, " + std::to_string(written) + " to write, " +
         (replacing ? std::to_string(replaced) + " to replace, " : std::to_string(skipped) + " to skip as existing, ") +
         std::to_string(shared_name) + " not to write (Name of an earlier entry), " + std::to_string(bytes_written) +
         " bytes to write";
}

std::string IntoOutputFolderText(std::string_view folder) { return " into " + std::string(folder); }

std::string UnpackWrittenText(std::string_view path, bool dry_run) {
  return (dry_run ? "would write " : "written ") + std::string(path);
}

std::string UnpackReplacedText(std::string_view path, bool dry_run) {
  return (dry_run ? "would replace " : "replaced ") + std::string(path);
}

// The note in parentheses tells a file skipped because an earlier entry has its Name from one
// skipped for another reason.
std::string UnpackSkippedText(std::string_view path, bool dry_run, bool earlier_name) {
  return (dry_run ? "would skip " : "skipped ") + std::string(path) + (earlier_name ? " (Name of an earlier entry)" : "");
}

std::string ArchivePrefixedText(std::string_view archive, std::string_view text) {
  return std::string(archive) + ": " + std::string(text);
}

// The error is set in the middle of a sentence, before a semicolon, so it should come without a
// closing period.
std::string NoDefaultNameListText(std::string_view error) {
  return "warning: " + std::string(error) + "; every entry gets the unknown-name form";
}

// Lists the places in the order they were tried, parted by commas, and hands the sentence to
// NoDefaultNameListText for the warning around it.
std::string NameListNotFoundText(const std::vector<std::string>& looked) {
  std::string places;
  for (const std::string& place : looked) places += (places.empty() ? "" : ", ") + place;
  return NoDefaultNameListText("no name list found (looked for " + places + ")");
}

std::string RepackNoFolderText(std::string_view folder) { return "No folder " + Quoted(folder) + " to repack from"; }

std::string CreateNoFolderText(std::string_view folder) { return "No folder " + Quoted(folder) + " to pack"; }

std::string EmptyFolderText(std::string_view name) {
  return "warning: " + Quoted(name) + " is an empty folder; an archive holds files only, so it is not stored";
}

std::string BackslashedFileText(std::string_view name) {
  return "warning: " + Quoted(name) + " is a file whose own name holds \"\\\", which a Name reads between folders; "
         "not stored";
}

std::string CreateSummaryText(std::uint64_t files, std::uint64_t bytes_written) {
  return std::to_string(files) + " files stored, " + std::to_string(bytes_written) + " bytes written";
}

std::string RepackComparingText(std::uint64_t entries, std::uint64_t count) {
  return std::to_string(entries) + "/" + std::to_string(count) + " entries compared";
}

// Only the bytes written so far count for the rate; total serves the "of" figure alone. 3145728 of
// 12582912 bytes after 1.5 seconds give "3.0 of 12.0 MiB  2.0 MiB/s".
std::string RepackWritingText(std::uint64_t bytes, std::uint64_t total, double seconds) {
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.1f of %.1f MiB  %.1f MiB/s", mib,
                static_cast<double>(total) / (1024.0 * 1024.0), seconds > 0 ? mib / seconds : 0.0);
  return figures;
}

// The limit is the largest 32-bit value and is written out in the text, so it must be changed here
// too if the caller's test changes. The size comes in 64 bits, as it is past that limit.
std::string RepackFileTooLargeText(std::string_view path, std::uint64_t size) {
  return "The file " + Quoted(path) + " is too large for a DAT archive: " + std::to_string(size) +
         " bytes, at most 4294967295";
}

std::string RepackTooManyEntriesText(std::uint64_t count) {
  return "The new archive would hold " + std::to_string(count) + " entries, more than a DAT archive can hold (1048575)";
}

// The offset is where the data would have begun, kept in 64 bits so that a value past the limit is
// shown whole and not wrapped round.
std::string RepackDataPastLimitText(std::string_view name, std::uint64_t offset) {
  return "The new archive is too large: the data of " + Quoted(name) + " would start at offset " +
         std::to_string(offset) + ", past the largest offset a DAT archive can hold (4294967295)";
}

std::string RepackRangePastEndText(std::uint64_t entry, std::string_view name) {
  return "Entry " + std::to_string(entry) + " (" + Quoted(name) +
         ") reaches past the end of the archive, so its bytes cannot be kept";
}

std::string RepackFileChangedText(std::string_view path) {
  return "The file " + Quoted(path) + " changed while the archive was written";
}

std::string RepackHashTakenText(std::string_view name, std::uint32_t hash) {
  return "warning: " + Quoted(name) + " not added: an entry already has its hash " + HashText(hash);
}

std::string RepackUnnamedText(std::string_view name) {
  return "warning: " + Quoted(name) + " is named by no entry; not added (--add adds it)";
}

std::string RepackNotReadText(std::string_view name, bool link) {
  return "warning: " + Quoted(name) + " is " + (link ? "a symbolic link" : "not a plain file") + "; not read";
}

std::string ListZeroByteText(std::string_view path, std::uint64_t at) {
  return Quoted(path) + " holds a zero byte (at byte " + std::to_string(at) +
         "), where the list ends: no name appended after it would be read, so none is";
}

std::string ListKeptChangingText(std::string_view path) {
  return "The name list " + Quoted(path) + " kept changing while it was read; nothing appended";
}

std::string AppendedText(std::size_t names, std::string_view list) {
  return std::to_string(names) + (names == 1 ? " name" : " names") + " appended to " + std::string(list);
}

// Expects listed to be the Name in the list with the same hash as name, which may be the very same
// text or another one.
std::string NotAppendedText(std::string_view name, std::string_view listed) {
  // The same bytes mean the name is there already; different bytes mean two names share one hash,
  // and the one listed is shown so that the user can see which is in the way.
  if (listed == name) return Quoted(name) + " not appended: listed already";
  return Quoted(name) + " not appended: " + Quoted(listed) + " has its hash";
}

std::string WaitingForListText(std::string_view list) {
  return "Waiting for another run that appends to " + Quoted(list) + "...";
}

std::string HitLineUnreadableText(std::string_view path, std::uint64_t line) {
  return Quoted(path) + ", line " + std::to_string(line) +
         ": not a line of guess's output (HASH<TAB>NAME<TAB>SCORE<TAB>EVIDENCE)";
}

namespace {

// Puts the pattern in front of each complaint about it, so that the functions below give only the
// reason.
std::string PatternErrorText(std::string_view pattern, std::string_view why) {
  return "pattern " + Quoted(pattern) + ": " + std::string(why);
}

}  // namespace

// W stands in the text as it is, a letter for the user's digit; only the upper bound is filled in,
// so it follows the limit the caller passes.
std::string PatternWidthText(std::string_view pattern, int widest) {
  return PatternErrorText(pattern, "the width of {num:W} is a digit from 1 to " + std::to_string(widest));
}

// The slot comes without its braces, which are added here. The list of slots is plain text and
// must be kept in step with those the patterns accept.
std::string PatternUnknownSlotText(std::string_view pattern, std::string_view slot) {
  return PatternErrorText(pattern, "unknown slot {" + std::string(slot) +
                                       "}; the slots are {dir}, {word}, {num}, {num:W} and {ext}");
}

std::string PatternUnclosedText(std::string_view pattern) {
  return PatternErrorText(pattern, "a slot is opened with \"{\" and never closed");
}

std::string PatternEmptyText(std::string_view pattern) { return PatternErrorText(pattern, "it is empty"); }

std::string RepackSummaryText(std::uint64_t kept, std::uint64_t replaced, std::uint64_t added,
                              std::uint64_t bytes_written) {
  return std::to_string(kept) + " entries kept, " + std::to_string(replaced) + " replaced, " + std::to_string(added) +
         " added, " + std::to_string(bytes_written) + " bytes written";
}

}  // namespace mv
