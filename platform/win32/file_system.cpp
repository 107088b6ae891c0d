// win32_file_system.cpp: files, folders and no-replace placement of new files with Win32 byte (A) calls.
#include "platform/win32/file_system.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "core/error.h"
#include "core/messages.h"
#include "core/name_list.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/native.h"

namespace mv {

bool IsDeviceOrStreamBelow(std::string_view below, const PathStyle& style) {
  ComponentIterator components(below, style, Separators::kFolderOrDrive);
  while (std::optional<Component> c = components.Next())
    if (c->separator == ':' || IsReservedDeviceName(c->text)) return true;
  return false;
}

bool IsDeviceOrStreamPath(std::string_view path, const PathStyle& style) {
  // The one ":" that names no stream is a drive's, at the very start (after "\\?\" if any).
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  const char drive = path.empty() ? '\0' : path[0];
  const bool has_drive = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (has_drive && path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return IsDeviceOrStreamBelow(path, style);
}

PathStyle Win32PathStyle(unsigned code_page) {
  PathStyle style = PathStyle::Windows();
  // What the "\\?\" form reaches, less that prefix itself.
  style.longest_path = 32767 - 4;
  for (unsigned byte = 0x80; byte < 0x100; ++byte)
    style.lead_byte[byte] = ::IsDBCSLeadByteEx(code_page, static_cast<BYTE>(byte)) != 0;
  return style;
}

namespace {

// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kMaxTransfer = 1u << 30;

// path, bytes of the system's code page, as the wide (W) calls take it at any length: the byte
// (A) calls stop at MAX_PATH even in the "\\?\" form. A long path gets that form (up to
// 32,767 characters), made absolute and with "\" between folders first, as the form reads
// every character literally. Messages keep the path as it was given.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide;
  if (!path.empty()) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    wide.resize(static_cast<std::size_t>(length));
    ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  }
  constexpr std::size_t kShortEnough = MAX_PATH - 12;  // what CreateDirectory takes without the form
  if (wide.size() < kShortEnough || wide.starts_with(L"\\\\?\\")) return wide;
  std::wstring full(wide.size() + MAX_PATH, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(SystemPath(path).c_str()); }

bool IsFolderAt(const Place& place) {
  if (place.name.empty()) return true;
  const std::optional<DWORD> attributes = AttributesAt(place.folder->get(), WideName(place.name));
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

constexpr const char* kLockName = ".mvdat-lock";

// The lock file of a held output folder: the run holds it open with no other opener.
bool IsLockFile(const Place& place, const PathStyle& style) {
  return place.top && SameFileKey(place.name, style) == SameFileKey(kLockName, style);
}

class Win32ReadableFile final : public ReadableFile {
 public:
  explicit Win32ReadableFile(HANDLE handle) : file_(handle) {}

  std::uint64_t Size() override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size)) throw StreamReadError(LastErrorCode());
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  // Each read names its own 64-bit offset, so offsets of 2 GiB and more are plain positions
  // and no file pointer is shared between the table and the data ranges.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const auto want = static_cast<DWORD>(std::min(buffer.size() - done, kMaxTransfer));
      DWORD got = 0;
      if (const DWORD error = ReadAtOffset(file_.get(), offset + done, buffer.data() + done, want, got); error != 0)
        throw StreamReadError(Win32Code(error));
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  FileHandle file_;
};

enum class Placement { kBesideExisting, kReplacing };

// A file written under a temporary name in the hidden folder of its run's temporaries, beside
// its target, and moved by its handle into the handle of its target's folder by Commit: only
// where nothing stands, or over a file that stands there for a replacement. Until then the
// system deletes it when its handle closes, however the process ends (killed, Ctrl-C), so no
// run leaves a temporary that a later one would have to tell from a user's file.
class Win32NewFile final : public NewFile {
 public:
  Win32NewFile(FileHandle file, Place place, std::string target, Placement placement)
      : file_(std::move(file)), place_(std::move(place)), target_(std::move(target)), placement_(placement) {}
  ~Win32NewFile() override { Discard(); }

