// win32_native.h: the NT calls that open, make, move and list files relative to a folder's handle.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/handles.h"

// What mingw-w64's winternl.h leaves out, as ntdll.dll exports it.
extern "C" {
NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE folder, HANDLE event, PVOID apc_routine, PVOID apc_context,
                                    PIO_STATUS_BLOCK io, PVOID buffer, ULONG length,
                                    FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
                                    PUNICODE_STRING pattern, BOOLEAN restart);
NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PVOID apc_routine, PVOID apc_context, PIO_STATUS_BLOCK io,
                          PVOID buffer, ULONG length, PLARGE_INTEGER offset, PULONG key);
}

namespace mv {

// One component, bytes of the system's code page, as the NT calls take it.
std::wstring WideName(std::string_view name);

// A name that a wide call gave back, in the system's code page.
std::string CodePageText(std::wstring_view text);

// What NtCreateFile takes for one open or create of name in folder.
struct NtOpen {
  ACCESS_MASK access = 0;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ULONG disposition = FILE_OPEN;
  ULONG options = 0;  // FILE_SYNCHRONOUS_IO_NONALERT is always added
  ULONG attributes = 0;
};

// Opens or creates name (one component) in folder; the Win32 error code, 0 on success. status,
// when given, gets the NT status the error code was made from: several map to one code (a
// file being deleted and a refusal are both ERROR_ACCESS_DENIED).
DWORD OpenAt(HANDLE folder, const std::wstring& name, const NtOpen& how, FileHandle& opened,
             NTSTATUS* status = nullptr);

// Gives the open file the name name in folder, by handle: over a file there only with
// replace. The Win32 error code, 0 on success.
DWORD MoveTo(HANDLE file, HANDLE folder, const std::wstring& name, bool replace);

// The attributes of what stands at name in folder, a link's own; none when nothing does.
std::optional<DWORD> AttributesAt(HANDLE folder, const std::wstring& name);

// What the listing of folder says of one of its items.
struct Listed {
  std::wstring name;
  DWORD attributes = 0;
  LONGLONG id = 0;  // the file system's number of the item; 0 or -1 where it has none
};

// The item that the listing of folder gives for name, read through a handle of its own (a
// handle keeps the pattern of its first listing).
std::optional<Listed> ListedItem(HANDLE folder, const std::wstring& name);

// The items of folder whose names match pattern (with "*" and "?"). error, when given, gets the
// Win32 error code of a listing that failed before its end (0 when it came to its end).
std::vector<Listed> ListedItems(HANDLE folder, const std::wstring& pattern, DWORD* error = nullptr);

// Reads up to size bytes at offset of the file open for synchronous reads, with no event and
// nothing for a completion port (which ReadFile with an OVERLAPPED asks the system for, one more
// request of Wine's server on every read): got is how many, 0 at the end. The Win32 error code,
// 0 on success.
DWORD ReadAtOffset(HANDLE file, std::uint64_t offset, void* buffer, DWORD size, DWORD& got);

// The file system's number of the open file; 0 when it tells none.
LONGLONG FileNumber(HANDLE file);

// Whether the system deletes the file or empty folder of handle once its last handle closes.
bool SetDeletedOnClose(HANDLE handle, bool deleted);

}  // namespace mv
