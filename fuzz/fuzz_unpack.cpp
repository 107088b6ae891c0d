// fuzz_unpack.cpp: the archive reader and the whole unpack command, on any archive and any
// name list, into a scratch folder through the real POSIX file system. After every run:
// nothing was made outside the output folder, no temporary is left, and every file that
// stands there holds exactly the bytes of the range of the first entry listed under it.
//
// Input: a little-endian 16-bit length L, L bytes of name list, then the archive. A record
// whose hash is a line number k of the list below its size gets line k's hash instead, so
// that the fuzzer reaches named entries without having to invert the hash.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/archive.h"
#include "core/error.h"
#include "core/messages.h"
#include "fuzz/fuzz_check.h"
#include "mvlib/mvlib.h"
#include "core/name_base.h"
#include "core/paths.h"
#include "platform/posix/file_system.h"
#include "core/unpack.h"

namespace {

namespace fs = std::filesystem;

// Stops the process before anything is made outside the output folder, or under a path
// whose components step out of it.
class GuardedFileSystem final : public mv::FileSystem {
 public:
  explicit GuardedFileSystem(std::string root) : root_(std::move(root)) {}
  const mv::PathStyle& Style() const override { return real_.Style(); }
  std::unique_ptr<mv::ReadableFile> OpenArchive(const std::string& path) override { return real_.OpenArchive(path); }
  std::string ReadTextFile(const std::string& path) override { return real_.ReadTextFile(path); }
  std::unique_ptr<mv::HeldFolder> HoldOutputFolder(const std::string& root, const std::function<void()>& waiting,
                                                   const std::function<bool()>& give_up) override {
    RequireInside(root);
    return real_.HoldOutputFolder(root, waiting, give_up);
  }
  std::unique_ptr<mv::HeldFolder> HoldFolderToRead(const std::string& root) override {
    return real_.HoldFolderToRead(root);
  }
  mv::PathKind Probe(const std::string& path) override { return real_.Probe(path); }
  std::error_code TooLongError() const override { return real_.TooLongError(); }
  mv::FolderOutcome CreateFolder(const std::string& path) override {
    RequireInside(path);
    return real_.CreateFolder(path);
  }
  std::unique_ptr<mv::NewFile> CreateNewFile(const std::string& target) override {
    RequireInside(target);
    return real_.CreateNewFile(target);
  }
  void RemoveFile(const std::string& path) override { real_.RemoveFile(path); }
  void RemoveEmptyFolder(const std::string& path) override { real_.RemoveEmptyFolder(path); }
  void EndNewFiles() override { real_.EndNewFiles(); }
  std::vector<mv::FolderItem> ListFolder(const std::string& folder) override { return real_.ListFolder(folder); }
  std::unique_ptr<mv::ReadableFile> OpenFile(const std::string& path) override { return real_.OpenFile(path); }
  std::optional<mv::FileIdentity> Identity(const std::string& path) override { return real_.Identity(path); }
  std::optional<mv::FileStamp> Stamp(const std::string& path) override { return real_.Stamp(path); }
  std::unique_ptr<mv::FolderLock> LockFolderOf(const std::string& path, const std::function<void()>& waiting,
                                               const std::function<bool()>& give_up) override {
    return real_.LockFolderOf(path, waiting, give_up);
  }
  std::unique_ptr<mv::NewFile> CreateReplacement(const std::string& target) override {
    RequireInside(target);
    return real_.CreateReplacement(target);
  }
  std::unique_ptr<mv::NewFile> CreateOverwrite(const std::string& target) override {
    RequireInside(target);
    return real_.CreateOverwrite(target);
  }

 private:
  // The output folder itself counts as inside: the first entry makes it, and an entry
  // without a file part names it as its target (and fails to create it).
  void RequireInside(std::string_view path) const {
    if (std::string(path) + "/" == root_) return;
    FUZZ_REQUIRE(path.starts_with(root_));
    path.remove_prefix(root_.size());
    std::size_t start = 0;
    while (start < path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      std::string_view part = path.substr(start, end - start);
      FUZZ_REQUIRE(part != "." && part != "..");
      start = end + 1;
    }
  }

  mv::PosixFileSystem real_;
  std::string root_;
};

class RowView final : public mv::UnpackView {
 public:
  void ClearRows() override { rows.clear(); }
  void AppendRow(const mv::ArchiveEntry& entry, const std::string& name) override { rows.push_back({entry, name}); }
  void ShowMessage(std::string_view, std::string_view, mv::MessageIcon) override {}
  bool ShouldRefresh() override { return true; }

