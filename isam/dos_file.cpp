// Indexed file engine room: file access and the DOS-failure table (see
// dos_file.h). The platform turns host errors into DOS error numbers
// (platform/dos_error.cpp); this file turns DOS error numbers into the
// engine's codes, per primitive, exactly as the BBS's engine does, so a
// program that looks at IsamStatusCode sees the same numbers on Linux.
#include "isam/dos_file.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_error.h"

namespace quil::isam {

namespace {

// DOS error -> engine code, per primitive. The host errors that reach each
// DOS number (platform/dos_error.cpp) are noted on the right.
//
//   primitive  DOS error              engine code   typical host error
//   create     3 path not found       9900          ENOENT on the directory, ENOTDIR
//              4 too many open files  9901          EMFILE, ENFILE
//              other                  10140         EACCES (5), EROFS (5), ...
//   open       2, 3 not found         9903          ENOENT, ENOTDIR
//              4                      9901          EMFILE, ENFILE
//              12 invalid access      9908          EINVAL from open
//              other                  10140         EACCES, EPERM (5), EISDIR (5)
//   close      6 invalid handle       9904          EBADF
//              other                  10140         EIO (31)
//   delete     2, 3                   9903          ENOENT
//              other                  10140         EACCES (5)
//   seek, size 6                      9904          EBADF
//   read       6                      9904          EBADF
//              other                  10140         EIO (31)
//              (fewer bytes than asked: 10070, not a DOS error)
//   write      6                      9904          EBADF
//              29 write fault         10075         ENOSPC, EDQUOT, EFBIG: DOS saw
//                                                   a full disk as a short write
//              other                  10140         EIO (31), EACCES (5)
//   commit,    6                      9904          EBADF
//   duplicate  other                  10140
//   lock,      any                    10140         33 lock violation: another
//   unlock                                          station holds the region
//   any        21 drive not ready     10110         (the critical-error check: it
//                                                   runs before the table)
struct Row {
  Primitive primitive;
  int dosError;  // -1: any other
  std::uint16_t code;
};

constexpr Row kTable[] = {
    {Primitive::kCreate, platform::kDosPathNotFound, kCreatePathNotFound},
    {Primitive::kCreate, platform::kDosTooManyOpenFiles, kTooManyOpenFiles},
    {Primitive::kOpenRead, platform::kDosFileNotFound, kFileNotFound},
    {Primitive::kOpenRead, platform::kDosPathNotFound, kFileNotFound},
    {Primitive::kOpenRead, platform::kDosTooManyOpenFiles, kTooManyOpenFiles},
    {Primitive::kOpenRead, platform::kDosInvalidAccess, kInvalidAccess},
    {Primitive::kOpenReadWrite, platform::kDosFileNotFound, kFileNotFound},
    {Primitive::kOpenReadWrite, platform::kDosPathNotFound, kFileNotFound},
    {Primitive::kOpenReadWrite, platform::kDosTooManyOpenFiles, kTooManyOpenFiles},
    {Primitive::kOpenReadWrite, platform::kDosInvalidAccess, kInvalidAccess},
    {Primitive::kClose, platform::kDosInvalidHandle, kInvalidHandle},
    {Primitive::kDelete, platform::kDosFileNotFound, kFileNotFound},
    {Primitive::kDelete, platform::kDosPathNotFound, kFileNotFound},
    {Primitive::kSeek, platform::kDosInvalidHandle, kInvalidHandle},
    {Primitive::kSize, platform::kDosInvalidHandle, kInvalidHandle},
    {Primitive::kRead, platform::kDosInvalidHandle, kInvalidHandle},
    {Primitive::kWrite, platform::kDosInvalidHandle, kInvalidHandle},
    {Primitive::kWrite, platform::kDosWriteFault, kShortWrite},
    {Primitive::kCommit, platform::kDosInvalidHandle, kInvalidHandle},
    {Primitive::kDuplicate, platform::kDosInvalidHandle, kInvalidHandle},
};

}  // namespace

std::uint16_t MapDosFailure(Primitive primitive, int dosError) {
  if (dosError == platform::kDosDriveNotReady) return kDriveNotReady;
  for (const Row& row : kTable) {
    if (row.primitive == primitive && row.dosError == dosError) return row.code;
  }
  return kDosFailure;
}

void FileAccess::Issue(Primitive p) {
  ++calls_;
  if (status_.IsamDosError == 0) status_.IsamDosFunction = static_cast<std::uint16_t>(p);
}

void FileAccess::InjectFailure(FaultPoint point, const DosFile* file, int nth, int dosError) {
  fault_ = {point, file, nth, dosError};
}

int FileAccess::Injected(FaultPoint point, const DosFile& f) {
  if (fault_.countdown == 0 || fault_.point != point) return 0;
  if (fault_.file != nullptr && fault_.file != &f) return 0;
  if (--fault_.countdown > 0) return 0;
  return fault_.dosError;
}

bool FileAccess::Failed(Primitive p, int dosError) {
  if (status_.IsamDosError == 0) status_.IsamDosError = static_cast<std::uint16_t>(dosError);
  return status_.Fail(MapDosFailure(p, dosError));
}

// The system's error goes with the first DOS error, so that a stop can
// name it in the system's words.
bool FileAccess::Failed(Primitive p, const platform::Status& failure) {
  if (status_.IsamDosError == 0) status_.IsamSystemError = failure.SystemError();
  return Failed(p, failure.Dos());
}

bool FileAccess::Open(DosFile& f, bool readOnly) {
  Primitive p = readOnly ? Primitive::kOpenRead : Primitive::kOpenReadWrite;
  Issue(p);
  const platform::Status done =
      f.file.Open(fs_, f.name, readOnly ? platform::OpenMode::kRead : platform::OpenMode::kReadWrite);
  return done.ok() || Failed(p, done);
}

bool FileAccess::Create(DosFile& f) {
  Issue(Primitive::kCreate);
  const platform::Status done = f.file.Create(fs_, f.name);
  return done.ok() || Failed(Primitive::kCreate, done);
}

bool FileAccess::CreateNew(DosFile& f, bool& existed) {
  existed = false;
  Issue(Primitive::kCreate);
  const platform::Status done = f.file.CreateNew(fs_, f.name);
  if (done.Dos() == platform::kDosFileExists) {
    existed = true;
    return false;
  }
  return done.ok() || Failed(Primitive::kCreate, done);
}

bool FileAccess::Close(DosFile& f) {
  if (!f.IsOpen()) return true;
  Issue(Primitive::kClose);
  const platform::Status done = f.file.Close();
  return done.ok() || Failed(Primitive::kClose, done);
}

bool FileAccess::Delete(const DosFile& f) {
  Issue(Primitive::kDelete);
  const platform::Status done = fs_.Erase(f.name);
  return done.ok() || Failed(Primitive::kDelete, done);
}

bool FileAccess::Size(DosFile& f, std::uint64_t& size) {
  Issue(Primitive::kSize);
  const platform::Status done = f.file.Size(size);
  return done.ok() || Failed(Primitive::kSize, done);
}

bool FileAccess::ReadAt(DosFile& f, std::int64_t offset, void* buffer, std::size_t n) {
  // A position before the start of the file is as much outside it as one
  // after the end: the read comes back short.
  if (offset < 0) return status_.Fail(kShortRead);
  std::size_t got = 0;
  if (!ReadUpTo(f, offset, buffer, n, got)) return false;
  return got == n || status_.Fail(kShortRead);
}

bool FileAccess::ReadUpTo(DosFile& f, std::int64_t offset, void* buffer, std::size_t n,
                          std::size_t& got) {
  got = 0;
  if (offset < 0) return true;
  Issue(Primitive::kRead);
  if (int injected = Injected(FaultPoint::kRead, f); injected != 0) return Failed(Primitive::kRead, injected);
  const platform::Status done = f.file.ReadAt(static_cast<std::uint64_t>(offset), buffer, n, got);
  return done.ok() || Failed(Primitive::kRead, done);
}

bool FileAccess::WriteAt(DosFile& f, std::int64_t offset, const void* buffer, std::size_t n) {
  if (offset < 0) return Failed(Primitive::kSeek, platform::kDosInvalidFunction);
  Issue(Primitive::kWrite);
  if (int injected = Injected(FaultPoint::kWrite, f); injected != 0) return Failed(Primitive::kWrite, injected);
  const platform::Status done = f.file.WriteAt(static_cast<std::uint64_t>(offset), buffer, n);
  return done.ok() || Failed(Primitive::kWrite, done);
}

bool FileAccess::WriteZerosAt(DosFile& f, std::int64_t offset, std::size_t n) {
  static constexpr unsigned char kZeros[1024] = {};
  while (n > 0) {
    std::size_t piece = std::min(n, sizeof kZeros);
    if (!WriteAt(f, offset, kZeros, piece)) return false;
    offset += static_cast<std::int64_t>(piece);
    n -= piece;
  }
  return true;
}

bool FileAccess::Truncate(DosFile& f, std::uint64_t size) {
  Issue(Primitive::kWrite);  // DOS cuts a file with a write of zero bytes
  if (int injected = Injected(FaultPoint::kTruncate, f); injected != 0) return Failed(Primitive::kWrite, injected);
  const platform::Status done = f.file.Truncate(size);
  return done.ok() || Failed(Primitive::kWrite, done);
}

bool FileAccess::Flush(DosFile& f) {
  Issue(Primitive::kCommit);
  if (int injected = Injected(FaultPoint::kFlush, f); injected != 0) return Failed(Primitive::kCommit, injected);
  const platform::Status done = f.file.Sync();
  return done.ok() || Failed(Primitive::kCommit, done);
}

bool FileAccess::Lock(DosFile& f, std::uint64_t offset, std::uint64_t length, bool exclusive) {
  Issue(Primitive::kLock);
  if (int injected = Injected(FaultPoint::kLock, f); injected != 0) return Failed(Primitive::kLock, injected);
  const platform::Status done = f.file.LockRegion(offset, length, exclusive);
  return done.ok() || Failed(Primitive::kLock, done);
}

bool FileAccess::Unlock(DosFile& f, std::uint64_t offset, std::uint64_t length) {
  Issue(Primitive::kUnlock);
  const platform::Status done = f.file.UnlockRegion(offset, length);
  return done.ok() || Failed(Primitive::kUnlock, done);
}

}  // namespace quil::isam
