// entry_writer.h: writes the entries of one run, several at once where the file system
// allows, with exactly the results of writing them one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/counted_keys.h"
#include "core/entry_files.h"
#include "core/entry_pipeline.h"
#include "core/unpack_view.h"

namespace mv {

// The entry whose record or write ended the run, and why.
struct EntryFailure {
  std::uint32_t index;  // 1 for the first entry of the table
  std::string name;
  std::exception_ptr error;
};

// Lists and writes entries in table order. With several writers an entry is written while
// later ones are already under way, and what that could change is ruled out: the rows and
// the counts follow table order; an entry whose target, or one of whose folders, is the
// target of an entry still being written, and an entry in a folder that stood before the
// run, wait until everything before them is done; and when an entry fails, whatever later
// entries wrote is removed before its failure leaves. The output folder is held from the
// first entry on until the writer is gone, so that runs into one folder take turns.
class EntryWriter {
 public:
  // output_root ends in a separator; entry_count is the table's, the most targets a run has
  // besides the folders it makes.
  EntryWriter(FileSystem& fs, ReadableFile& archive, UnpackView& view, UnpackSummary& summary, unsigned writers,
              std::uint32_t entry_count, std::string output_root, WritePolicy policy = {});

  // Lists and writes entry index; its row shows once every entry before it is done. Throws
  // EntryFailure for the first entry, in table order, that failed.
  void Add(std::uint32_t index, const ArchiveEntry& entry, std::string name, Target target);

  // Waits until every entry added is done; throws EntryFailure as Add does.
  void Finish();
  // Ends the run at entry index before anything is written for it: the entries before it
  // are done first, then its row is shown and error leaves (as EntryFailure).
  [[noreturn]] void FailHere(std::uint32_t index, const ArchiveEntry& entry, std::string name,
                             std::exception_ptr error);

  // True once the view ended the wait for the output folder (UnpackView::StopWaiting): Add
  // then lists and writes nothing.
  bool GaveUp() const { return held_ && held_->GaveUp(); }

  // Lets go of the output folder once every entry is done: another run may write into it.
  void Release() { held_.reset(); }

 private:
  void WriteHere(std::uint32_t index, const ArchiveEntry& entry, std::string name, const Target& target,
                 bool look_first, bool earlier_name);
  void HoldOutputFolder(std::uint32_t index, const ArchiveEntry& entry, const Target& target, std::string& name);
  // FileSystem::HoldOutputFolder, with the notice and the view's events on this thread while
  // another run holds the folder.
  std::unique_ptr<HeldFolder> HoldHandlingEvents();
  // An entry under a policy other than the default: one at a time, the targets of the run kept.
  void PlaceHere(std::uint32_t index, const ArchiveEntry& entry, std::string name, const Target& target);
  // Whether an entry being written could be changed by writing this one now: its target is the
  // target of one, or one of its folders not made yet is (folder_known: Make made or found it
  // before).
  bool Hazard(std::uint64_t key, const Target& target, bool folder_known) const;
  // Shows and counts the oldest entry of the pipeline once it is done; false when it is not
  // done yet (and wait is not set) or nothing is queued.
  bool CompleteOldest(bool wait);
  // path: the entry's target, which the view is shown with its outcome.
  void Count(const ArchiveEntry& entry, EntryOutcome outcome, const std::string& path);
  [[noreturn]] void Abort(const EntryPipeline::Job& failed, std::exception_ptr error);

  FileSystem& fs_;
  ReadableFile& archive_;
  UnpackView& view_;
  UnpackSummary& summary_;
  const std::string root_;
  std::unique_ptr<HeldFolder> held_;  // from the first entry on; outlives the pipeline
  std::optional<FolderMaker> folders_;
  std::vector<std::byte> buffer_;            // for the entries written on this thread
  std::unique_ptr<EntryPipeline> pipeline_;  // none with one writer
  CountedKeys busy_;                         // wait keys of the targets being written
  std::uint64_t window_bytes_ = 0;           // the sizes of the entries in the pipeline
  // Every target that the run has put something at so far, the files of its entries and the
  // folders it made, as WriteWaitKey gives them: 64-bit hashes in one open-addressed table at
  // most three quarters full, so that a million of them take 16 MiB, not a node each. A hash
  // that two keys share only makes an entry look first, and a file found there count as an
  // earlier entry's.
  class TargetSet {
   public:
    // Makes room for keys without a rehash.
    void Reserve(std::size_t keys);
    // False when key was inserted before.
    bool Insert(std::uint64_t key);

   private:
    void Rehash(std::size_t slots);
    std::vector<std::uint64_t> slots_;  // 0: empty
    std::size_t count_ = 0;
  };
  TargetSet targets_;
  const WritePolicy policy_;
  std::unordered_set<std::string> taken_;  // under a policy: the targets of the run's entries
};

}  // namespace mv
