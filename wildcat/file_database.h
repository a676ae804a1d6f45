// File database room: ALLFILES as QUIL uses it.
//
// The table is fileDbPath (MAKEWILD.DAT) + "ALLFILES", opened once after the
// engine start and closed before the engine close-down. BBS nodes use it at
// the same time: every change is made under the table's write lock, and an
// operation that meets another node's lock (failure kind 2) is tried again
// up to 50 times, one second apart, with one retry counter for the whole
// run (RetryOnLock). Records are chained records of 291 + longDescLength
// bytes; keys are those of file_db_record.h.
//
// Messages: "Error opening file database" (row 8, column 3 of the screen,
// code 4); "Error closing file database" (not fatal); "Unable to lock
// file!" (row 19, column 3 of the screen, yellow). A failure inside a
// look-up, an add, an update or a removal is returned (FileDbResult) with
// the text the caller shows at row 8, column 3 of the ActivityWindow
// before it stops the run (inbound/file_db_stop.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"
#include "wildcat/file_db_record.h"

namespace quil {

struct Run;
class Reporter;
struct WildcatState;

inline constexpr int kLockRetryLimit = 50;

// The status a lock wait returns when a stop signal came during it: the
// run was asked to stop, and ends as a signal ends it.
[[nodiscard]] platform::Status StopAskedDuringWait();
[[nodiscard]] bool IsStopAsked(const platform::Status& status);

// What a look-up or a change of ALLFILES came to. When `failure` is ok the
// operation finished, and `found` says whether the file was there (a
// look-up) or its record was added, updated or removed. Otherwise
// `failure` is either the stop asked for during a lock wait (IsStopAsked)
// or the engine's status with the failing step's screen text as its What()
// ("Unable to add key to File database "); `recordLost` then says the
// failure left a tossed file's record unsaved.
struct [[nodiscard]] FileDbResult {
  bool found = false;
  platform::Status failure;
  bool recordLost = false;

  [[nodiscard]] bool Finished() const { return failure.ok(); }
  // A finished operation and its answer.
  [[nodiscard]] static FileDbResult Answer(bool found) {
    FileDbResult result;
    result.found = found;
    return result;
  }
};

// Opens ALLFILES shared, so that every change waits for the write lock;
// in journal mode as well when fileDbMode is 2, with flush-after-mark when
// fileDbMode is 1.
// A failure is returned with the engine's status and the table's name as
// its path, for the caller to show (ShowFileDatabaseOpenFailure) and stop
// on with code 4; a stop signal during a lock wait, as StopAskedDuringWait. `holder` is the run journal's note of the
// process that has the table open (leftover_table.h): a table marked in use
// by one of our own runs that is gone is recovered when it safely can be.
[[nodiscard]] platform::Status OpenFileDatabase(Reporter& report, const platform::FileSystem& fs,
                                                WildcatState& wildcat, std::optional<long> holder = std::nullopt);
// Shows and logs a failed open: "Error opening file database" at row 8,
// column 3 of the screen, the engine status and DOS error in the log, and
// how to repair a table left in use or damaged.
void ShowFileDatabaseOpenFailure(Reporter& report, const platform::FileSystem& fs, const platform::Status& failure);
// Closes ALLFILES when it is open; a failure is shown and the run goes on.
void CloseFileDatabase(Reporter& report, WildcatState& wildcat);

// After an engine operation that is retried: true when it is finished
// (succeeded, or failed with another kind than 2, or the retries are used
// up), false when it is to be tried again after the pause. `outcome` is
// what the operation returned; a stop signal during the pause replaces it
// with StopAskedDuringWait and finishes the wait.
[[nodiscard]] bool RetryOnLock(Reporter& report, WildcatState& wildcat, platform::Status& outcome);

// IsamLookupKey repeated while RetryOnLock asks for it; found when the key
// is there, not found when it is not. Any other failure (lock retries used
// up, an I/O error, a damaged page) is returned as "Unable to read File
// database", not a record lost.
[[nodiscard]] FileDbResult LookupKeyRetried(Reporter& report, WildcatState& wildcat, int keyNo, std::string_view key,
                                            std::int32_t& recNo);
// Looks a file name (cut to 12) up by key 1.
[[nodiscard]] FileDbResult LookUpFileName(Reporter& report, WildcatState& wildcat, std::string_view fileName,
                                          std::int32_t& recNo);

// Reads record recNo (ChainRecordFetch, no lock of its own, no retry);
// the engine's failure is returned, the caller reports it.
[[nodiscard]] platform::Status FetchFileRecord(WildcatState& wildcat, std::int32_t recNo, FileDbRecord& record);

// Adds the record with all its keys; not found, changing nothing, when a
// record of the same file name is there already.
[[nodiscard]] FileDbResult AddFileRecord(Reporter& report, WildcatState& wildcat, FileDbRecord record);
// Where the run commits its tossed files together (wildcat.keepWriteLock)
// the write lock an add, update or removal took is kept, and the next one
// needs none; CommitFileDatabase gives it back, writing out every page and
// header changed under it (failures as for an add).
[[nodiscard]] FileDbResult CommitFileDatabase(Reporter& report, WildcatState& wildcat);
// Replaces the record stored under the record's file name, and its keys;
// not found when there is no such record. For both: a failure to write
// the record, a key or the released pages (a full disk, an I/O error) is a
// record lost; a lock that cannot be had, or a look-up that fails, is not.
[[nodiscard]] FileDbResult UpdateFileRecord(Reporter& report, WildcatState& wildcat, FileDbRecord record);
// Removes the record stored under `fileName` (cut to 12) with all its
// keys, when it belongs to file area `areaNumber`; not found when there is
// no such record (or it is another area's). Failures as for an update.
[[nodiscard]] FileDbResult RemoveFileRecord(Reporter& report, WildcatState& wildcat, std::string_view fileName,
                                    std::uint16_t areaNumber);

}  // namespace quil
