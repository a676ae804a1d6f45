// ALLFILES: see file_database.h.
//
// Add and update follow one pattern: take the write lock (retried), look
// the file name up, change the record and the keys as one change group,
// and give the lock back (retried). A failing engine call in the middle
// stops the run with code 5; the engine's close-down then releases the
// lock, and in journal mode the whole group has been rolled back.
#include "wildcat/file_database.h"

#include <algorithm>
#include <span>

#include "platform/clock.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/run.h"
#include "run/stop_signals.h"
#include "run/windows.h"
#include "text/strings.h"
#include "wildcat/leftover_table.h"
#include "wildcat/wildcat_state.h"

namespace quil {
namespace {

constexpr int kWaitSliceMs = 50;

// Ends the run at once for a stop signal that came during a lock wait:
// closes the file database and the engine as the normal end does, writes
// the blank and stop lines and unwinds to main with 128 + the signal.
[[noreturn]] void EndRunOnSignal(Reporter& report, WildcatState& wildcat) {
  LogLine(report, "    * Signal " + std::to_string(report.StopSignal()) + " received while waiting for a lock");
  CloseFileDatabase(report, wildcat);
  report.StopOnSignal();
}

isam::Engine& EngineOf(WildcatState& wildcat) { return *wildcat.engine; }

// A failure of the file database ends the run: the screen shows the
// message as it always has, and the log says it too, with the engine's
// status, because a run under the mailer has no one watching the screen.
// `code` is kExitDatabaseRecord when a record could not be added or
// updated, kExitDatabase for every other failure.
[[noreturn]] void StopOnDatabaseError(Reporter& report, const platform::Status& failure, std::string_view message,
                                      int code = kExitDatabase) {
  ActivityWrite(report, 8, 3, message, kMessageAttr);
  while (!message.empty() && message.back() == ' ') message.remove_suffix(1);  // screen padding
  const std::string status = " - Status = " + std::to_string(failure.Code());
  NoteError(report, message, status);
  LogLine(report, "    * " + std::string(message) + status);
  FatalStop(report, code);
}

std::span<const std::uint8_t> StoredBytes(const FileDbRecord& record) {
  return {record.Bytes(), record.StoredLength()};
}

// The pause between two attempts, in slices, so that a stop signal ends it
// at once rather than a second later.
void PauseForRetry(Reporter& report, WildcatState& wildcat) {
  for (int waited = 0; waited < wildcat.lockRetryDelayMs; waited += kWaitSliceMs) {
    if (report.StopSignal()) EndRunOnSignal(report, wildcat);
    platform::Clock::SleepMs(std::min(kWaitSliceMs, wildcat.lockRetryDelayMs - waited));
  }
  if (report.StopSignal()) EndRunOnSignal(report, wildcat);
}

// The write lock, retried while another station holds it. Retries used up
// or any other failure end the run: going on would change the table
// without the lock.
void AcquireWriteRetried(Reporter& report, WildcatState& wildcat) {
  if (wildcat.writeHeld) return;
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status locked;
  do locked = engine.IsamAcquireWrite(wildcat.fileDb);
  while (!RetryOnLock(report, wildcat, locked));
  if (!locked.ok()) StopOnDatabaseError(report, locked, "Unable to lock File database");
}

// The release writes the changed pages out in shared mode, so a failure
// here (a full disk, an I/O error) means the change did not reach the
// table: for an add or update that is a record not saved.
void ReleaseWriteLock(Reporter& report, WildcatState& wildcat) {
  wildcat.writeHeld = false;
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status released;
  do released = engine.IsamRelease(wildcat.fileDb);
  while (!RetryOnLock(report, wildcat, released));
  if (!released.ok()) StopOnDatabaseError(report, released, "Unable to write File database", kExitDatabaseRecord);
}

// Files tossed together publish their changes at their commit.
void ReleaseRetried(Reporter& report, WildcatState& wildcat) {
  if (wildcat.keepWriteLock) {
    wildcat.writeHeld = true;
    return;
  }
  ReleaseWriteLock(report, wildcat);
}

// The changes of one add, update or removal are one change group: in
// journal mode a failure inside it, or a kill, rolls back all of them, so
// the table holds the file's record with all its keys or as it was before.
void BeginChanges(Reporter& report, WildcatState& wildcat) {
  if (platform::Status begun = EngineOf(wildcat).IsamBeginChangeGroup(wildcat.fileDb); !begun.ok())
    StopOnDatabaseError(report, begun, "Unable to write File database", kExitDatabaseRecord);
}

void EndChanges(Reporter& report, WildcatState& wildcat) {
  if (platform::Status ended = EngineOf(wildcat).IsamEndChangeGroup(wildcat.fileDb); !ended.ok())
    StopOnDatabaseError(report, ended, "Unable to write File database", kExitDatabaseRecord);
}

// Keys 1 to 5 and a key-6 entry per keyword, in that order: `apply` gets
// the key number and the key text of every key the record has.
template <typename Apply>
void ForEachKey(const FileDbRecord& record, Apply apply) {
  for (const isam::RecordKey& key : RecordKeys(record)) apply(key.key, key.text);
}

void InsertKeys(Reporter& report, WildcatState& wildcat, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  ForEachKey(record, [&](int n, const std::string& key) {
    if (platform::Status inserted = engine.IsamInsertKey(wildcat.fileDb, n, recNo, key); !inserted.ok())
      StopOnDatabaseError(report, inserted, "Unable to add key to File database ", kExitDatabaseRecord);
  });
}

// A key that is not there (10220) is passed over: a run stopped in the
// middle of an add or update leaves a record without all its keys, and its
// next update must be able to rebuild them rather than stop every run that
// meets the file. Returns false when a key was not there.
bool RemoveKeys(Reporter& report, WildcatState& wildcat, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  bool all = true;
  ForEachKey(record, [&](int n, const std::string& key) {
    const platform::Status removed = engine.IsamRemoveKey(wildcat.fileDb, n, recNo, key);
    all = all && removed.ok();
    if (!removed.ok() && removed.Code() != isam::kRemoveKeyNotFound)
      StopOnDatabaseError(report, removed, "Unable to delete key to File database ", kExitDatabaseRecord);
  });
  return all;
}

// Takes out every entry left naming the record, whatever its text. The
// record is rewritten after its keys and is not journaled: a run killed
// between the rewrite and the commit leaves, once rolled back, the keys of
// the old version beside the new record, which the record itself no
// longer tells (an old date key). Each key is walked whole; this happens
// only after such a kill.
void RemoveStaleKeys(Reporter& report, WildcatState& wildcat, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  std::vector<std::string> texts;
  for (int n = 1; n <= kKeyCount; ++n) {
    if (platform::Status found = engine.IsamEntriesOf(wildcat.fileDb, n, recNo, texts); !found.ok())
      StopOnDatabaseError(report, found, "Unable to read File database", kExitDatabaseRecord);
    for (const std::string& text : texts)
      if (platform::Status removed = engine.IsamRemoveKey(wildcat.fileDb, n, recNo, text); !removed.ok())
        StopOnDatabaseError(report, removed, "Unable to delete key to File database ", kExitDatabaseRecord);
  }
}

}  // namespace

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

bool RetryOnLock(Reporter& report, WildcatState& wildcat, const platform::Status& outcome) {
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
  PauseForRetry(report, wildcat);
  return false;
}

bool LookupKeyRetried(Reporter& report, WildcatState& wildcat, int keyNo, std::string_view key, std::int32_t& recNo) {
  isam::Engine& engine = EngineOf(wildcat);
  platform::Status found;
  do found = engine.IsamLookupKey(wildcat.fileDb, keyNo, recNo, key);
  while (!RetryOnLock(report, wildcat, found));
  if (found.ok()) return true;
  // Only "not there" is an answer; an I/O error or a damaged page taken for
  // one would send the toss down the add path for a file that is there.
  if (found.Code() != isam::kLookupNotFound) StopOnDatabaseError(report, found, "Unable to read File database");
  return false;
}

void CommitFileDatabase(Reporter& report, WildcatState& wildcat) {
  if (wildcat.writeHeld) ReleaseWriteLock(report, wildcat);
}

bool LookUpFileName(Reporter& report, WildcatState& wildcat, std::string_view fileName, std::int32_t& recNo) {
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

bool AddFileRecord(Reporter& report, WildcatState& wildcat, FileDbRecord record) {
  isam::Engine& engine = EngineOf(wildcat);
  AcquireWriteRetried(report, wildcat);
  std::int32_t recNo = 0;
  bool added = false;
  if (!LookupKeyRetried(report, wildcat, 1, BuildFileKey(record, 1), recNo)) {
    record.fileName = Upper(record.fileName.View());
    BeginChanges(report, wildcat);
    if (platform::Status inserted = engine.ChainRecordInsert(wildcat.fileDb, recNo, StoredBytes(record));
        !inserted.ok())
      StopOnDatabaseError(report, inserted, "Unable to add record to File database", kExitDatabaseRecord);
    InsertKeys(report, wildcat, record, recNo);
    EndChanges(report, wildcat);
    added = true;
  }
  ReleaseRetried(report, wildcat);
  return added;
}

bool UpdateFileRecord(Reporter& report, WildcatState& wildcat, FileDbRecord record) {
  isam::Engine& engine = EngineOf(wildcat);
  AcquireWriteRetried(report, wildcat);
  std::int32_t recNo = 0;
  if (!LookupKeyRetried(report, wildcat, 1, BuildFileKey(record, 1), recNo)) {
    ReleaseRetried(report, wildcat);
    return false;
  }
  FileDbRecord stored;
  if (platform::Status fetched = FetchFileRecord(wildcat, recNo, stored); !fetched.ok())
    StopOnDatabaseError(report, fetched, "Unable to read old record from File database", kExitDatabaseRecord);
  record.fileName = Upper(record.fileName.View());
  // The record is rewritten last: its sections are not journaled, so the
  // keys are changed first and a roll-back of the group before the
  // rewrite leaves record and keys as they were.
  BeginChanges(report, wildcat);
  if (!RemoveKeys(report, wildcat, stored, recNo)) RemoveStaleKeys(report, wildcat, recNo);
  InsertKeys(report, wildcat, record, recNo);
  if (platform::Status updated = engine.ChainRecordUpdate(wildcat.fileDb, recNo, StoredBytes(record)); !updated.ok())
    StopOnDatabaseError(report, updated, "Unable to update record in File database", kExitDatabaseRecord);
  EndChanges(report, wildcat);
  ReleaseRetried(report, wildcat);
  return true;
}

// The keys go before the record, so a run stopped between the two leaves a
// record no key finds rather than keys naming a removed record.
bool RemoveFileRecord(Reporter& report, WildcatState& wildcat, std::string_view fileName, std::uint16_t areaNumber) {
  isam::Engine& engine = EngineOf(wildcat);
  AcquireWriteRetried(report, wildcat);
  std::int32_t recNo = 0;
  FileDbRecord stored;
  bool removed = false;
  if (LookupKeyRetried(report, wildcat, 1, FileNameKey(Upper(fileName.substr(0, 12))), recNo)) {
    if (platform::Status fetched = FetchFileRecord(wildcat, recNo, stored); !fetched.ok())
      StopOnDatabaseError(report, fetched, "Unable to read old record from File database", kExitDatabaseRecord);
    if (stored.areaNumber == areaNumber) {
      BeginChanges(report, wildcat);
      if (!RemoveKeys(report, wildcat, stored, recNo)) RemoveStaleKeys(report, wildcat, recNo);
      if (platform::Status removed = engine.ChainRecordRemove(wildcat.fileDb, recNo); !removed.ok())
        StopOnDatabaseError(report, removed, "Unable to delete record from File database", kExitDatabaseRecord);
      EndChanges(report, wildcat);
      removed = true;
    }
  }
  ReleaseRetried(report, wildcat);
  return removed;
}

}  // namespace quil
