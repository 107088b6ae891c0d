// accept.cpp: the name list read whole, checked, and replaced by itself plus the accepted names.
#include "core/guess/accept.h"

#include "core/error.h"
#include "core/messages.h"

namespace mv {
namespace {

std::string ReadAppendable(FileSystem& fs, const std::string& path) {
  if (fs.Probe(path) == PathKind::kMissing) return {};
  // Every byte, past a zero byte too: the list is replaced by itself plus the new lines, so
  // the text that the line rules would read is not enough. Opened as an archive is, through a
  // link and only as a regular file: a list kept elsewhere behind a link is replaced there.
  std::unique_ptr<ReadableFile> file = fs.OpenArchive(path);
  std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
  if (file->ReadAt(0, std::as_writable_bytes(std::span<char>(bytes))) != bytes.size())
    throw StreamReadError();
  const std::size_t zero = bytes.find('\0');
  if (zero != std::string::npos) throw Error(AcceptZeroByteText(path, zero));
  return bytes;
}

}  // namespace

void CheckAppendable(FileSystem& fs, const std::string& path) { ReadAppendable(fs, path); }

void AppendToNameList(FileSystem& fs, const std::string& path, const std::vector<RankedHit>& accepted) {
  std::string bytes = ReadAppendable(fs, path);
  if (accepted.empty()) return;
  const bool ends_in_break = bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
  bytes += AcceptedLines(accepted, ends_in_break);
  std::unique_ptr<NewFile> file = fs.CreateReplacement(path);
  file->Write(std::as_bytes(std::span<const char>(bytes)));
  file->Commit();
}

}  // namespace mv