  void Write(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const auto want = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
      DWORD put = 0;
      if (!::WriteFile(file_.get(), bytes.data(), want, &put, nullptr)) Fail(StreamWriteError(LastErrorCode()));
      if (put == 0) Fail(StreamWriteError());
      bytes = bytes.subspan(put);
    }
  }

  bool Commit() override {
    const bool replacing = placement_ == Placement::kReplacing;
    // A replacement reaches the disk before it takes the name, so the target never holds less
    // than its old content or the whole new one.
    if ((replacing && !::FlushFileBuffers(file_.get())) || !SetDeletedOnClose(file_.get(), false))
      Fail(StreamWriteError(LastErrorCode()));
    // One move, without a look first: where a file stands already, its failure is the skip.
    const DWORD error = MoveTo(file_.get(), place_.folder->get(), WideName(place_.name), replacing);
    if (error == 0) {
      file_.Close();
      // The folder's handle goes too: a folder that the run removes goes once its last closes.
      place_.folder.reset();
      return true;
    }
    if (IsFolderAt(place_)) Fail(CreateError(target_, Win32Code(ERROR_ACCESS_DENIED)));
    if (replacing || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS))
      Fail(CreateError(target_, Win32Code(error)));
    Discard();
    return false;
  }

 private:
  // Closes the temporary, deleted unless it took its name.
  void Discard() {
    if (file_.valid()) SetDeletedOnClose(file_.get(), true);
    file_.Close();
    place_.folder.reset();
  }

  [[noreturn]] void Fail(const Error& error) {
    Discard();
    throw error;
  }

  FileHandle file_;
  Place place_;
  std::string target_;
  Placement placement_;
};

