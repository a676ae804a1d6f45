// ALLFILES: see file_database.h.
//
// Add and update follow one pattern: take the write lock (retried), look
// the file name up, change the record, then the keys, and give the lock
// back (retried). A failing engine call in the middle stops the run with
// code 4; the engine's close-down then releases the lock, and in journal
// mode the failing call itself has been rolled back.
#include "wildcat/file_database.h"

#include <algorithm>
#include <span>

#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/run.h"
#include "platform/clock.h"
#include "run/log.h"
#include "run/stop_signals.h"
#include "run/windows.h"
#include "wildcat/wildcat_state.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr int kWaitSliceMs = 50;

// Ends the run at once for a stop signal that came during a lock wait:
// closes the file database and the engine as the normal end does, writes
// the blank and stop lines and unwinds to main with 128 + the signal.
[[noreturn]] void EndRunOnSignal(Run& run, WildcatState& wildcat) {
  const int signalNumber = run.stopSignal;
  LogLine(run, "    * Signal " + std::to_string(signalNumber) + " received while waiting for a lock");
  CloseFileDatabase(run, wildcat);
  run.CloseDownEngine();
  LogLine(run, kBlankLogLine);
  LogLine(run, StopLine(run));
  ImmediateStop(run, SignalExitCode(signalNumber));
}

isam::Engine& EngineOf(Run& run, WildcatState& wildcat) { return *wildcat.engine; }

[[noreturn]] void StopOnDatabaseError(Run& run, WildcatState& wildcat, std::string_view message) {
  ActivityWrite(run, 8, 3, message, kMessageAttr);
  NoteError(run, message);
  FatalStop(run, kExitDatabase);
}

std::span<const std::uint8_t> StoredBytes(const FileDbRecord& record) {
  return {record.Bytes(), record.StoredLength()};
}

// The pause between two attempts, in slices, so that a stop signal ends it
// at once rather than a second later.
void PauseForRetry(Run& run, WildcatState& wildcat) {
  for (int waited = 0; waited < wildcat.lockRetryDelayMs; waited += kWaitSliceMs) {
    if (run.stopSignal) EndRunOnSignal(run, wildcat);
    platform::Clock::SleepMs(std::min(kWaitSliceMs, wildcat.lockRetryDelayMs - waited));
  }
  if (run.stopSignal) EndRunOnSignal(run, wildcat);
}

void AcquireWriteRetried(Run& run, WildcatState& wildcat) {
  isam::Engine& engine = EngineOf(run, wildcat);
  do engine.IsamAcquireWrite(wildcat.fileDb);
  while (!RetryOnLock(run, wildcat));
}

void ReleaseRetried(Run& run, WildcatState& wildcat) {
  isam::Engine& engine = EngineOf(run, wildcat);
  do engine.IsamRelease(wildcat.fileDb);
  while (!RetryOnLock(run, wildcat));
}

// Keys 1 to 5 and a key-6 entry per keyword, in that order: `apply` gets
// the key number and the key text of every key the record has.
template <typename Apply>
void ForEachKey(const FileDbRecord& record, Apply apply) {
  for (int n = 1; n <= 5; ++n) {
    std::string key = BuildFileKey(record, n);
    if (!key.empty()) apply(n, key);
  }
  for (const auto& keyword : record.keywords) {
    std::string key = BuildKeywordKey(keyword.View());
    if (!key.empty()) apply(kKeywordKey, key);
  }
}

void InsertKeys(Run& run, WildcatState& wildcat, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(run, wildcat);
  ForEachKey(record, [&](int n, const std::string& key) {
    engine.IsamInsertKey(wildcat.fileDb, n, recNo, key);
    if (!engine.IsamStatusOk) StopOnDatabaseError(run, wildcat, "Unable to add key to File database ");
  });
}

// A key that is not there (10220) is passed over: a run stopped in the
// middle of an add or update leaves a record without all its keys, and its
// next update must be able to rebuild them rather than stop every run that
// meets the file.
void RemoveKeys(Run& run, WildcatState& wildcat, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(run, wildcat);
  ForEachKey(record, [&](int n, const std::string& key) {
    engine.IsamRemoveKey(wildcat.fileDb, n, recNo, key);
    if (!engine.IsamStatusOk && engine.IsamStatusCode != isam::kRemoveKeyNotFound)
      StopOnDatabaseError(run, wildcat, "Unable to delete key to File database ");
  });
}

}  // namespace

