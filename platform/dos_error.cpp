// Platform room: the one table from host errno values to DOS error numbers.
// Every platform call that fails reports through here, so the messages
// ("IOResult = 3"), the log and the engine see the numbers the DOS system
// would have given. Touches nothing but the table.
#include "platform/dos_error.h"

#include <cerrno>

namespace quil::platform {

namespace {

struct ErrnoToDos {
  int err;
  int dos;
};

// Why each line maps as it does:
//   ENOENT        2, or 3 when the directory part itself is missing (the
//                 caller knows; see DosErrorFromErrno).
//   ENOTDIR,      3: a directory part is not a directory, or the path is
//   ENAMETOOLONG, ELOOP  unusable; DOS called all of these "path not found".
//   EMFILE/ENFILE 4: too many open files.
//   EACCES/EPERM/ 5: DOS has one "access denied" for permissions, read-only
//   EROFS/EISDIR/   files and media, opening a directory as a file and
//   ENOTEMPTY       removing a directory that is not empty.
//   EBADF         6: invalid handle.
//   ENOMEM        8: insufficient memory.
//   EINVAL        1: invalid function (a bad seek or lock argument). The
//                 open calls report an invalid open mode as 12 themselves.
//   EXDEV         17: rename across devices ("not same device").
//   ENOSPC/EDQUOT/ 29: DOS saw a full disk as a short write; writes report
//   EFBIG           it as a write fault.
//   EIO           31: general failure; nothing more precise is known.
//   EBUSY/ETXTBSY 32: sharing violation: the host holds the file busy.
//   EEXIST        80: file exists.
// EAGAIN and EACCES from a region lock mean a conflicting lock (33); the
// lock calls map those themselves, since EACCES means 5 everywhere else.
// Anything not listed is a general failure (31).
constexpr ErrnoToDos kTable[] = {
    {ENOENT, kDosFileNotFound},     {ENOTDIR, kDosPathNotFound},
    {ENAMETOOLONG, kDosPathNotFound}, {ELOOP, kDosPathNotFound},
    {EMFILE, kDosTooManyOpenFiles}, {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied},     {EPERM, kDosAccessDenied},
    {EROFS, kDosAccessDenied},      {EISDIR, kDosAccessDenied},
    {ENOTEMPTY, kDosAccessDenied},  {EBADF, kDosInvalidHandle},
    {ENOMEM, kDosInsufficientMemory}, {EINVAL, kDosInvalidFunction},
    {EXDEV, kDosNotSameDevice},     {ENOSPC, kDosWriteFault},
    {EDQUOT, kDosWriteFault},       {EFBIG, kDosWriteFault},
    {EIO, kDosGeneralFailure},      {EBUSY, kDosSharingViolation},
    {ETXTBSY, kDosSharingViolation}, {EEXIST, kDosFileExists},
};

}  // namespace

int DosErrorFromErrno(int err, bool pathMissing) {
  if (err == 0) return kDosOk;
  if (err == ENOENT && pathMissing) return kDosPathNotFound;
  for (const ErrnoToDos& e : kTable) {
    if (e.err == err) return e.dos;
  }
  return kDosGeneralFailure;
}

}  // namespace quil::platform
