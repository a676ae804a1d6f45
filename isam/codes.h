// Indexed file engine room: the status codes, the status pair every
// operation leaves behind, and the failure kinds the application decides
// retries by. Touches nothing but itself; every other engine file reports
// through EngineStatus.
#pragma once

#include <cstdint>

namespace quil::isam {

// Every code an operation can leave in IsamStatusCode. The numbers are the
// ones the BBS's own engine uses; programs and logs compare them.
enum Code : std::uint16_t {
  kOk = 0,
  kCreatePathNotFound = 9900,   // creating a file failed: path not found
  kTooManyOpenFiles = 9901,
  kFileNotFound = 9903,         // file or path not found
  kInvalidHandle = 9904,
  kInvalidAccess = 9908,
  kTooFewFrames = 10000,        // fewer than 8 page frames
  kInsertRecordRolledBack = 10001,
  kRemoveRecordRolledBack = 10002,
  kInsertKeyRolledBack = 10003,
  kRemoveKeyRolledBack = 10004,
  kIndexOpenOrInUse = 10010,    // index file cannot be opened, or data file in use
  kNoSlotSpaceMemory = 10030,
  kTooManyKeys = 10060,
  kShortRead = 10070,
  kShortWrite = 10075,          // disk full
  kNotInOpenList = 10080,
  kNoSetMemory = 10100,
  kDriveNotReady = 10110,
  kKeyLengthOutOfRange = 10120,
  kPageSizeNotInFormula = 10121,
  kKeyTooLong = 10125,
  kStoreRecordZero = 10130,     // also: a record number outside 1..allocated
  kRemoveRecordZero = 10135,    // also: outside 1..allocated, or already free
  kDosFailure = 10140,
  kFlushImpossible = 10150,
  kCloseFailed = 10160,
  kKeyNumberOutOfRange = 10164,
  kFreeChainDamaged = 10170,
  kJournalNotReplayable = 10180,
  // Chosen by this engine (the BBS's engine has no such checks): a key page
  // read from disk with an item count outside 1..62, a key text longer than
  // the key length, a child page outside 1..allocated, a mix of empty and
  // non-empty child links, a tree deeper than 8 levels or not shaped as a
  // B-tree where an operation relies on it (an under-filled page, leaves at
  // different depths); or a chain of record sections with a link outside
  // 1..allocated, a continuation that does not begin with byte 1 (a removed
  // section), a used length larger than its section, or a loop.
  kDamaged = 10190,
  // Chosen by this engine: a caller's record buffer is smaller than the
  // record length, or the chained-record work buffer is missing or cannot
  // hold one section of this table (record length below 8 or above it).
  kBufferTooSmall = 10192,
  kLookupNotFound = 10200,
  kRemoveKeyNotFound = 10220,
  kInsertKeyDuplicate = 10230,
  kNoNextKey = 10250,           // inside IsamLookupKey; reported as 10200
  // 10305, 10335 and 10410 come from the BBS's engine, which raises them
  // where this one never does; the failure kinds still know them, so a
  // program that compares them keeps working.
  kNetworkBusy = 10305,         // a network service was busy
  kNetworkStartFailed = 10310,
  kNetworkStopFailed = 10315,
  kCloseLockRelease = 10322,
  kWriteLockFailed = 10330,
  kReadLockFailed = 10332,
  kLockBusy = 10335,            // a lock was held elsewhere
  kLockReleaseFailed = 10340,
  kTemporaryLockRelease = 10341,
  kOpenUnlockFailed = 10342,
  kSharedOpenDosFailure = 10355,
  kNoShareMemory = 10356,
  kSharedDosFailure = 10397,
  kNeedsWriteLock = 10398,
  kTemporaryLockFailed = 10399,
  kNotThere = 10410,            // something looked for is not there
  kRollBackReadOnly = 10430,
  kReadOnlyDialog = 10440,
  kBadHandle = 10445,
  kAlreadyStarted = 10450,
  kNotStarted = 10455,
};

// The ranges the failure kinds group: an operation that failed and was
// rolled back, and something looked for that is not there.
inline constexpr std::uint16_t kFirstRolledBack = 10001, kLastRolledBack = 10009;
inline constexpr std::uint16_t kFirstNotFound = 10200, kLastNotFound = 10299;
[[nodiscard]] constexpr bool IsNotFoundCode(std::uint16_t code) {
  return code >= kFirstNotFound && code <= kLastNotFound;
}

// The status pair and the DOS diagnostics, reset at the start of every
// operation. IsamStatusOk is true exactly when IsamStatusCode is 0.
struct EngineStatus {
  bool IsamStatusOk = true;
  std::uint16_t IsamStatusCode = 0;
  // The DOS error of the first DOS call that failed in this operation.
  std::uint16_t IsamDosError = 0;
  // The DOS function (AX) of the last call issued while IsamDosError was 0.
  std::uint16_t IsamDosFunction = 0;
  // The system's errno behind IsamDosError, 0 when none (not one of the
  // BBS engine's variables: the stop shows its text beside the DOS code).
  int IsamSystemError = 0;

  void ResetStatus() {
    IsamStatusOk = true;
    IsamStatusCode = 0;
    IsamDosError = 0;
    IsamDosFunction = 0;
    IsamSystemError = 0;
  }
  // Records a failure; always returns false so callers can `return Fail(..)`.
  bool Fail(std::uint16_t code) {
    IsamStatusOk = false;
    IsamStatusCode = code;
    return false;
  }
  void ClearFailure() {
    IsamStatusOk = true;
    IsamStatusCode = 0;
  }
};

// What a failure means for the caller, the retry decision included. The
// numbers are the kinds the BBS's engine reports.
enum class FailureKind : std::uint8_t {
  kSuccess = 0,
  kNotFound = 1,    // something looked for is not there
  kBusy = 2,        // busy or locked: the same call may succeed later
  kRolledBack = 3,  // failed, and its changes were rolled back
  kFailed = 4,      // any other failure
};

[[nodiscard]] FailureKind FailureKindOf(std::uint16_t code);

}  // namespace quil::isam