  struct Row {
    mv::ArchiveEntry entry;
    std::string name;
  };
  std::vector<Row> rows;
};

// What an unpack may fail at on any input: a read, a write, or making a file or folder. Its
// text is the one its kind has.
bool AllowedError(const mv::Error& error) {
  switch (error.kind()) {
    case mv::ErrorKind::kRead: return error.what() == mv::kStreamReadError;
    case mv::ErrorKind::kWrite: return error.what() == mv::kStreamWriteError;
    case mv::ErrorKind::kCreate: return std::string_view(error.what()).starts_with("Cannot create file \"");
    case mv::ErrorKind::kOpen:
    case mv::ErrorKind::kOther: break;
  }
  return false;
}

// One scratch folder per process, removed when the fuzzer exits normally and kept after a
// crash, to be looked at.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/mvfuzz-XXXXXX";
    FUZZ_REQUIRE(::mkdtemp(pattern) != nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& ScratchRoot() {
  static const ScratchFolder scratch;
  return scratch.path();
}

void Check(const std::string& list, const std::string& archive) {
  const fs::path run = ScratchRoot() / "run";
  fs::remove_all(run);
  fs::create_directories(run);
  const std::string archive_path = (run / "data.dat").string();
  {
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(archive_path.c_str(), "wb"), std::fclose);
    FUZZ_REQUIRE(out && std::fwrite(archive.data(), 1, archive.size(), out.get()) == archive.size());
  }

  mv::NameBase names;
  names.names = mv::NameList::FromBytes(list);
  names.index = mv::HashIndex::Build(names.names);

  const std::string out_root = (run / "out").string() + "/";
  GuardedFileSystem guarded(out_root);
  RowView view;
  mv::UnpackSummary summary;
  bool failed = false;
  mv::ArchiveStatus result = mv::ArchiveStatus::kValid;
  try {
    result = mv::RunUnpack({archive_path, out_root, {}}, names, guarded, view, summary);
  } catch (const mv::Error& e) {
    FUZZ_REQUIRE(AllowedError(e));
    failed = true;
  }
  if (result == mv::ArchiveStatus::kInvalid) FUZZ_REQUIRE(view.rows.empty());

  // The first row listed under a target is the one that writes it.
  std::map<std::string, std::size_t> writer;
  for (std::size_t r = 0; r < view.rows.size(); ++r)
    writer.try_emplace(mv::ConfinedTarget(out_root, view.rows[r].name, guarded.Style()).path, r);

  for (const auto& item : fs::recursive_directory_iterator(run)) {
    const std::string path = item.path().string();
    if (path == archive_path) continue;
    FUZZ_REQUIRE(path.starts_with(out_root) || path + "/" == out_root);
    if (item.is_directory()) continue;
    FUZZ_REQUIRE(item.is_regular_file() && !item.is_symlink());
    // A file that no row claims, a temporary left behind included, breaks this.
    const auto found = writer.find(path);
    FUZZ_REQUIRE(found != writer.end());
    const mv::ArchiveEntry& entry = view.rows[found->second].entry;
    const std::uint64_t end = std::uint64_t{entry.offset} + entry.size;
    FUZZ_REQUIRE(entry.size == 0 || end <= archive.size());
    std::string content(entry.size, '\0');
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    FUZZ_REQUIRE(in && std::fread(content.data(), 1, content.size(), in.get()) == content.size());
    FUZZ_REQUIRE(std::fgetc(in.get()) == EOF);
    FUZZ_REQUIRE(entry.size == 0 || content == archive.substr(entry.offset, entry.size));
  }

  // Every entry before the one that failed stands complete; the one that failed left no file.
  for (const auto& [target, row] : writer) {
    const bool is_file = fs::is_regular_file(fs::symlink_status(target));
    if (failed && row + 1 == view.rows.size()) {
      FUZZ_REQUIRE(!is_file);
    } else {
      FUZZ_REQUIRE(is_file);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t list_size = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::string list(reinterpret_cast<const char*>(data + 2), list_size);
  std::string archive(reinterpret_cast<const char*>(data + 2 + list_size), size - 2 - list_size);

  const mv::NameList lines = mv::NameList::FromBytes(list);
  if (archive.size() >= mv::kHeaderSize) {
    const std::span<std::byte> bytes = std::as_writable_bytes(std::span(archive));
    const std::uint64_t count = mv::DecodeHeader(bytes).entry_count;
    for (std::uint64_t i = 0; i < count && mv::kHeaderSize + mv::kEntrySize * (i + 1) <= archive.size(); ++i) {
      const std::span<std::byte> record = bytes.subspan(mv::kHeaderSize + mv::kEntrySize * i, mv::kEntrySize);
      mv::ArchiveEntry entry = mv::DecodeEntry(record);
      if (entry.name_hash >= lines.size()) continue;
      entry.name_hash = mv_gethash(6, lines.c_str(entry.name_hash));
      const mv::EntryBytes encoded = mv::EncodeEntry(entry);
      std::copy(encoded.begin(), encoded.end(), record.begin());
    }
  }
  Check(list, archive);
  return 0;
}
