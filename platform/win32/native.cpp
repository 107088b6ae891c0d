// win32_native.cpp: NtCreateFile, rename and listings relative to a folder's handle.
#include "platform/win32/native.h"

#include <cstring>

namespace mv {

namespace {

// A view of name as the NT calls read it; name outlives it.
UNICODE_STRING Counted(const std::wstring& name) {
  UNICODE_STRING counted;
  // UNICODE_STRING has no const buffer, hence the cast; the calls given it here only read the
  // name.
  counted.Buffer = const_cast<wchar_t*>(name.data());
  // Length is in bytes and leaves out the terminator: "abc" gives 6. It has 16 bits, so a name
  // must stay under 32,768 characters.
  counted.Length = counted.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  return counted;
}

// Enough for one listed item of the longest name (255 characters) and its fixed fields.
constexpr std::size_t kListingBuffer = 4096;

Listed ItemOf(const FILE_ID_BOTH_DIR_INFORMATION& item) {
  // FileNameLength is in bytes too, and FileName has no terminator, so 10 bytes make a name of 5
  // characters.
  return {std::wstring(item.FileName, item.FileNameLength / sizeof(wchar_t)), item.FileAttributes, item.FileId.QuadPart};
}

// A second handle of folder, for a listing of its own; the Win32 error code, 0 on success.
DWORD OpenForListing(HANDLE folder, FileHandle& listing) {
  NtOpen how;
  how.access = FILE_LIST_DIRECTORY;
  how.options = FILE_DIRECTORY_FILE;
  // An empty name relative to a handle opens that folder itself again. The new handle has its own
  // position and pattern, so listings of one folder don't disturb each other.
  return OpenAt(folder, std::wstring(), how, listing);
}

}  // namespace

std::wstring WideName(std::string_view name) {
  std::wstring wide;
  // An empty name returns early because the conversion call treats a size of 0 as an error.
  if (name.empty()) return wide;
  // The first call only measures and the second fills. With no flags, bytes that are invalid in
  // the code page are replaced rather than refused.
  const int length = ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  wide.resize(static_cast<std::size_t>(length));
  ::MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

std::string CodePageText(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // A character the code page lacks becomes a similar or default one, so the result may not
  // convert back to the same name.
  const int length = ::WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

DWORD ReadAtOffset(HANDLE file, std::uint64_t offset, void* buffer, DWORD size, DWORD& got) {
  IO_STATUS_BLOCK io{};
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  const NTSTATUS status = ::NtReadFile(file, nullptr, nullptr, nullptr, &io, buffer, size, &at, nullptr);
  // Cleared before the status is looked at, so got is 0 at the end of the file and on failure as
  // well.
  got = 0;
  if (status == static_cast<NTSTATUS>(0xC0000011L)) return 0;  // STATUS_END_OF_FILE
  if (status < 0) return ::RtlNtStatusToDosError(status);
  got = static_cast<DWORD>(io.Information);
  return 0;
}

DWORD OpenAt(HANDLE folder, const std::wstring& name, const NtOpen& how, FileHandle& opened, NTSTATUS* status) {
  UNICODE_STRING counted = Counted(name);
  OBJECT_ATTRIBUTES object;
  // With folder as the root, name is resolved beneath that handle and not from a path, so renaming
  // a parent meanwhile doesn't redirect the open. Case is ignored, as Win32 calls do.
  InitializeObjectAttributes(&object, &counted, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  // Synchronous handles need SYNCHRONIZE access, so it is added even when how.access is 0.
  const NTSTATUS result = ::NtCreateFile(&handle, how.access | SYNCHRONIZE, &object, &io, nullptr, how.attributes, how.share,
                                         how.disposition, how.options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status != nullptr) *status = result;
  if (result < 0) return ::RtlNtStatusToDosError(result);
  // Reached only on success: a failed open leaves opened as it was, while a good one closes
  // whatever it held.
  opened = FileHandle(handle);
  return 0;
}

DWORD MoveTo(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  // The structure ends in a variable-length name, so the buffer has room for the name's bytes
  // after it; sizeof already counts one character, which leaves a little spare.
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFORMATION) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(rename->FileName, name.data(), bytes);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      ::NtSetInformationFile(file, &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
  return status < 0 ? ::RtlNtStatusToDosError(status) : 0;
}

std::optional<DWORD> AttributesAt(HANDLE folder, const std::wstring& name) {
  // An open for the attributes alone, which no other opener's sharing refuses.
  NtOpen how;
  how.access = FILE_READ_ATTRIBUTES;
  how.options = FILE_OPEN_REPARSE_POINT;
  FileHandle item;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // The default disposition, FILE_OPEN, creates nothing. The result is empty after any failure, a
  // refused open included, and so doesn't prove that the name is free.
  if (OpenAt(folder, name, how, item) != 0 ||
      !::GetFileInformationByHandleEx(item.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return std::nullopt;
  return tag.FileAttributes;
}

std::optional<Listed> ListedItem(HANDLE folder, const std::wstring& name) {
  FileHandle listing;
  if (OpenForListing(folder, listing) != 0) return std::nullopt;
  // The items hold 64-bit fields, so the byte buffer must be aligned for them.
  alignas(LONGLONG) std::byte buffer[kListingBuffer];
  UNICODE_STRING pattern = Counted(name);
  IO_STATUS_BLOCK io{};
  // Asks for a single entry, with name as the pattern; no match is a negative status and gives no
  // item.
  if (::NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &io, buffer, sizeof buffer,
                             FileIdBothDirectoryInformation, TRUE, &pattern, TRUE) < 0)
    return std::nullopt;
  return ItemOf(*reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(buffer));
}

std::vector<Listed> ListedItems(HANDLE folder, const std::wstring& pattern, DWORD* error) {
  // The end of a listing, and a pattern that matches nothing; any other failure is the error.
  constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
  constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
  std::vector<Listed> items;
  if (error != nullptr) *error = 0;
  FileHandle listing;
  if (const DWORD failed = OpenForListing(folder, listing); failed != 0) {
    if (error != nullptr) *error = failed;
    return items;
  }
  alignas(LONGLONG) std::byte buffer[16 * kListingBuffer];
  UNICODE_STRING counted = Counted(pattern);
  // The pattern goes with the first call only, as the handle keeps it; later calls continue where
  // the last one stopped.
  for (bool first = true;; first = false) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &io, buffer, sizeof buffer,
                                                   FileIdBothDirectoryInformation, FALSE, first ? &counted : nullptr, FALSE);
    if (status < 0 || status == kNoMoreFiles) {
      // Items read before a failure are still returned, so a caller that needs the whole listing
      // must check error.
      if (error != nullptr && status != kNoMoreFiles && status != kNoSuchFile) *error = ::RtlNtStatusToDosError(status);
      return items;
    }
    for (std::size_t at = 0;;) {
      const auto* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(buffer + at);
      items.push_back(ItemOf(*item));
      if (item->NextEntryOffset == 0) break;
      // The offset counts from the current item, not from the buffer's start: offsets 120, 112 and
      // 0 put items at 0, 120 and 232.
      at += item->NextEntryOffset;
    }
  }
}

LONGLONG FileNumber(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return 0;
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
  // give 4,294,967,298.
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

bool SetDeletedOnClose(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  // The handle needs DELETE access. Passing false takes the mark back, so the file outlives its
  // handle. On failure GetLastError holds the reason, which CreateTemporaryFile reads before it
  // closes the file.
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace mv
