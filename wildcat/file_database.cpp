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

#include "app/fatal_stop.h"
#include "app/run.h"
#include "platform/clock.h"
#include "report/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr int kWaitSliceMs = 50;

isam::Engine& EngineOf(Run& run) { return *run.wildcat.engine; }

[[noreturn]] void StopOnDatabaseError(Run& run, std::string_view message) {
  ActivityWrite(run, 8, 3, message, kMessageAttr);
  FatalStop(run, kExitDatabase);
}

std::span<const std::uint8_t> StoredBytes(const FileDbRecord& record) {
  return {record.Bytes(), record.StoredLength()};
}

// The pause between two attempts, in slices, so that a stop signal ends it
// at once rather than a second later.
void PauseForRetry(Run& run) {
  for (int waited = 0; waited < run.wildcat.lockRetryDelayMs; waited += kWaitSliceMs) {
    if (run.stopSignal) EndRunOnSignal(run);
    platform::Clock::SleepMs(std::min(kWaitSliceMs, run.wildcat.lockRetryDelayMs - waited));
  }
  if (run.stopSignal) EndRunOnSignal(run);
}

void AcquireWriteRetried(Run& run) {
  isam::Engine& engine = EngineOf(run);
  do engine.IsamAcquireWrite(run.wildcat.fileDb);
  while (!RetryOnLock(run));
}

void ReleaseRetried(Run& run) {
  isam::Engine& engine = EngineOf(run);
  do engine.IsamRelease(run.wildcat.fileDb);
  while (!RetryOnLock(run));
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

void InsertKeys(Run& run, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(run);
  ForEachKey(record, [&](int n, const std::string& key) {
    engine.IsamInsertKey(run.wildcat.fileDb, n, recNo, key);
    if (!engine.IsamStatusOk) StopOnDatabaseError(run, "Unable to add key to File database ");
  });
}

// A key that is not there (10220) is passed over: a run stopped in the
// middle of an add or update leaves a record without all its keys, and its
// next update must be able to rebuild them rather than stop every run that
// meets the file.
void RemoveKeys(Run& run, const FileDbRecord& record, std::int32_t recNo) {
  isam::Engine& engine = EngineOf(run);
  ForEachKey(record, [&](int n, const std::string& key) {
    engine.IsamRemoveKey(run.wildcat.fileDb, n, recNo, key);
    if (!engine.IsamStatusOk && engine.IsamStatusCode != isam::kRemoveKeyNotFound)
      StopOnDatabaseError(run, "Unable to delete key to File database ");
  });
}

}  // namespace

bool OpenFileDatabase(Run& run) {
  isam::Engine& engine = EngineOf(run);
  const std::uint8_t mode = run.wildcat.makeWild.FileDbMode();
  const bool journal = mode == 2;
  const std::string name = run.wildcat.makeWild.FileDbPath().Str() + "ALLFILES";
  do engine.IsamOpen(run.wildcat.fileDb, name, /*readOnly=*/false, /*noLock=*/false, journal,
                     /*shared=*/!journal);
  while (!RetryOnLock(run));
  if (!engine.IsamStatusOk) {
    run.screen.Write(8, 3, "Error opening file database", kMessageAttr);
    run.screen.Refresh();
    FatalStop(run, kExitDatabase);
  }
  if (mode == 1) engine.IsamSetFlushAfterMark(true);
  return true;
}

void CloseFileDatabase(Run& run) {
  if (!run.wildcat.engine || run.wildcat.fileDb == nullptr) return;
  isam::Engine& engine = EngineOf(run);
  engine.IsamClose(run.wildcat.fileDb);
  if (!engine.IsamStatusOk) ActivityWrite(run, 8, 3, "Error closing file database", kMessageAttr);
}

bool RetryOnLock(Run& run) {
  isam::Engine& engine = EngineOf(run);
  int& counter = run.wildcat.lockRetryCounter;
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
  PauseForRetry(run);
  return false;
}

bool LookupKeyRetried(Run& run, int keyNo, std::string_view key, std::int32_t& recNo) {
  isam::Engine& engine = EngineOf(run);
  do engine.IsamLookupKey(run.wildcat.fileDb, keyNo, recNo, key);
  while (!RetryOnLock(run));
  return engine.IsamStatusOk;
}

bool LookUpFileName(Run& run, std::string_view fileName, std::int32_t& recNo) {
  return LookupKeyRetried(run, 1, FileNameKey(Upper(fileName.substr(0, 12))), recNo);
}

bool FetchFileRecord(Run& run, std::int32_t recNo, FileDbRecord& record) {
  isam::Engine& engine = EngineOf(run);
  FileDbRecord buffer;  // all zero
  std::uint16_t length = 0;
  engine.ChainRecordFetch(run.wildcat.fileDb, recNo, {buffer.Bytes(), FileDbRecord::kMaxLength}, length);
  if (!engine.IsamStatusOk) return false;
  record = FileDbRecord::FromBytes(buffer.Bytes(), length);
  return true;
}

bool AddFileRecord(Run& run, FileDbRecord record) {
  isam::Engine& engine = EngineOf(run);
  AcquireWriteRetried(run);
  std::int32_t recNo = 0;
  bool added = false;
  if (!LookupKeyRetried(run, 1, BuildFileKey(record, 1), recNo)) {
    record.fileName = Upper(record.fileName.View());
    engine.ChainRecordInsert(run.wildcat.fileDb, recNo, StoredBytes(record));
    if (!engine.IsamStatusOk) StopOnDatabaseError(run, "Unable to add record to File database");
    InsertKeys(run, record, recNo);
    added = true;
  }
  ReleaseRetried(run);
  return added;
}

bool UpdateFileRecord(Run& run, FileDbRecord record) {
  isam::Engine& engine = EngineOf(run);
  AcquireWriteRetried(run);
  std::int32_t recNo = 0;
  if (!LookupKeyRetried(run, 1, BuildFileKey(record, 1), recNo)) {
    ReleaseRetried(run);
    return false;
  }
  FileDbRecord stored;
  if (!FetchFileRecord(run, recNo, stored))
    StopOnDatabaseError(run, "Unable to read old record from File database");
  RemoveKeys(run, stored, recNo);
  record.fileName = Upper(record.fileName.View());
  engine.ChainRecordUpdate(run.wildcat.fileDb, recNo, StoredBytes(record));
  if (!engine.IsamStatusOk) StopOnDatabaseError(run, "Unable to update record in File database");
  InsertKeys(run, record, recNo);
  ReleaseRetried(run);
  return true;
}

}  // namespace quil
