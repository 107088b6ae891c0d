// entry_writer.cpp: entries written one at a time or through the pipeline, in table order.
#include "core/entry_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "core/error.h"
#include "core/messages.h"
#include "core/paths.h"

namespace mv {

namespace {

// How many entries the pipeline of so many writers holds at once: enough that this thread
// sleeps once for many results, and that the writers still have work while it waits to be
// woken on a busy machine (W1 on 2 cores: about 4,900 context switches a run with 32 for each
// writer, 1,100 with 256).
std::size_t Window(unsigned writers) {
  constexpr std::size_t kQueuedPerWriter = 256;
  return writers > 1 ? kQueuedPerWriter * writers : 0;
}

// The most bytes of entries in the pipeline at once: a run that stops or fails finishes the
// entries of its window first, which a window of large entries would make long. An entry
// counts as an eighth of that at most, so that eight large ones are written at once and the
// small ones after them go on beside them.
constexpr std::uint64_t kWindowBytes = std::uint64_t{64} << 20;
std::uint64_t WindowBytesOf(const ArchiveEntry& entry) { return std::min<std::uint64_t>(entry.size, kWindowBytes / 8); }

// What became of an entry of the default policy: placed, or a file found at its target, which
// an earlier entry of the run put there or which stood before.
EntryOutcome DefaultOutcome(bool placed, bool earlier_name) {
  if (placed) return EntryOutcome::kWritten;
  return earlier_name ? EntryOutcome::kSharedName : EntryOutcome::kSkipped;
}

}  // namespace

void EntryWriter::TargetSet::Reserve(std::size_t keys) {
  std::size_t slots = 1024;
  while (4 * keys > 3 * slots) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

bool EntryWriter::TargetSet::Insert(std::uint64_t key) {
  if (4 * (count_ + 1) > 3 * slots_.size()) Rehash(slots_.empty() ? 1024 : 2 * slots_.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(key) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == key) return false;
    if (slots_[i] == 0) {
      slots_[i] = key;
      ++count_;
      return true;
    }
  }
}

void EntryWriter::TargetSet::Rehash(std::size_t slots) {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(slots, 0);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint64_t hash : old) {
    if (hash == 0) continue;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = hash;
  }
}

EntryWriter::EntryWriter(FileSystem& fs, ReadableFile& archive, UnpackView& view, UnpackSummary& summary,
                         unsigned writers, std::uint32_t entry_count, std::string output_root, WritePolicy policy)
    : fs_(fs), archive_(archive), view_(view), summary_(summary), root_(std::move(output_root)),
      buffer_(kCopyBufferSize), busy_(Window(writers)), policy_(policy) {
  // Room for a target of every entry from the start: the table of targets is not copied into
  // a larger one as the run goes, which would hold both at once (a million: 8 and 16 MiB).
  if (!policy_.dry_run && !policy_.replace_existing) targets_.Reserve(entry_count);
  if (writers > 1)
    pipeline_ = std::make_unique<EntryPipeline>(
        writers, Window(writers), kCopyBufferSize,
        [this](const EntryPipeline::Job& job, std::span<std::byte> buffer) {
          return WriteEntry(fs_, false, job.target, archive_, job.entry, buffer);
        });
}

std::unique_ptr<HeldFolder> EntryWriter::HoldHandlingEvents() {
  // The hold waits for as long as another run holds the folder. It waits on a thread of its
  // own, so that this one, the view's, shows the notice and goes on handling the view's
  // events: the window answers, draws and moves while it waits.
  constexpr std::chrono::milliseconds kEventsInterval{30};
  std::atomic<bool> waiting{false};
  std::atomic<bool> give_up{false};
  std::future<std::unique_ptr<HeldFolder>> hold = std::async(std::launch::async, [this, &waiting, &give_up] {
    return fs_.HoldOutputFolder(root_, [&] { waiting = true; }, [&] { return give_up.load(); });
  });
  bool told = false;
  auto tell = [&] {
    if (told || !waiting) return;
    told = true;
    view_.ShowNotice(WaitingForFolderText(root_));
  };
  while (hold.wait_for(kEventsInterval) != std::future_status::ready) {
    tell();
    if (!told) continue;
    view_.ProcessEvents();
    if (view_.StopWaiting()) give_up = true;
  }
  tell();
  return hold.get();
}

