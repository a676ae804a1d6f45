// ALLFILES: see file_database.h.
//
// Add and update follow one pattern: take the write lock (retried), look
// the file name up, change the record and the keys as one change group,
// and give the lock back (retried). A failing engine call in the middle
// returns at once, leaving the rest undone, for the caller to stop the run
// (code 5); the engine's close-down then releases the lock, and in journal
// mode the whole group has been rolled back.
#include "wildcat/file_database.h"

#include <algorithm>
#include <span>

#include "platform/clock.h"
#include "run/error_report.h"
#include "run/log.h"
#include "run/run.h"
#include "run/windows.h"
#include "text/strings.h"
#include "wildcat/leftover_table.h"
#include "wildcat/wildcat_state.h"

namespace quil {
namespace {

constexpr int kWaitSliceMs = 50;
// No engine code: the engine's are 10001 and above.
constexpr int kStopAskedCode = -2;

isam::Engine& EngineOf(WildcatState& wildcat) { return *wildcat.engine; }

// A failed step: the engine's status under the text the screen shows for
// the step. `recordLost` is set for a failure that leaves a tossed file's
// record unsaved, and clear for a lock or a look-up that failed. A stop
// asked for during a lock wait stays what it is.
FileDbResult FailedStep(const platform::Status& failure, const char* message, bool recordLost = true) {
  if (IsStopAsked(failure)) return {.failure = failure};
  return {.failure = failure.WithWhat(message), .recordLost = recordLost};
}

std::span<const std::uint8_t> StoredBytes(const FileDbRecord& record) {
  return {record.Bytes(), record.StoredLength()};
}

// The pause between two attempts, in slices, so that a stop signal ends it
// at once rather than a second later.
platform::Status PauseForRetry(Reporter& report, WildcatState& wildcat) {
  for (int waited = 0; waited < wildcat.lockRetryDelayMs; waited += kWaitSliceMs) {
    if (report.StopSignal()) return StopAskedDuringWait();
    platform::Clock::SleepMs(std::min(kWaitSliceMs, wildcat.lockRetryDelayMs - waited));
  }
  if (report.StopSignal()) return StopAskedDuringWait();
  return {};
}

// The write lock, retried while another station holds it. Retries used up
// or any other failure are returned: going on would change the table
// without the lock.
FileDbResult AcquireWriteRetried(Reporter& report, WildcatState& wildcat) {
  if (wildcat.writeHeld) return {};
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status locked;
  do locked = engine.IsamAcquireWrite(wildcat.fileDb);
  while (!RetryOnLock(report, wildcat, locked));
  if (!locked.ok()) return FailedStep(locked, "Unable to lock File database", false);
  return {};
}

// The release writes the changed pages out in shared mode, so a failure
// here (a full disk, an I/O error) means the change did not reach the
// table: for an add or update that is a record not saved.
FileDbResult ReleaseWriteLock(Reporter& report, WildcatState& wildcat) {
  wildcat.writeHeld = false;
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status released;
  do released = engine.IsamRelease(wildcat.fileDb);
  while (!RetryOnLock(report, wildcat, released));
  if (!released.ok()) return FailedStep(released, "Unable to write File database");
  return {};
}

// Files tossed together publish their changes at their commit. `done` is
// what the operation came to, kept when the lock is given back.
FileDbResult ReleaseRetried(Reporter& report, WildcatState& wildcat, bool done) {
  if (wildcat.keepWriteLock) {
    wildcat.writeHeld = true;
    return FileDbResult::Answer(done);
  }
  FileDbResult released = ReleaseWriteLock(report, wildcat);
  released.found = done && released.Finished();
  return released;
}

// The changes of one add, update or removal are one change group: in
// journal mode a failure inside it, or a kill, rolls back all of them, so
// the table holds the file's record with all its keys or as it was before.
FileDbResult BeginChanges(WildcatState& wildcat) {
  if (platform::Status begun = EngineOf(wildcat).IsamBeginChangeGroup(wildcat.fileDb); !begun.ok())
    return FailedStep(begun, "Unable to write File database");
  return {};
}

FileDbResult EndChanges(WildcatState& wildcat) {
  if (platform::Status ended = EngineOf(wildcat).IsamEndChangeGroup(wildcat.fileDb); !ended.ok())
    return FailedStep(ended, "Unable to write File database");
  return {};
}

FileDbResult InsertKeys(WildcatState& wildcat, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  for (const isam::RecordKey& key : RecordKeys(record))
    if (platform::Status inserted = engine.IsamInsertKey(wildcat.fileDb, key.key, recNo, key.text); !inserted.ok())
      return FailedStep(inserted, "Unable to add key to File database ");
  return {};
}

// A key that is not there (10220) is passed over: a run stopped in the
// middle of an add or update leaves a record without all its keys, and its
// next update must be able to rebuild them rather than stop every run that
// meets the file. `allThere` tells whether every key was found.
FileDbResult RemoveKeys(WildcatState& wildcat, const FileDbRecord& record, std::int32_t recNo, bool& allThere) {
  isam::Engine& engine = EngineOf(wildcat);
  allThere = true;
  for (const isam::RecordKey& key : RecordKeys(record)) {
    const platform::Status removed = engine.IsamRemoveKey(wildcat.fileDb, key.key, recNo, key.text);
    allThere = allThere && removed.ok();
    if (!removed.ok() && removed.Code() != isam::kRemoveKeyNotFound)
      return FailedStep(removed, "Unable to delete key to File database ");
  }
  return {};
}

// Takes out every entry left naming the record, whatever its text. The
// record is rewritten after its keys and is not journaled: a run killed
// between the rewrite and the commit leaves, once rolled back, the keys of
// the old version beside the new record, which the record itself no
// longer tells (an old date key). Each key is walked whole; this happens
// only after such a kill.
FileDbResult RemoveStaleKeys(WildcatState& wildcat, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  std::vector<std::string> texts;
  for (int n = 1; n <= kKeyCount; ++n) {
    if (platform::Status found = engine.IsamEntriesOf(wildcat.fileDb, n, recNo, texts); !found.ok())
      return FailedStep(found, "Unable to read File database");
    for (const std::string& text : texts)
      if (platform::Status removed = engine.IsamRemoveKey(wildcat.fileDb, n, recNo, text); !removed.ok())
        return FailedStep(removed, "Unable to delete key to File database ");
  }
  return {};
}

// The stored record's keys, and any others left naming it.
FileDbResult RemoveRecordKeys(WildcatState& wildcat, const FileDbRecord& stored, std::int32_t recNo) {
  bool allThere = true;
  if (FileDbResult removed = RemoveKeys(wildcat, stored, recNo, allThere); !removed.Finished()) return removed;
  return allThere ? FileDbResult{} : RemoveStaleKeys(wildcat, recNo);
}

}  // namespace

platform::Status StopAskedDuringWait() {
  return platform::Status::Coded("a stop signal came during a lock wait", kStopAskedCode);
}

bool IsStopAsked(const platform::Status& status) { return status.Code() == kStopAskedCode; }

namespace {

// Every mode opens the table shared: journal mode adds the before-images,
// not a table of its own, and the BBS's other nodes (and another QUIL
// node) take the write lock on the same dialog file. Opened unshared, the
// journal-mode set would write beside another node's write lock.
platform::Status TryOpen(Reporter& report, WildcatState& wildcat, const std::string& name, bool journal) {
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status opened;
  do opened = engine.IsamOpen(wildcat.fileDb, name, {.journal = journal, .shared = true});
  while (!RetryOnLock(report, wildcat, opened));
  return opened;
}

}  // namespace

platform::Status OpenFileDatabase(Reporter& report, const platform::FileSystem& fs, WildcatState& wildcat,
                                  std::optional<long> holder) {
  isam::Engine& engine = EngineOf(wildcat);
  const std::uint8_t mode = wildcat.makeWild.FileDbMode();
  const bool journal = mode == 2;
  const std::string name = wildcat.makeWild.FileDbPath().Str() + "ALLFILES";
  platform::Status opened = TryOpen(report, wildcat, name, journal);
  if (opened.Code() == isam::kIndexOpenOrInUse && IsOwnLeftover(holder)) {
    LogLine(report, "    * " + name + " was left in use by QUIL process " + std::to_string(*holder) +
                     ", which has ended");
    if (RecoverOwnLeftover(report, fs, name)) opened = TryOpen(report, wildcat, name, journal);
  }
  if (IsStopAsked(opened)) return opened;
  if (!opened.ok()) return opened.WithPath(name);
  // Only a set that is open can fail this; the open just succeeded.
  if (mode == 1) engine.IsamSetFlushAfterMark(true).Ignore();
  return {};
}

void ShowFileDatabaseOpenFailure(Reporter& report, const platform::FileSystem& fs, const platform::Status& failure) {
  const std::string& name = failure.Path();
  report.Screen().Write(8, 3, "Error opening file database", kMessageAttr);
  NoteError(report, "Error opening file database",
            " " + name + HostPathNote(fs, name + ".DAT") + ": engine status " + std::to_string(failure.Code()) +
                ", DOS error " + std::to_string(failure.Dos()));
  report.Screen().Refresh();
  // A table marked in use or damaged stays so until it is repaired; the
  // sysop needs to know how.
  if (failure.Code() == isam::kIndexOpenOrInUse || failure.Code() == isam::kDamaged)
    LogLine(report, "    * If no BBS node has it open, repair it with: quildb rebuild " + name);
}

void CloseFileDatabase(Reporter& report, WildcatState& wildcat) {
  if (!wildcat.engine || wildcat.fileDb == nullptr) return;
  isam::Engine& engine = EngineOf(wildcat);
  if (!engine.IsamClose(wildcat.fileDb).ok()) ActivityWrite(report, 8, 3, "Error closing file database", kMessageAttr);
}

bool RetryOnLock(Reporter& report, WildcatState& wildcat, platform::Status& outcome) {
  int& counter = wildcat.lockRetryCounter;
  if (outcome.ok() || isam::FailureOf(outcome) != isam::FailureKind::kBusy) {
    counter = 0;
    return true;
  }
  if (counter >= kLockRetryLimit) {
    report.Screen().Write(19, 3, "Unable to lock file!", kLockAttr);
    report.Screen().Refresh();
    return true;
  }
  ++counter;
  if (platform::Status paused = PauseForRetry(report, wildcat); !paused.ok()) {
    outcome = paused;
    return true;
  }
  return false;
}

FileDbResult LookupKeyRetried(Reporter& report, WildcatState& wildcat, int keyNo, std::string_view key,
                              std::int32_t& recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status found;
  do found = engine.IsamLookupKey(wildcat.fileDb, keyNo, recNo, key);
  while (!RetryOnLock(report, wildcat, found));
  if (found.ok()) return FileDbResult::Answer(true);
  // Only "not there" is an answer; an I/O error or a damaged page taken for
  // one would send the toss down the add path for a file that is there.
  if (found.Code() != isam::kLookupNotFound) return FailedStep(found, "Unable to read File database", false);
  return {};
}

FileDbResult CommitFileDatabase(Reporter& report, WildcatState& wildcat) {
  if (wildcat.writeHeld) return ReleaseWriteLock(report, wildcat);
  return {};
}

FileDbResult LookUpFileName(Reporter& report, WildcatState& wildcat, std::string_view fileName, std::int32_t& recNo) {
  return LookupKeyRetried(report, wildcat, 1, FileNameKey(Upper(fileName.substr(0, 12))), recNo);
}

platform::Status FetchFileRecord(WildcatState& wildcat, std::int32_t recNo, FileDbRecord& record) {
  isam::Engine& engine = EngineOf(wildcat);
  FileDbRecord buffer;  // all zero
  std::uint16_t length = 0;
  platform::Status fetched =
      engine.ChainRecordFetch(wildcat.fileDb, recNo, {buffer.Bytes(), FileDbRecord::kMaxLength}, length);
  if (!fetched.ok()) return fetched;
  record = FileDbRecord::FromBytes(buffer.Bytes(), length);
  return {};
}

FileDbResult AddFileRecord(Reporter& report, WildcatState& wildcat, FileDbRecord record) {
  isam::Engine& engine = EngineOf(wildcat);
  if (FileDbResult locked = AcquireWriteRetried(report, wildcat); !locked.Finished()) return locked;
  std::int32_t recNo = 0;
  const FileDbResult known = LookupKeyRetried(report, wildcat, 1, BuildFileKey(record, 1), recNo);
  if (!known.Finished()) return known;
  if (known.found) return ReleaseRetried(report, wildcat, false);
  record.fileName = Upper(record.fileName.View());
  if (FileDbResult begun = BeginChanges(wildcat); !begun.Finished()) return begun;
  if (platform::Status inserted = engine.ChainRecordInsert(wildcat.fileDb, recNo, StoredBytes(record)); !inserted.ok())
    return FailedStep(inserted, "Unable to add record to File database");
  if (FileDbResult keys = InsertKeys(wildcat, record, recNo); !keys.Finished()) return keys;
  if (FileDbResult ended = EndChanges(wildcat); !ended.Finished()) return ended;
  return ReleaseRetried(report, wildcat, true);
}

FileDbResult UpdateFileRecord(Reporter& report, WildcatState& wildcat, FileDbRecord record) {
  isam::Engine& engine = EngineOf(wildcat);
  if (FileDbResult locked = AcquireWriteRetried(report, wildcat); !locked.Finished()) return locked;
  std::int32_t recNo = 0;
  const FileDbResult known = LookupKeyRetried(report, wildcat, 1, BuildFileKey(record, 1), recNo);
  if (!known.Finished()) return known;
  if (!known.found) return ReleaseRetried(report, wildcat, false);
  FileDbRecord stored;
  if (platform::Status fetched = FetchFileRecord(wildcat, recNo, stored); !fetched.ok())
    return FailedStep(fetched, "Unable to read old record from File database");
  record.fileName = Upper(record.fileName.View());
  // The record is rewritten last: its sections are not journaled, so the
  // keys are changed first and a roll-back of the group before the
  // rewrite leaves record and keys as they were.
  if (FileDbResult begun = BeginChanges(wildcat); !begun.Finished()) return begun;
  if (FileDbResult removed = RemoveRecordKeys(wildcat, stored, recNo); !removed.Finished()) return removed;
  if (FileDbResult keys = InsertKeys(wildcat, record, recNo); !keys.Finished()) return keys;
  if (platform::Status updated = engine.ChainRecordUpdate(wildcat.fileDb, recNo, StoredBytes(record)); !updated.ok())
    return FailedStep(updated, "Unable to update record in File database");
  if (FileDbResult ended = EndChanges(wildcat); !ended.Finished()) return ended;
  return ReleaseRetried(report, wildcat, true);
}

// The keys go before the record, so a run stopped between the two leaves a
// record no key finds rather than keys naming a removed record.
FileDbResult RemoveFileRecord(Reporter& report, WildcatState& wildcat, std::string_view fileName,
                              std::uint16_t areaNumber) {
  isam::Engine& engine = EngineOf(wildcat);
  if (FileDbResult locked = AcquireWriteRetried(report, wildcat); !locked.Finished()) return locked;
  std::int32_t recNo = 0;
  const FileDbResult known = LookupKeyRetried(report, wildcat, 1, FileNameKey(Upper(fileName.substr(0, 12))), recNo);
  if (!known.Finished()) return known;
  if (!known.found) return ReleaseRetried(report, wildcat, false);
  FileDbRecord stored;
  if (platform::Status fetched = FetchFileRecord(wildcat, recNo, stored); !fetched.ok())
    return FailedStep(fetched, "Unable to read old record from File database");
  if (stored.areaNumber != areaNumber) return ReleaseRetried(report, wildcat, false);
  if (FileDbResult begun = BeginChanges(wildcat); !begun.Finished()) return begun;
  if (FileDbResult keys = RemoveRecordKeys(wildcat, stored, recNo); !keys.Finished()) return keys;
  if (platform::Status removed = engine.ChainRecordRemove(wildcat.fileDb, recNo); !removed.ok())
    return FailedStep(removed, "Unable to delete record from File database");
  if (FileDbResult ended = EndChanges(wildcat); !ended.Finished()) return ended;
  return ReleaseRetried(report, wildcat, true);
}

}  // namespace quil
