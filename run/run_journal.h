// The run journal: what a run has under way, so that a run killed at any
// moment leaves enough for the next one to finish its work.
//
// QUIL.JNL beside QUIL.LOG. Before a received file is moved, an intent says
// which control file it came with, which file it is, where it goes and
// which links it is for; each step is noted when it is done. The received
// control file is removed only after every step, and the intent is closed
// after that. The next run finishes every intent that is still open before
// it takes up new work: a moved file is recorded and queued to the links
// still missing, never twice to one link.
//
// The journal also notes, with the process id, that the run has the file
// database open, so a later run that finds the table marked in use can tell
// its own leftover (the process is gone) from a table another program is
// using.
//
// Format: checked lines (checked_lines.h), whose first field is the kind:
//
//   I  id  control  file  destination  link...   an intent begins
//   S  id  step  [detail]                        a step is done: M moved,
//                                                R recorded, Q queued to
//                                                the link in detail,
//                                                A announced
//   E  id                                        the intent is finished
//   O  pid                                       the file database is open
//   C  pid                                       ... and closed again
//
// Ids are decimal, unique within one journal. When a run ends with no open
// intent and the database closed, the journal is removed.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "run/checked_lines.h"

namespace quil {

inline constexpr std::string_view kJournalName = "QUIL.JNL";

// When a line goes to the file: at once, or with the next line written
// (for steps the next run can tell from the disk if a kill loses them).
enum class JournalWrite { kNow, kWithNext };

enum class JournalStep : char {
  kMoved = 'M',
  kRecorded = 'R',
  kQueued = 'Q',
  kAnnounced = 'A',
};

// One received file's work, as the journal knows it.
struct Intent {
  std::uint64_t id = 0;
  std::string controlFile;  // name of the received TIC or FLE in INFILES
  std::string fileName;     // the received file
  std::string destination;  // the host path it is moved to
  std::vector<std::string> links;  // the addresses it is to be queued to

  bool moved = false;
  bool recorded = false;
  bool announced = false;
  std::set<std::string> queued;  // links it has been queued to

  // The links still to be queued, in the order of `links`.
  [[nodiscard]] std::vector<std::string> LinksMissing() const;
};

class RunJournal {
 public:
  RunJournal() = default;
  RunJournal(RunJournal&&) = default;
  RunJournal& operator=(RunJournal&&) = default;

  // Reads the journal at `path` (a missing one is empty). What a kill left
  // half-written is skipped; `damaged` tells whether there was any.
  [[nodiscard]] static RunJournal Read(const platform::FileSystem& fs, std::string path);

  // The intents not finished (a killed run's), in the order they began.
  [[nodiscard]] std::vector<Intent> Unfinished() const;
  // The process that noted the file database open and did not close it.
  [[nodiscard]] std::optional<long> DatabaseHolder() const { return databaseHolder_; }
  [[nodiscard]] bool Damaged() const { return damaged_; }

  // Each append is one write of whole lines (with the lines held before
  // it). Begin is made durable
  // (synced) before it returns, since a file is moved on the strength of
  // it; a Finish lost with the page cache only leaves an intent whose
  // control file is gone, which the next run closes without doing
  // anything, so it is not synced. The failed step, its errno kept.
  [[nodiscard]] platform::Status Begin(Intent& intent);
  // A step noted kWithNext is held (it counts at once for this run) and
  // goes out in the same write as the next line.
  [[nodiscard]] platform::Status Mark(std::uint64_t id, JournalStep step, std::string_view detail = "",
                                      JournalWrite when = JournalWrite::kNow);
  // One step for each of `details` (links queued to), in one write.
  [[nodiscard]] platform::Status MarkEach(std::uint64_t id, JournalStep step, const std::vector<std::string>& details,
                                          JournalWrite when = JournalWrite::kNow);
  [[nodiscard]] platform::Status Finish(std::uint64_t id);
  // Finishes every one of `ids`, in one write.
  [[nodiscard]] platform::Status FinishEach(const std::vector<std::uint64_t>& ids);
  [[nodiscard]] platform::Status NoteDatabaseOpen(long pid);
  [[nodiscard]] platform::Status NoteDatabaseClosed(long pid);

  // At the end of a run: removes the journal when nothing is open in it.
  [[nodiscard]] platform::Status Retire();

 private:
  [[nodiscard]] platform::Status Append(const std::vector<std::string>& fields, bool durable);
  [[nodiscard]] platform::Status AppendLines(std::vector<std::vector<std::string>> lines, bool durable,
                                             JournalWrite when);
  void Apply(const std::vector<std::string>& fields);
  Intent* Find(std::uint64_t id);

  const platform::FileSystem* fs_ = nullptr;
  CheckedLineAppender file_;
  bool damaged_ = false;
  std::uint64_t nextId_ = 1;
  std::vector<Intent> intents_;  // open ones only
  std::vector<std::vector<std::string>> held_;  // lines noted kWithNext, not yet written
  std::optional<long> databaseHolder_;
};

}  // namespace quil
