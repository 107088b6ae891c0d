// win32/folders.h: opening one level of a held output folder on Windows from its parent's
// handle, never through a junction or link.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "platform/folder_walker.h"
#include "platform/win32/handles.h"

namespace mv {

// Opens (with make, first makes) the folder name in parent, never through a junction or a
// link: those give ERROR_CANT_ACCESS_FILE. The Win32 error code, 0 on success; made tells
// whether this call made it.
DWORD OpenFolderLevel(HANDLE parent, const std::wstring& name, ACCESS_MASK access, bool make, FileHandle& opened,
                      bool& made);

// Whether the file opened as name in folder is that name's own file, not one that a link there
// leads to. Windows opens a link itself (FILE_OPEN_REPARSE_POINT), which its attributes show.
// Wine opens where a file link leads whatever the open asks, and lists the link as that file
// (its attributes and file number), but names the handle by the path it leads to, which is
// then not folder's path and name. Where the system names neither handle, the attributes decide.
bool IsOwnFile(HANDLE folder, const std::wstring& name, HANDLE opened);

// The walk's part of Windows: a level opened with NtCreateFile from its parent's handle and
// checked not to be a link; a path's key as SameFileKey gives it. Windows resolves no path
// beneath a handle without links in one call, so every walk goes level by level.
struct Win32Levels {
  using Handle = FileHandle;
  using Code = DWORD;
  static constexpr Code kInvalidName = ERROR_INVALID_NAME;
  static Code Open(const FileHandle& parent, std::string_view name, FileHandle& opened);
  static bool OpenBeneath(const FileHandle&, std::string_view, FileHandle&, Code&) { return false; }
  static std::string Key(std::string_view folder, const PathStyle& style) { return SameFileKey(folder, style); }
};

using Win32FolderWalker = FolderWalker<Win32Levels>;
using SharedFolder = Win32FolderWalker::Shared;
using Place = Win32FolderWalker::Place;

// Folder handles a walk keeps for the run at most. An archive's table is in hash order, so
// its entries go to their folders in no order, and a level opened again costs its checks
// (under Wine 20,000 entries in 200 folders took 21.8 s with 64 kept, 9.0 s with all kept,
// 11.0 s by path).
// Windows lets a process hold millions of handles; under Wine each is a descriptor of the
// wineserver, whose limit is often 1,024 times more than this bound or about as large.
inline constexpr std::size_t kCachedFolders = 512;

// Makes the one folder below walker's root (its parent walked as Locate does) where it is
// missing, and keeps its handle for the walks below it. The Win32 error code, 0 on success.
DWORD MakeFolderBelow(Win32FolderWalker& walker, std::string_view below, bool& made);

}  // namespace mv