// What the listing of folder says item is. A file is opened to tell it from a link to a file,
// which Wine lists as the file it leads to (IsOwnFile); one that cannot be opened is a file,
// whose reading then fails with its own open error.
PathKind ListedKind(HANDLE folder, const Listed& item) {
  if ((item.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::kLink;
  if ((item.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
  const NtOpen how{.access = FILE_READ_ATTRIBUTES, .disposition = FILE_OPEN,
                   .options = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT};
  FileHandle file;
  if (OpenAt(folder, item.name, how, file) != 0) return PathKind::kFile;
  return IsOwnFile(folder, item.name, file.get()) ? PathKind::kFile : PathKind::kLink;
}

// The user's own path, which may hold any folder name that Windows takes.
FileHandle OpenForReading(const std::string& path, DWORD share) {
  FileHandle file(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw OpenError(path, LastErrorCode());
  return file;
}

// temporaries: RunTemporaries::For(place).
std::unique_ptr<NewFile> StartNewFile(const std::string& target, Place place, const SharedFolder& temporaries,
                                      Placement placement) {
  return std::make_unique<Win32NewFile>(CreateTemporaryFile(temporaries, target), std::move(place), target, placement);
}

}  // namespace

Win32FileSystem::Win32FileSystem()
    : style_(Win32PathStyle(CP_ACP)),
      temporaries_(style_, [this](const std::string& path, Place& place, DWORD& error) {
        return Locate(path, place, error);
      }) {}

Win32FileSystem::~Win32FileSystem() { EndNewFiles(); }

void Win32FileSystem::EndNewFiles() { temporaries_.RemoveAll(); }

std::unique_ptr<ReadableFile> Win32FileSystem::OpenArchive(const std::string& path) {
  // No sharing: while the archive is read no other program can open it.
  return std::make_unique<Win32ReadableFile>(OpenForReading(path, 0).release());
}

std::string Win32FileSystem::ReadTextFile(const std::string& path) {
  // Others may go on reading the file, but none may be writing it, now or while it is read.
  FileHandle file = OpenForReading(path, FILE_SHARE_READ);
  // A pipe has no size: its text grows as it comes.
  LARGE_INTEGER size{};
  const bool sized = ::GetFileType(file.get()) == FILE_TYPE_DISK;
  if (sized && !::GetFileSizeEx(file.get(), &size)) throw OpenError(path, LastErrorCode());
  std::string text;
  char chunk[65536];
  for (bool first = true;; first = false) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;  // the writing end of a pipe closed
      throw StreamReadError(LastErrorCode());
    }
    if (got == 0) break;
    // Room for the whole size once the first chunk held no zero byte (a sparse file of zeros needs
    // no room); one spare byte lets the name list end its last line in place. A size the
    // address space cannot hold fails as any allocation does.
    if (!AppendTextChunk(text, std::string_view(chunk, got))) break;
    if (first && sized) {
      if (static_cast<unsigned long long>(size.QuadPart) >= text.max_size()) throw std::bad_alloc();
      text.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
    }
  }
  return text;
}

PathKind Win32FileSystem::Probe(const std::string& path) {
  if (IsRefused(path)) return PathKind::kMissing;
  std::string_view below;
  if (!HeldAbove(path, below)) {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
  }
  Place place;
  DWORD error = 0;
  if (!Locate(path, place, error) || IsLockFile(place, style_)) return PathKind::kMissing;
  if (place.name.empty()) return PathKind::kFolder;
  const std::optional<DWORD> attributes = AttributesAt(place.folder->get(), WideName(place.name));
  if (!attributes) return PathKind::kMissing;
  return (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
}

namespace {

// A folder opened by the user's own path, as it is spelled (a link in it followed), for its
// attributes and the walks and listings below it.
FileHandle OpenFolderByPath(const std::string& folder) {
  return FileHandle(::CreateFileW(SystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Holds an output folder through a lock file in it that no other opener may share; the
// system deletes the file when its handle closes, however the process ends. A folder that
// refuses the lock file is held without it (an invalid handle).
using Win32HeldFolder = HolderOf<Win32FolderWalker, FileHandle>;

std::unique_ptr<HeldFolder> NothingHeld(std::error_code reason) { return std::make_unique<Win32HeldFolder>(reason); }

// What the open of the lock file gives when another run holds the folder: its lock file open
// without sharing, or being deleted as that run lets go. The second maps to the Win32 code of
// a folder that refuses the file (read-only, or no right to make files there), which the
// status tells apart.
constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr NTSTATUS kDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS kAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kMediaWriteProtected = static_cast<NTSTATUS>(0xC00000A2);

// How often a run that waits for another run's output folder asks again: the system tells no
// waiter when a handle closes.
constexpr DWORD kWaitStepMs = 50;

enum class Locked { kHeld, kGivenUp, kFailed };

// Opens the lock file of the folder whose handle is given, without sharing and deleted with its
// handle, telling waiting once when another run holds it open. A folder that refuses the file
// (read-only, or no right to make files there) is held without it: an invalid handle. kFailed
// leaves the Win32 code in error.
Locked OpenLockFile(HANDLE folder, const std::function<void()>& waiting, const std::function<bool()>& give_up,
                    FileHandle& lock, DWORD& error) {
  const NtOpen how{.access = GENERIC_WRITE | DELETE, .share = 0, .disposition = FILE_OPEN_IF,
                   .options = FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE, .attributes = FILE_ATTRIBUTE_HIDDEN};
  bool told = false;
  for (;;) {
    NTSTATUS status = 0;
    error = OpenAt(folder, WideName(kLockName), how, lock, &status);
    if (error == 0 || status == kAccessDenied || status == kMediaWriteProtected) return Locked::kHeld;
    if (status != kSharingViolation && status != kDeletePending) return Locked::kFailed;
    if (!told) waiting();
    told = true;
    if (give_up && give_up()) return Locked::kGivenUp;
    ::Sleep(kWaitStepMs);
  }
}

// A folder's lock: its lock file, held open.
class Win32FolderLock final : public FolderLock {
 public:
  explicit Win32FolderLock(FileHandle lock) : lock_(std::move(lock)) {}

 private:
  FileHandle lock_;
};

}  // namespace

std::unique_ptr<HeldFolder> Win32FileSystem::HoldOutputFolder(const std::string& root,
                                                              const std::function<void()>& waiting,
                                                              const std::function<bool()>& give_up) {
  const std::string folder = WithTrailingSeparator(root.empty() ? std::string(".") : root, style_);
  // The folder and the missing ones above it, outermost first: the user's own path.
  std::vector<std::string> missing;
  for (std::string at = folder; !at.empty();) {
    while (EndsWithSeparator(at, style_)) at.pop_back();
    if (at.empty() || (at.size() == 2 && at[1] == ':') || Attributes(at) != INVALID_FILE_ATTRIBUTES) break;
    missing.push_back(at);
    at = std::string(SplitPath(at, style_).folder);
  }
  bool made = false;
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    made = ::CreateDirectoryW(SystemPath(*level).c_str(), nullptr) != 0;
    if (!made && ::GetLastError() != ERROR_ALREADY_EXISTS) return NothingHeld(LastErrorCode());
  }
  // Resolved once: the folder itself may be a link, what lies below it is walked by handle.
  FileHandle handle = OpenFolderByPath(folder);
  if (!handle.valid()) return NothingHeld(LastErrorCode());
  FileHandle lock;
  DWORD error = 0;
  switch (OpenLockFile(handle.get(), waiting, give_up, lock, error)) {
    case Locked::kHeld:
      break;
    case Locked::kGivenUp:
      return std::make_unique<Win32HeldFolder>(Win32HeldFolder::GivenUp());
    case Locked::kFailed:
      return NothingHeld(Win32Code(error));
  }
  // Held with the lock file, or without it where the folder refuses it: then nothing can be
  // made there, and the first entry that must be written ends the run with its create error.
  auto walker = std::make_shared<Win32FolderWalker>(folder, std::move(handle), style_, kCachedFolders);
  auto holder = std::make_unique<Win32HeldFolder>(held_, std::move(walker), std::move(lock), made);
  if (!holder->Added()) return NothingHeld(Win32Code(ERROR_TOO_MANY_OPEN_FILES));
  return holder;
}

std::unique_ptr<FolderLock> Win32FileSystem::LockFolderOf(const std::string& path, const std::function<void()>& waiting,
                                                          const std::function<bool()>& give_up) {
  const std::string_view parent = SplitPath(path, style_).folder;
  const std::string folder = parent.empty() ? std::string(".\\") : std::string(parent);
  FileHandle handle(::CreateFileW(SystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) throw OpenError(folder, LastErrorCode());
  FileHandle lock;
  DWORD error = 0;
  switch (OpenLockFile(handle.get(), waiting, give_up, lock, error)) {
    case Locked::kHeld:
      return std::make_unique<Win32FolderLock>(std::move(lock));
    case Locked::kGivenUp:
      return nullptr;
    case Locked::kFailed:
      break;
  }
  throw OpenError(folder, Win32Code(error));
}

std::unique_ptr<HeldFolder> Win32FileSystem::HoldFolderToRead(const std::string& root) {
  const std::string folder = WithTrailingSeparator(root.empty() ? std::string(".") : root, style_);
  // Resolved once: the folder itself may be a link, what lies below it is walked by handle.
  FileHandle handle = OpenFolderByPath(folder);
  if (!handle.valid()) return NothingHeld(LastErrorCode());
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) return NothingHeld(LastErrorCode());
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return NothingHeld(Win32Code(ERROR_DIRECTORY));
  auto walker = std::make_shared<Win32FolderWalker>(folder, std::move(handle), style_, kCachedFolders);
  auto holder = std::make_unique<Win32HeldFolder>(reading_, std::move(walker), FileHandle(), false);
  if (!holder->Added()) return NothingHeld(Win32Code(ERROR_TOO_MANY_OPEN_FILES));
  return holder;
}

HeldFolders<Win32FolderWalker>::Found Win32FileSystem::HeldAbove(const std::string& path, std::string_view& below) {
  return held_.Above(path, style_, below);
}

bool Win32FileSystem::IsRefused(const std::string& path) {
  std::string_view below;
  return HeldAbove(path, below) && IsDeviceOrStreamBelow(below, style_);
}

bool Win32FileSystem::Locate(const std::string& path, Place& place, DWORD& error) {
  std::string_view below;
  if (auto walker = HeldAbove(path, below)) return walker->Locate(below, place, error);
  // Not below a held folder: the user's own path, its folder opened as it is spelled.
  std::string_view whole = path;
  while (EndsWithSeparator(whole, style_)) whole.remove_suffix(1);
  const PathParts parts = SplitPath(whole, style_);
  const std::string folder = parts.folder.empty() ? std::string(".") : std::string(parts.folder);
  FileHandle handle = OpenFolderByPath(folder);
  if (!handle.valid()) {
    // A folder that is missing is a path not found, as the system says of a path through it.
    error = ::GetLastError() == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ::GetLastError();
    return false;
  }
  place.folder = std::make_shared<const FileHandle>(std::move(handle));
  place.name = std::string(parts.file);
  place.top = false;
  return true;
}

FolderOutcome Win32FileSystem::CreateFolder(const std::string& folder) {
  if (IsRefused(folder)) return {FolderOutcome::kFailed, Win32Code(ERROR_INVALID_NAME)};
  bool made = false;
  DWORD error = 0;
  std::string_view below;
  if (auto walker = HeldAbove(folder, below)) {
    error = MakeFolderBelow(*walker, below, made);
  } else {
    Place place;
    FileHandle opened;
    if (Locate(folder, place, error))
      error = place.name.empty() ? 0 : OpenFolderLevel(place.folder->get(), WideName(place.name), 0, true, opened, made);
  }
  if (error != 0) return {FolderOutcome::kFailed, Win32Code(error)};
  return {made ? FolderOutcome::kMade : FolderOutcome::kFound, {}};
}

std::error_code Win32FileSystem::TooLongError() const { return Win32Code(ERROR_FILENAME_EXCED_RANGE); }

namespace {

std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& path) {
  FileHandle file(::CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> Win32FileSystem::Identity(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(path);
  if (!info) return std::nullopt;
  return IdentityOf(*info);
}

std::optional<FileStamp> Win32FileSystem::Stamp(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(path);
  if (!info) return std::nullopt;
  return FileStamp{IdentityOf(*info), (static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow,
                   static_cast<std::int64_t>((static_cast<std::uint64_t>(info->ftLastWriteTime.dwHighDateTime) << 32) |
                                             info->ftLastWriteTime.dwLowDateTime)};
}

Place Win32FileSystem::NewFilePlace(const std::string& target, bool look_first) {
  if (IsRefused(target)) throw CreateError(target, Win32Code(ERROR_INVALID_NAME));
  Place place;
  DWORD error = 0;
  if (!Locate(target, place, error)) throw CreateError(target, Win32Code(error));
  // The run holds its lock file open with no other opener, which is what the system says of it.
  if (IsLockFile(place, style_)) throw CreateError(target, Win32Code(ERROR_SHARING_VIOLATION));
  // A file cannot be made where a folder stands; the system says so with "access denied".
  if (look_first && IsFolderAt(place)) throw CreateError(target, Win32Code(ERROR_ACCESS_DENIED));
  return place;
}

std::unique_ptr<NewFile> Win32FileSystem::CreateNewFile(const std::string& target) {
  Place place = NewFilePlace(target, true);
  SharedFolder temporaries = temporaries_.For(place, target);
  return StartNewFile(target, std::move(place), temporaries, Placement::kBesideExisting);
}

std::unique_ptr<NewFile> Win32FileSystem::CreateNewFileCheckedAtCommit(const std::string& target) {
  // Commit finds a folder at the target as well; the look is left to it.
  Place place = NewFilePlace(target, false);
  SharedFolder temporaries = temporaries_.For(place, target);
  return StartNewFile(target, std::move(place), temporaries, Placement::kBesideExisting);
}

std::unique_ptr<NewFile> Win32FileSystem::CreateReplacement(const std::string& target) {
  // A device's name (NUL, CON, COM1, ...) names no file to replace: the move by handle would
  // make a plain file of that name, which the user's programs then cannot reach.
  if (IsReservedDeviceName(SplitPath(target, style_).file)) throw OpenError(target, kNotRegularFile);
  Place place = NewFilePlace(target, true);
  SharedFolder temporaries = temporaries_.For(place, target);
  return StartNewFile(target, std::move(place), temporaries, Placement::kReplacing);
}

// The move that places a replacement replaces a link at the target itself, as any file.
std::unique_ptr<NewFile> Win32FileSystem::CreateOverwrite(const std::string& target) {
  return Win32FileSystem::CreateReplacement(target);
}

void Win32FileSystem::RemoveFile(const std::string& path) {
  std::string_view below;
  if (!HeldAbove(path, below)) {
    ::DeleteFileW(SystemPath(path).c_str());
    return;
  }
  Place place;
  DWORD error = 0;
  if (!Locate(path, place, error) || place.name.empty() || IsLockFile(place, style_)) return;
  NtOpen how;
  how.access = DELETE;
  how.options = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
  FileHandle file;
  if (OpenAt(place.folder->get(), WideName(place.name), how, file) == 0) SetDeletedOnClose(file.get(), true);
}

void Win32FileSystem::RemoveEmptyFolder(const std::string& path) {
  temporaries_.RemoveIn(path);
  std::string_view below;
  auto walker = HeldAbove(path, below);
  if (!walker) {
    ::RemoveDirectoryW(SystemPath(path).c_str());
    return;
  }
  walker->Forget(below);
  Place place;
  DWORD error = 0;
  FileHandle folder;
  bool made = false;
  if (walker->Locate(below, place, error) && !place.name.empty() &&
      OpenFolderLevel(place.folder->get(), WideName(place.name), DELETE, false, folder, made) == 0)
    SetDeletedOnClose(folder.get(), true);
}

bool Win32FileSystem::LocateToRead(const std::string& path, Place& place, DWORD& error) {
  std::string_view below;
  if (auto walker = reading_.Above(path, style_, below))
    return walker->Locate(below, place, error);
  return Locate(path, place, error);
}

SharedFolder Win32FileSystem::OpenFolderToList(const std::string& folder, DWORD& error) {
  std::string_view below;
  auto walker = reading_.Above(folder, style_, below);
  if (!walker) {
    FileHandle handle = OpenFolderByPath(folder.empty() ? std::string(".") : folder);
    error = handle.valid() ? 0 : ::GetLastError();
    return handle.valid() ? std::make_shared<const FileHandle>(std::move(handle)) : nullptr;
  }
  Place place;
  if (!walker->Locate(below, place, error)) return nullptr;
  if (place.name.empty()) return place.folder;
  // The level itself, from its parent's handle and checked not to be a link.
  FileHandle level;
  bool made = false;
  error = OpenFolderLevel(place.folder->get(), WideName(place.name), 0, false, level, made);
  return error == 0 ? std::make_shared<const FileHandle>(std::move(level)) : nullptr;
}

std::unique_ptr<ReadableFile> Win32FileSystem::OpenFile(const std::string& path) {
  // Relative to its folder, the link at its place itself and not where it leads: such a file is
  // refused, so that nothing outside the folder is read through it.
  Place place;
  DWORD error = 0;
  if (!LocateToRead(path, place, error)) throw OpenError(path, Win32Code(error));
  const std::wstring name = WideName(place.name);
  const NtOpen how{.access = GENERIC_READ, .share = FILE_SHARE_READ, .disposition = FILE_OPEN,
                   .options = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT};
  FileHandle file;
  if (const DWORD failed = OpenAt(place.folder->get(), name, how, file); failed != 0)
    throw OpenError(path, Win32Code(failed));
  if (!IsOwnFile(place.folder->get(), name, file.get())) throw OpenError(path, Win32Code(ERROR_CANT_ACCESS_FILE));
  return std::make_unique<Win32ReadableFile>(file.release());
}

std::vector<FolderItem> Win32FileSystem::ListFolder(const std::string& folder) {
  DWORD error = 0;
  const SharedFolder handle = OpenFolderToList(folder, error);
  if (!handle) throw OpenError(folder, Win32Code(error));
  const std::vector<Listed> listed = ListedItems(handle->get(), L"*", &error);
  if (error != 0) throw OpenError(folder, Win32Code(error));
  std::vector<FolderItem> items;
  for (const Listed& item : listed) {
    const std::string name = CodePageText(item.name);
    if (name == "." || name == "..") continue;
    items.push_back({name, ListedKind(handle->get(), item)});
  }
  return items;
}

}  // namespace mv
