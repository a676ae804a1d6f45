// DOS error numbers, as the system reports them ("IOResult = 3").
//
// Host errors map onto the DOS numbers that the messages, the log and the
// engine's error mapping expect. The one table of the mapping is in
// dos_error.cpp.
#pragma once

namespace quil::platform {

enum DosError : int {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosInvalidAccess = 12,
  kDosInvalidDrive = 15,
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtect = 19,
  kDosDriveNotReady = 21,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskFull = 39,      // DOS reports a full disk as a short write; the
                          // runtime's IOResult for it is 101
  kDosFileExists = 80,
};

// Maps an errno value to a DOS error number. ENOENT gives 2 (file not
// found) unless `pathMissing` says the directory itself is absent, then 3.
[[nodiscard]] int DosErrorFromErrno(int err, bool pathMissing = false);

}  // namespace quil::platform
