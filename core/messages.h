// messages.h: every text the unpacker shows, for the window program and the command line
// alike: its errors, warnings, captions and summaries. (What mvdat says about its own command
// line, its usage errors and help, stands with each command in cli/.) The texts are made from
// plain values, so that every part of the core can call them and they call nothing back:
// which text an outcome of the core gets is decided beside that outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/error.h"

namespace mv {

inline constexpr std::string_view kProgramTitle = "Morvane DAT Unpacker";
// The window's Version text. mvdat, the library and the packages carry the project's version
// (CMake's PROJECT_VERSION, 0.0.2).
inline constexpr std::string_view kVersionText = "v0.0.2a [r4]";
inline constexpr std::string_view kInvalidArchive = "Invalid DAT archive!";
inline constexpr std::string_view kUnpacked = "DAT Archive Successfully Unpacked.";
inline constexpr std::string_view kStreamReadError = "Stream read error";
inline constexpr std::string_view kStreamWriteError = "Stream write error";
inline constexpr std::string_view kNameListTooLong = "Name list has too many lines";

// The titles of the window's message boxes.
inline constexpr std::string_view kErrorTitle = "Error";
inline constexpr std::string_view kInformationTitle = "Information";

// "Morvane DAT Unpacker - [FILE]", the caption while the archive FILE is unpacked.
std::string ArchiveCaptionText(std::string_view file);
// "CAPTION [ENTRY/COUNT]".
std::string ProgressCaptionText(std::string_view caption, std::uint32_t entry, std::uint32_t count);

// "ENTRY/COUNT entries  X.X MiB  Y.Y MiB/s ", the figures on mvdat unpack's progress line
// after bytes written in seconds.
std::string UnpackProgressText(std::uint32_t entry, std::uint32_t count, std::uint64_t bytes, double seconds);

// "N entries listed, N written, N skipped as existing, N not written (Name of an earlier
// entry), N bytes written", mvdat unpack's last line.
std::string UnpackSummaryText(std::uint64_t listed, std::uint64_t written, std::uint64_t skipped,
                              std::uint64_t shared_name, std::uint64_t bytes_written);
// The same with --overwrite, where every file that stood at a target is replaced: "N entries
// listed, N written, N replaced, N not written (Name of an earlier entry), N bytes written";
// and of a dry run: "dry run: N entries listed, N to write, N to skip as existing (with
// --overwrite: N to replace), N not to write (Name of an earlier entry), N bytes to write".
std::string UnpackReplacingSummaryText(std::uint64_t listed, std::uint64_t written, std::uint64_t replaced,
                                       std::uint64_t shared_name, std::uint64_t bytes_written);
std::string UnpackDryRunSummaryText(std::uint64_t listed, std::uint64_t written, std::uint64_t replaced,
                                    std::uint64_t skipped, std::uint64_t shared_name, std::uint64_t bytes_written,
                                    bool replacing);
// " into FOLDER", the end of an unpack's summary once the archive was read: where its files go.
std::string IntoOutputFolderText(std::string_view folder);
// The line of unpack -v for one target: "written PATH", "replaced PATH", "skipped PATH",
// "skipped PATH (Name of an earlier entry)", or in a dry run "would write PATH", "would
// replace PATH", "would skip PATH", "would skip PATH (Name of an earlier entry)".
std::string UnpackWrittenText(std::string_view path, bool dry_run);
std::string UnpackReplacedText(std::string_view path, bool dry_run);
std::string UnpackSkippedText(std::string_view path, bool dry_run, bool earlier_name);

// "ARCHIVE: TEXT", a line about one of several archives of a run (unpack's summaries).
std::string ArchivePrefixedText(std::string_view archive, std::string_view text);

// The default name list could not be read: "warning: ERROR; every entry gets the unknown-name form".
std::string NoDefaultNameListText(std::string_view error);
// No default name list stands in any of the places looked at: "warning: no name list found
// (looked for PLACE, PLACE); every entry gets the unknown-name form".
std::string NameListNotFoundText(const std::vector<std::string>& looked);

// The errors of repack, which stop it before anything is written.
std::string RepackNoFolderText(std::string_view folder);
// mvdat create's: the folder to pack is none; its warnings and its last line.
std::string CreateNoFolderText(std::string_view folder);
std::string EmptyFolderText(std::string_view name);
std::string BackslashedFileText(std::string_view name);
std::string CreateSummaryText(std::uint64_t files, std::uint64_t bytes_written);
// The figures of the progress line of repack and create: the entries compared with their files,
// then the bytes written.
std::string RepackComparingText(std::uint64_t entries, std::uint64_t count);
std::string RepackWritingText(std::uint64_t bytes, std::uint64_t total, double seconds);
std::string RepackFileTooLargeText(std::string_view path, std::uint64_t size);
std::string RepackTooManyEntriesText(std::uint64_t count);
std::string RepackDataPastLimitText(std::string_view name, std::uint64_t offset);
std::string RepackRangePastEndText(std::uint64_t entry, std::string_view name);
std::string RepackFileChangedText(std::string_view path);
// Its warnings, about the files of the folder that no entry names, and its last line.
std::string RepackHashTakenText(std::string_view name, std::uint32_t hash);
std::string RepackUnnamedText(std::string_view name);
// A thing in the folder that repack never reads: a link, or neither a plain file nor a folder.
std::string RepackNotReadText(std::string_view name, bool link);
std::string RepackSummaryText(std::uint64_t kept, std::uint64_t replaced, std::uint64_t added,
                              std::uint64_t bytes_written);
inline constexpr std::string_view kOutOfMemory = "Out of memory";
// An unpack that Ctrl-C or SIGTERM stopped between entries.
inline constexpr std::string_view kInterrupted = "interrupted";
// The reason an archive that is a pipe, a device or a socket is not opened.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// A name list that names cannot be appended to: it holds a zero byte, where the list ends, or
// it kept changing while it was read.
std::string ListZeroByteText(std::string_view path, std::uint64_t at);
std::string ListKeptChangingText(std::string_view path);
// What an append to a name list did: "1 name appended to LIST", "N names appended to LIST"; a
// name left out: "NAME not appended: listed already" or "...: "OTHER" has its hash"; the wait
// for another run that appends to the list.
std::string AppendedText(std::size_t names, std::string_view list);
std::string NotAppendedText(std::string_view name, std::string_view listed);
std::string WaitingForListText(std::string_view list);

// The errors of mvdat guess: a line of --merge.
std::string HitLineUnreadableText(std::string_view path, std::uint64_t line);
// A --pattern that cannot be read: "pattern "PATTERN": WHY", for a {num:W} whose width is not
// a digit from 1 to widest, an unknown slot, a "{" never closed, or no part at all.
std::string PatternWidthText(std::string_view pattern, int widest);
std::string PatternUnknownSlotText(std::string_view pattern, std::string_view slot);
std::string PatternUnclosedText(std::string_view pattern);
std::string PatternEmptyText(std::string_view pattern);
// A value of a slot that the search cannot hold.
inline constexpr std::string_view kSlotValueTooLong = "a slot value is longer than 65535 bytes";

// What mvdat mount says: that it cannot mount on MOUNTPOINT, or that the mount stands; an entry
// of the tree that it leaves out (where unpack would stop), and how many more were left out
// once the warnings stopped.
std::string MountPointErrorText(std::string_view mountpoint, std::string_view reason);
Error MountPointError(std::string_view mountpoint, const std::error_code& code);
std::string MountFailedText(std::string_view archive, std::string_view mountpoint);
std::string MountedText(std::string_view archive, std::string_view mountpoint, bool foreground);
// "warning: entry INDEX "NAME" left out: REASON", REASON one of the four after it.
std::string LeftOutText(std::uint64_t index, std::string_view name, std::string_view reason);
std::string NamesFolderReason(std::string_view folder);  // "" for the output folder itself
std::string FileInTheWayReason(std::string_view file);
std::string FolderInTheWayReason(std::string_view folder);
std::string TooLongReason(std::string_view path, std::uint64_t longest_path, std::uint64_t longest_component);
std::string MoreLeftOutText(std::uint64_t count);
// A tree too large for the numbers of its nodes.
inline constexpr std::string_view kTooManyNodes = "Too many files and folders";

// "Cannot open file "PATH". REASON" and "Cannot create file "PATH". REASON".
std::string OpenErrorText(std::string_view path, std::string_view reason);
std::string CreateErrorText(std::string_view path, std::string_view reason);

// The system's description of code (the C library's for errno values, Windows' own for its
// codes) as the texts above take it: trimmed as TrimSystemText trims.
std::string SystemReasonText(const std::error_code& code);
// "System error N", for a code the system has no description of.
std::string UnknownSystemErrorText(unsigned long code);

// The errors of the kinds that core and the platforms throw (error.h), each with its text and
// the system's code: a read or write that failed (code empty when it only came short), the
// open error (with the system's reason, or one of the program's such as kNotRegularFile) and
// the create error.
Error StreamReadError(std::error_code code = {});
Error StreamWriteError(std::error_code code = {});
Error OpenError(std::string_view path, const std::error_code& code);
Error OpenError(std::string_view path, std::string_view reason);
Error CreateError(std::string_view path, const std::error_code& code);

// "Waiting for another run that writes into "FOLDER"...", shown while another process holds it.
std::string WaitingForFolderText(std::string_view folder);
// "Name list "PATH" does not fit in memory".
std::string NameListTooLargeText(std::string_view path);

// "Cannot write to OUTPUT. REASON": a write to a file or to standard output failed.
std::string WriteErrorText(std::string_view output, std::string_view reason);
// "Cannot write file "PATH". REASON": a file the user named could not be written whole, for
// the system's reason code (a write error, ErrorKind::kWrite).
std::string WriteFileErrorText(std::string_view path, std::string_view reason);
Error WriteFileError(std::string_view path, const std::error_code& code);
// A write that failed for a reason of the system's (a full disk) as the write error of the file
// the user named; any other error as it is.
Error NamedWriteError(const Error& error, std::string_view path);
inline constexpr std::string_view kStandardOutput = "standard output";

// "mvdat: TEXT": how each diagnostic of mvdat (an error, a warning, a hint, a notice) stands on
// its standard error, told apart from what the programs around it write there. The texts
// themselves stay as the window program shows them.
std::string DiagnosticText(std::string_view text);

// "mvdat: ARCHIVE: MESSAGE.", an error of the command line's run over one archive, MESSAGE as
// the window's error box shows it.
std::string ArchiveErrorLine(std::string_view archive, std::string_view message);
// The error of a run over one archive, as an Error of the same kind and code whose text names the
// archive first: "ARCHIVE: MESSAGE.", which mvdat shows as ArchiveErrorLine does.
Error ArchiveError(std::string_view archive, const Error& error);

// The hints about a name list: "hint: LIST: ..." on lines with "/" and none with "\", and on
// a UTF-8 byte-order mark at the start of the first line.
std::string SlashListHintText(std::string_view list);
std::string ByteOrderMarkHintText(std::string_view list);
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// mvdat hash of names with "/": "hint: "NAME" has "/" between folders; Names have "\", which the
// hash skips: "BACKSLASHED" has the hash HASH", and how many more names hold "/".
std::string SlashNameHintText(std::string_view name, std::string_view backslashed, std::uint32_t hash,
                              std::uint64_t more);
// An output folder beside the archive that the system refused to make or write into.
std::string OutputFolderHintText(std::string_view output_root);
// Entries of an unpack that no file holds, as another entry had their Name or path.
std::string SharedNameHintText(std::uint64_t entries, std::string_view archive);

// An operand of mvdat cat that names no entry of its archive: "no entry is named "NAME"".
std::string NoEntryNamedText(std::string_view name);
// One that has no Name in the code page of --name-encoding, and why.
std::string NoNameForText(std::string_view name, std::string_view why);

// Why a Name does not convert between its code page and the user's encoding (--name-encoding):
// a component with no counterpart, or one that would name another place once converted.
std::string NotConvertedReason(std::string_view component, std::string_view code_page, bool to_user);
std::string ConvertedToDotsReason(std::string_view component, std::string_view converted);
std::string ConvertedToSeparatorReason(std::string_view component, std::string_view converted);
// The create error of an entry whose Name does not convert: no file can take its place.
Error NotConvertedError(std::string_view path, std::string_view reason);
// A code page that the system knows not, or that cannot hold Names.
std::string UnknownCodePageText(std::string_view code_page);
std::string NoCodePageOfNamesText(std::string_view code_page);
// A file to be added whose path below its folder has no Name in the code page.
std::string NoNameInCodePageText(std::string_view path, std::string_view why);
// An entry whose Name does not convert: repack keeps its bytes (no file can stand at its place),
// list shows the Name's own bytes.
std::string RepackNotConvertedText(std::uint64_t index, std::string_view name, std::string_view why);
std::string ListNotConvertedText(std::uint64_t index, std::string_view name, std::string_view why);
// Lines of a name list read without --name-encoding that hold bytes that are no UTF-8.
std::string CodePageHintText(std::uint64_t lines, std::string_view first);

// "--only "PATTERN" matched no entry".
std::string NoEntryMatchedText(std::string_view pattern);
// Several errors as one message, for a caller that takes one: "ERROR; ERROR".
std::string JoinedErrorsText(const std::vector<std::string>& errors);

// A system's error description without the blanks, control characters and full stops at its end.
std::string TrimSystemText(std::string_view text);

// The message as the standard error box shows it: a "." is added when the last character
// has a code above that of ".", so "...!" or "...)" stay as they are and "...y" gets one.
std::string WithClosingPeriod(std::string_view message);

// "Base Records: N", the count of names in the hash index.
std::string BaseRecordsText(std::uint64_t count);

// A size as people read it, as ls -h shows it: units of 1024 (K, M, G, T, P), rounded up,
// one decimal below ten: 1796 is "1.8K", 1023 stays "1023".
std::string HumanSize(std::uint64_t bytes);

// What mvdat list --long prints: the heading of its table, "ARCHIVE:" above the table of each
// of several archives, a row "HASH  OFFSET  SIZE  NAME" (hash and offset as eight hexadecimal
// digits, the size as HumanSize gives it, right-aligned in six), and the totals under it:
// "N entries, N unknown, SIZE (N bytes)".
inline constexpr std::string_view kListTableHeading = "HASH      OFFSET      SIZE  NAME";
std::string ListArchiveHeadingText(std::string_view archive);
void AppendListRowText(std::string& line, std::uint32_t hash, std::uint32_t offset, std::uint32_t size,
                       std::string_view name);
std::string ListTotalsText(std::uint64_t entries, std::uint64_t unknown, std::uint64_t bytes);

}  // namespace mv
