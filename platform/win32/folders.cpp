// win32/folders.cpp: one level of a held output folder, opened with NtCreateFile from its parent's handle.
#include "platform/win32/folders.h"

#include "platform/win32/native.h"

namespace mv {

namespace {

// What a walk keeps of a level: its attributes, to check it. Names are opened relative to it
// with no access of its own, and an access to its attributes alone denies no other opener
// whatever its sharing.
constexpr ACCESS_MASK kLevelAccess = FILE_READ_ATTRIBUTES;

bool SameName(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether what opened stands in parent as the folder name itself, not as a link to another.
// Windows opens a junction or link itself (FILE_OPEN_REPARSE_POINT), which its attributes
// show. Wine opens where a link leads whatever the open asks, so the parent's listing is
// asked too: a link there shows as one, and a name swapped for a link and back between the
// open and this look names another file than the one opened. A file system that numbers no
// files (0 or -1 in its listing) is judged by the attributes alone.
DWORD CheckLevel(HANDLE parent, const std::wstring& name, HANDLE opened) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag)) return ::GetLastError();
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ERROR_CANT_ACCESS_FILE;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
  const std::optional<Listed> listed = ListedItem(parent, name);
  if (!listed || !SameName(listed->name, name) || (listed->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return ERROR_CANT_ACCESS_FILE;
  const LONGLONG number = FileNumber(opened);
  if (listed->id != 0 && listed->id != -1 && number != 0 && listed->id != number) return ERROR_CANT_ACCESS_FILE;
  return 0;
}

// The full path that the system gives for what handle opened; empty when it gives none.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
}

}  // namespace

bool IsOwnFile(HANDLE folder, const std::wstring& name, HANDLE opened) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
  std::wstring expected = FinalPath(folder);
  const std::wstring named = FinalPath(opened);
  if (expected.empty() || named.empty()) return true;
  if (expected.back() != L'\\') expected += L'\\';
  return SameName(named, expected + name);
}

DWORD OpenFolderLevel(HANDLE parent, const std::wstring& name, ACCESS_MASK access, bool make, FileHandle& opened,
                      bool& made) {
  NtOpen how;
  how.access = access | kLevelAccess;
  how.options = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
  made = false;
  if (make) {
    how.disposition = FILE_CREATE;
    const DWORD error = OpenAt(parent, name, how, opened);
    if (error == 0) {
      made = true;
      return 0;
    }
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return error;
  }
  how.disposition = FILE_OPEN;
  FileHandle existing;
  if (const DWORD error = OpenAt(parent, name, how, existing); error != 0) return error;
  if (const DWORD error = CheckLevel(parent, name, existing.get()); error != 0) return error;
  opened = std::move(existing);
  return 0;
}

DWORD Win32Levels::Open(const FileHandle& parent, std::string_view name, FileHandle& opened) {
  bool made = false;
  const DWORD error = OpenFolderLevel(parent.get(), WideName(name), 0, false, opened, made);
  // A level that is missing is a path not found, as the system says of a path through it.
  return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
}

DWORD MakeFolderBelow(Win32FolderWalker& walker, std::string_view below, bool& made) {
  Place place;
  DWORD error = 0;
  if (!walker.Locate(below, place, error)) return error;
  made = false;
  if (place.name.empty()) return 0;
  FileHandle opened;
  error = OpenFolderLevel(place.folder->get(), WideName(place.name), 0, true, opened, made);
  if (error != 0) return error;
  walker.Remember(below, std::make_shared<const FileHandle>(std::move(opened)));
  return 0;
}

}  // namespace mv
