// win32/temporaries.cpp: the folders of a run's temporaries, made, swept and removed by handle.
#include "platform/win32/temporaries.h"

#include <optional>
#include <random>
#include <utility>

#include "core/error.h"
#include "core/messages.h"
#include "core/temporary_name.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_system.h"
#include "platform/win32/native.h"

namespace mv {

namespace {

// Folders of temporaries whose handles are kept at most, as many as the folder levels the
// walker keeps (platform/win32/folders.h).
constexpr std::size_t kKeptTemporaries = kCachedFolders;

std::wstring TemporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return WideName(TemporaryFileName(::GetCurrentProcessId(), random()));
}

std::wstring RunFolderName() { return WideName(TemporaryFolderName(::GetCurrentProcessId())); }

// True unless the process is known to be gone; one that exists but cannot be asked counts as alive.
bool ProcessMayRun(DWORD pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

// Removes from folder the folders of temporaries that processes now gone left there. Their
// temporaries went with their handles, so such a folder is empty; one that holds anything (a
// file moved in, one left by a kill just before its move) stays, as does a link of the
// folder's name, which is never entered nor removed.
void RemoveGoneRunsFolders(HANDLE folder) {
  for (const Listed& found : ListedItems(folder, WideName(".mvdat-*.tmp"))) {
    if ((found.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (found.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      continue;
    const std::optional<unsigned long> pid = TemporaryFolderWriter(CodePageText(found.name));
    if (!pid || *pid == ::GetCurrentProcessId() || ProcessMayRun(*pid)) continue;
    FileHandle gone;
    bool made = false;
    if (OpenFolderLevel(folder, found.name, DELETE, false, gone, made) == 0) SetDeletedOnClose(gone.get(), true);
  }
}

}  // namespace

RunTemporaries::RunTemporaries(const PathStyle& style, Locator locate) : style_(style), locate_(std::move(locate)) {}

SharedFolder RunTemporaries::For(const Place& place, const std::string& target) {
  const std::string_view folder = SplitPath(target, style_).folder;
  const std::string key = SameFileKey(folder, style_);
  std::lock_guard<std::mutex> lock(mutex_);
  auto known = temporaries_.find(key);
  if (known != temporaries_.end() && known->second.held) return known->second.held;
  // The first new file of a run in a folder clears what stopped runs left there.
  if (known == temporaries_.end()) RemoveGoneRunsFolders(place.folder->get());
  // One of an earlier process of this id is taken over, but never a link of its name.
  FileHandle temporaries;
  bool made = false;
  const DWORD error =
      OpenFolderLevel(place.folder->get(), RunFolderName(), FILE_WRITE_ATTRIBUTES, true, temporaries, made);
  if (error != 0) throw CreateError(target, Win32Code(error));
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
  ::SetFileInformationByHandle(temporaries.get(), FileBasicInfo, &basic, sizeof basic);
  if (known == temporaries_.end()) known = temporaries_.emplace(key, Temporaries{std::string(folder), {}, {}}).first;
  known->second.parent = place.folder;
  known->second.held = std::make_shared<const FileHandle>(std::move(temporaries));
  // As many kept as folder levels: the oldest lets go of its handles, and is opened again
  // should another file go there.
  kept_.push_back(key);
  if (kept_.size() > kKeptTemporaries) {
    Temporaries& oldest = temporaries_.at(kept_.front());
    oldest.parent.reset();
    oldest.held.reset();
    kept_.pop_front();
  }
  return known->second.held;
}

void RunTemporaries::RemoveIn(const std::string& folder) {
  // The run's own folder of temporaries there, empty once their files are placed or dropped,
  // keeps no folder that the run would remove.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto known = temporaries_.find(SameFileKey(WithTrailingSeparator(folder, style_), style_));
  if (known != temporaries_.end() && Remove(known->second)) {
    std::erase(kept_, known->first);
    temporaries_.erase(known);
  }
}

void RunTemporaries::RemoveAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A folder that still holds a file (one not yet committed or dropped) stays.
  for (auto& [folder, temporaries] : temporaries_) Remove(temporaries);
  temporaries_.clear();
  kept_.clear();
}

bool RunTemporaries::Remove(Temporaries& temporaries) {
  FileHandle folder;
  bool made = false;
  if (!temporaries.parent) {
    Place place;
    DWORD error = 0;
    if (!locate_(temporaries.folder, place, error)) return false;
    if (place.name.empty()) {
      temporaries.parent = place.folder;
    } else {
      if (OpenFolderLevel(place.folder->get(), WideName(place.name), 0, false, folder, made) != 0) return false;
      temporaries.parent = std::make_shared<const FileHandle>(std::move(folder));
    }
  }
  return OpenFolderLevel(temporaries.parent->get(), RunFolderName(), DELETE, false, folder, made) == 0 &&
         SetDeletedOnClose(folder.get(), true);
}

FileHandle CreateTemporaryFile(const SharedFolder& temporaries, const std::string& target) {
  // The folder is hidden, not the file: a file keeps its attributes when it is moved.
  const NtOpen how{.access = GENERIC_WRITE | DELETE, .share = 0, .disposition = FILE_CREATE,
                   .options = FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, .attributes = FILE_ATTRIBUTE_NORMAL};
  // A temporary that a kill left under the same name (an earlier process of the same id, the
  // same random number) holds it: the next one is tried.
  for (unsigned attempt = 0;; ++attempt) {
    FileHandle file;
    const DWORD error = OpenAt(temporaries->get(), TemporaryName(), how, file);
    if (error == 0) {
      if (!SetDeletedOnClose(file.get(), true)) {
        const DWORD failure = ::GetLastError();
        file.Close();
        throw CreateError(target, Win32Code(failure));
      }
      return file;
    }
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 16)
      throw CreateError(target, Win32Code(error));
  }
}

}  // namespace mv