bool OpenFileDatabase(Run& run, WildcatState& wildcat) {
  isam::Engine& engine = EngineOf(run, wildcat);
  const std::uint8_t mode = wildcat.makeWild.FileDbMode();
  const bool journal = mode == 2;
  const std::string name = wildcat.makeWild.FileDbPath().Str() + "ALLFILES";
  do engine.IsamOpen(wildcat.fileDb, name, /*readOnly=*/false, /*noLock=*/false, journal,
                     /*shared=*/!journal);
  while (!RetryOnLock(run, wildcat));
  if (!engine.IsamStatusOk) {
    run.screen.Write(8, 3, "Error opening file database", kMessageAttr);
    NoteError(run, "Error opening file database",
              " " + name + HostPathNote(run, name + ".DAT") + ": engine status " +
                  std::to_string(engine.IsamStatusCode) + ", DOS error " + std::to_string(engine.IsamDosError));
    run.screen.Refresh();
    FatalStop(run, kExitDatabase);
  }
  if (mode == 1) engine.IsamSetFlushAfterMark(true);
  return true;
}

void CloseFileDatabase(Run& run, WildcatState& wildcat) {
  if (!wildcat.engine || wildcat.fileDb == nullptr) return;
  isam::Engine& engine = EngineOf(run, wildcat);
  engine.IsamClose(wildcat.fileDb);
  if (!engine.IsamStatusOk) ActivityWrite(run, 8, 3, "Error closing file database", kMessageAttr);
}

bool RetryOnLock(Run& run, WildcatState& wildcat) {
  isam::Engine& engine = EngineOf(run, wildcat);
  int& counter = wildcat.lockRetryCounter;
  if (engine.IsamStatusOk || engine.IsamFailureKind() != 2) {
    counter = 0;
    return true;
  }
  if (counter >= kLockRetryLimit) {
    run.screen.Write(19, 3, "Unable to lock file!", kLockAttr);
    run.screen.Refresh();
    return true;
  }
  ++counter;
  PauseForRetry(run, wildcat);
  return false;
}

bool LookupKeyRetried(Run& run, WildcatState& wildcat, int keyNo, std::string_view key, std::int32_t& recNo) {
  isam::Engine& engine = EngineOf(run, wildcat);
  do engine.IsamLookupKey(wildcat.fileDb, keyNo, recNo, key);
  while (!RetryOnLock(run, wildcat));
  return engine.IsamStatusOk;
}

bool LookUpFileName(Run& run, WildcatState& wildcat, std::string_view fileName, std::int32_t& recNo) {
  return LookupKeyRetried(run, wildcat, 1, FileNameKey(Upper(fileName.substr(0, 12))), recNo);
}

bool FetchFileRecord(Run& run, WildcatState& wildcat, std::int32_t recNo, FileDbRecord& record) {
  isam::Engine& engine = EngineOf(run, wildcat);
  FileDbRecord buffer;  // all zero
  std::uint16_t length = 0;
  engine.ChainRecordFetch(wildcat.fileDb, recNo, {buffer.Bytes(), FileDbRecord::kMaxLength}, length);
  if (!engine.IsamStatusOk) return false;
  record = FileDbRecord::FromBytes(buffer.Bytes(), length);
  return true;
}

bool AddFileRecord(Run& run, WildcatState& wildcat, FileDbRecord record) {
  isam::Engine& engine = EngineOf(run, wildcat);
  AcquireWriteRetried(run, wildcat);
  std::int32_t recNo = 0;
  bool added = false;
  if (!LookupKeyRetried(run, wildcat, 1, BuildFileKey(record, 1), recNo)) {
    record.fileName = Upper(record.fileName.View());
    engine.ChainRecordInsert(wildcat.fileDb, recNo, StoredBytes(record));
    if (!engine.IsamStatusOk) StopOnDatabaseError(run, wildcat, "Unable to add record to File database");
    InsertKeys(run, wildcat, record, recNo);
    added = true;
  }
  ReleaseRetried(run, wildcat);
  return added;
}

bool UpdateFileRecord(Run& run, WildcatState& wildcat, FileDbRecord record) {
  isam::Engine& engine = EngineOf(run, wildcat);
  AcquireWriteRetried(run, wildcat);
  std::int32_t recNo = 0;
  if (!LookupKeyRetried(run, wildcat, 1, BuildFileKey(record, 1), recNo)) {
    ReleaseRetried(run, wildcat);
    return false;
  }
  FileDbRecord stored;
  if (!FetchFileRecord(run, wildcat, recNo, stored))
    StopOnDatabaseError(run, wildcat, "Unable to read old record from File database");
  RemoveKeys(run, wildcat, stored, recNo);
  record.fileName = Upper(record.fileName.View());
  engine.ChainRecordUpdate(wildcat.fileDb, recNo, StoredBytes(record));
  if (!engine.IsamStatusOk) StopOnDatabaseError(run, wildcat, "Unable to update record in File database");
  InsertKeys(run, wildcat, record, recNo);
  ReleaseRetried(run, wildcat);
  return true;
}

}  // namespace quil
