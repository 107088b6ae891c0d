// win32_folders.cpp: walking a held output folder with NtCreateFile from each parent's handle, and the cache of its levels.
#include "platform/win32/folders.h"

#include <vector>

#include "platform/win32/native.h"

namespace mv {

namespace {

// Folder handles kept open at most. An archive's table is in hash order, so its entries go to
// their folders in no order, and a level opened again costs its checks (under Wine 20,000
// entries in 200 folders took 21.8 s with 64 kept, 9.0 s with all kept, 11.0 s by path).
// Windows lets a process hold millions of handles; under Wine each is a descriptor of the
// wineserver, whose limit is often 1,024 times more than this bound or about as large.
constexpr std::size_t kCachedFolders = 512;

// What a walk keeps of a level: its attributes, to check it. Names are opened relative to it
// with no access of its own, and an access to its attributes alone denies no other opener
// whatever its sharing.
constexpr ACCESS_MASK kLevelAccess = FILE_READ_ATTRIBUTES;

// A component that names no level of its own: it could lead up and out of the root.
bool IsStep(std::string_view name) { return name.empty() || name == "." || name == ".."; }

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

}  // namespace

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

Win32FolderWalker::Win32FolderWalker(std::string root_path, FileHandle root, const PathStyle& style)
    : root_path_(std::move(root_path)),
      root_key_(SameFileKey(root_path_, style)),
      root_(std::make_shared<const FileHandle>(std::move(root))),
      style_(style),
      cache_(kCachedFolders) {}

bool Win32FolderWalker::Locate(std::string_view below, Place& place, DWORD& error) {
  while (EndsWithSeparator(below, style_)) below.remove_suffix(1);
  const PathParts parts = SplitPath(below, style_);
  std::string_view folder = parts.folder;
  while (EndsWithSeparator(folder, style_)) folder.remove_suffix(1);
  place.name = std::string(parts.file);
  place.top = folder.empty();
  if (!place.name.empty() && IsStep(place.name)) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  place.folder = Walk(folder, error);
  return place.folder != nullptr;
}

DWORD Win32FolderWalker::MakeFolder(std::string_view below, bool& made) {
  Place place;
  DWORD error = 0;
  if (!Locate(below, place, error)) return error;
  made = false;
  if (place.name.empty()) return 0;
  FileHandle opened;
  error = OpenFolderLevel(place.folder->get(), WideName(place.name), 0, true, opened, made);
  if (error != 0) return error;
  while (EndsWithSeparator(below, style_)) below.remove_suffix(1);
  std::lock_guard lock(mutex_);
  cache_.Insert(KeyOf(below), std::make_shared<const FileHandle>(std::move(opened)));
  return 0;
}

void Win32FolderWalker::Forget(std::string_view below) {
  while (EndsWithSeparator(below, style_)) below.remove_suffix(1);
  const std::string key = KeyOf(below);
  std::lock_guard lock(mutex_);
  cache_.Erase(key);
}

SharedFolder Win32FolderWalker::Walk(std::string_view folder, DWORD& error) {
  if (folder.empty()) return root_;
  // Where each level ends, outermost first.
  std::vector<Component> levels;
  ComponentIterator components(folder, style_, Separators::kFolder);
  while (std::optional<Component> c = components.Next()) levels.push_back(*c);
  std::lock_guard lock(mutex_);
  // The deepest level that is cached, then each level below it from its parent's handle.
  std::size_t start = levels.size();
  SharedFolder at = root_;
  while (start > 0) {
    const Component& level = levels[start - 1];
    if (SharedFolder cached = cache_.Find(KeyOf(folder.substr(0, level.start + level.text.size())))) {
      at = std::move(cached);
      break;
    }
    --start;
  }
  for (std::size_t k = start; k < levels.size(); ++k) {
    const Component& level = levels[k];
    if (IsStep(level.text)) {
      error = ERROR_INVALID_NAME;
      return nullptr;
    }
    FileHandle next;
    bool made = false;
    error = OpenFolderLevel(at->get(), WideName(level.text), 0, false, next, made);
    // A level that is missing is a path not found, as the system says of a path through it.
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
    if (error != 0) return nullptr;
    at = std::make_shared<const FileHandle>(std::move(next));
    cache_.Insert(KeyOf(folder.substr(0, level.start + level.text.size())), at);
  }
  return at;
}

std::string Win32FolderWalker::KeyOf(std::string_view folder) const { return SameFileKey(folder, style_); }

}  // namespace mv