void EntryWriter::HoldOutputFolder(std::uint32_t index, const ArchiveEntry& entry, const Target& target,
                                   std::string& name) {
  held_ = HoldHandlingEvents();
  if (held_->GaveUp()) return;
  if (const std::error_code failure = held_->Failure())
    FailHere(index, entry, std::move(name), std::make_exception_ptr(CreateError(target.path, failure)));
  folders_.emplace(fs_, root_, held_->Made());
}

void EntryWriter::FailHere(std::uint32_t index, const ArchiveEntry& entry, std::string name,
                           std::exception_ptr error) {
  Finish();
  view_.AppendRow(entry, name);
  ++summary_.listed;
  throw EntryFailure{index, std::move(name), std::move(error)};
}

void EntryWriter::Add(std::uint32_t index, const ArchiveEntry& entry, std::string name, Target target) {
  // A dry run makes nothing, the output folder included, so it holds none.
  if (!held_ && !policy_.dry_run) HoldOutputFolder(index, entry, target, name);
  if (GaveUp()) return;
  // Checked before any folder is made for it: a target the system cannot take leaves nothing.
  if (!WithinLengthLimits(target.path, fs_.Style()))
    FailHere(index, entry, std::move(name),
             std::make_exception_ptr(CreateError(target.path, fs_.TooLongError())));
  if (policy_.dry_run || policy_.replace_existing) return PlaceHere(index, entry, std::move(name), target);
  const std::uint64_t key = WriteWaitKey(target.path);
  std::optional<FolderState> folder = folders_->Known(target.folder);
  // The hazard is judged before the folder is made: making it could turn a file that is
  // still being written into a folder's place.
  if (pipeline_ && Hazard(key, target, folder.has_value())) Finish();
  const std::size_t folders_before = folders_->Created().size();
  if (!folder) {
    folder = folders_->Make(target.folder);
    if (folder == FolderState::kFailed)
      FailHere(index, entry, std::move(name),
               std::make_exception_ptr(CreateError(target.path, folders_->Failure())));
    const std::vector<std::string>& created = folders_->Created();
    for (std::size_t k = folders_before; k < created.size(); ++k) targets_.Insert(WriteWaitKey(created[k]));
  }
  // Whether the run has put anything at the target before: an earlier entry's file, or a
  // folder it made for other entries.
  const bool taken = !targets_.Insert(key);
  // A file found at the target of an entry is one that an earlier entry of this run placed
  // when the run made its folder (under another spelling where the file system folds more
  // than the key does); in a folder that stood before, when the run took the target before.
  const bool made = folder == FolderState::kMade;
  const bool earlier_name = made || taken;
  // Without a look only where the run knows that nothing stands at the target: in a folder it
  // made, at a target it has not used. Anywhere else the entry goes alone, and what stands at
  // its target decides first.
  const bool look_first = !made || taken;
  if (!pipeline_ || look_first) {
    if (pipeline_) Finish();
    return WriteHere(index, entry, std::move(name), target, look_first, earlier_name);
  }
  // Once full, by count or by bytes, the results are taken until half the window is free, so
  // that this thread waits once for many writes, not once for each.
  const std::uint64_t bytes = WindowBytesOf(entry);
  if (pipeline_->Full() || window_bytes_ + bytes > kWindowBytes) {
    while (!pipeline_->Empty() && (pipeline_->HalfFull() || window_bytes_ + bytes > kWindowBytes / 2))
      CompleteOldest(true);
  }
  busy_.Add(key);
  window_bytes_ += bytes;
  pipeline_->Push({index, entry, std::move(name), std::move(target), key, folders_->Created().size()});
  while (CompleteOldest(false)) {
  }
}

void EntryWriter::Finish() {
  while (pipeline_ && !pipeline_->Empty()) CompleteOldest(true);
}

void EntryWriter::WriteHere(std::uint32_t index, const ArchiveEntry& entry, std::string name, const Target& target,
                            bool look_first, bool earlier_name) {
  view_.AppendRow(entry, name);
  ++summary_.listed;
  try {
    const bool placed = WriteEntry(fs_, look_first, target, archive_, entry, buffer_);
    Count(entry, DefaultOutcome(placed, earlier_name), target.path);
  } catch (...) {
    throw EntryFailure{index, std::move(name), std::current_exception()};
  }
}

void EntryWriter::PlaceHere(std::uint32_t index, const ArchiveEntry& entry, std::string name, const Target& target) {
  // The file of an earlier entry with the same target stays: the first entry of a Name wins.
  const bool first = taken_.insert(SameFileKey(target.path, fs_.Style())).second;
  if (first && !policy_.dry_run && folders_->Make(target.folder) == FolderState::kFailed)
    FailHere(index, entry, std::move(name),
             std::make_exception_ptr(CreateError(target.path, folders_->Failure())));
  view_.AppendRow(entry, name);
  ++summary_.listed;
  try {
    EntryOutcome outcome = EntryOutcome::kSharedName;
    if (first) {
      outcome = policy_.dry_run ? PlanEntry(fs_, target, policy_.replace_existing)
                                : ReplaceEntry(fs_, target, archive_, entry, buffer_);
    }
    Count(entry, outcome, target.path);
  } catch (...) {
    throw EntryFailure{index, std::move(name), std::current_exception()};
  }
}

bool EntryWriter::Hazard(std::uint64_t key, const Target& target, bool folder_known) const {
  if (busy_.Empty()) return false;
  if (busy_.Contains(key)) return true;
  // A folder is judged as the run first makes or finds it, and nothing being written has its
  // key while it stands: an entry whose target the run used before, a folder among them,
  // looks first, alone.
  if (folder_known) return false;
  // Each folder level below the output root; the root itself holds every target.
  const std::string_view folder(target.folder);
  for (std::size_t i = root_.size(); i < folder.size(); ++i)
    if (folder[i] == fs_.Style().separator && busy_.Contains(WriteWaitKey(folder.substr(0, i)))) return true;
  return false;
}

bool EntryWriter::CompleteOldest(bool wait) {
  EntryPipeline::Job done;
  EntryPipeline::Result result;
  if (!pipeline_->PopOldest(done, result, wait)) return false;
  busy_.Remove(done.wait_key);
  window_bytes_ -= WindowBytesOf(done.entry);
  if (result.error) Abort(done, result.error);
  view_.AppendRow(done.entry, done.name);
  ++summary_.listed;
  // The pipeline writes only into folders the run made.
  Count(done.entry, DefaultOutcome(result.placed, true), done.target.path);
  return true;
}

void EntryWriter::Count(const ArchiveEntry& entry, EntryOutcome outcome, const std::string& path) {
  switch (outcome) {
    case EntryOutcome::kSkipped: ++summary_.skipped; break;
    case EntryOutcome::kSharedName: ++summary_.shared_name; break;
    case EntryOutcome::kWritten: ++summary_.written; break;
    case EntryOutcome::kReplaced: ++summary_.replaced; break;
  }
  if (outcome == EntryOutcome::kWritten || outcome == EntryOutcome::kReplaced) summary_.bytes_written += entry.size;
  view_.ShowOutcome(path, outcome);
}

void EntryWriter::Abort(const EntryPipeline::Job& failed, std::exception_ptr error) {
  // The later entries finish, and what they placed goes: files first, then their folders,
  // innermost first.
  EntryPipeline::Job later;
  EntryPipeline::Result result;
  while (pipeline_->PopOldest(later, result, true))
    if (result.placed) fs_.RemoveFile(later.target.path);
  const std::vector<std::string>& made = folders_->Created();
  for (std::size_t k = made.size(); k > failed.folders_made; --k) fs_.RemoveEmptyFolder(made[k - 1]);
  view_.AppendRow(failed.entry, failed.name);
  ++summary_.listed;
  throw EntryFailure{failed.index, failed.name, error};
}

}  // namespace mv
