// Indexed file engine room: file access. Every read, write, open and close
// of a data, index or dialog file goes through these calls, which keep the
// DOS diagnostics (IsamDosFunction, IsamDosError) and map a failure onto
// the engine's codes through the one table in dos_file.cpp. Touches the
// platform's File and FileSystem, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "isam/codes.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace quil::isam {

// One of the three files of a set: its handle and the name it was derived
// under (kept to reopen or delete it by name).
struct DosFile {
  platform::File file;
  std::string name;

  [[nodiscard]] bool IsOpen() const { return file.IsOpen(); }
};

// The primitives, each with the DOS function number it stands for (the
// value IsamDosFunction takes) and its own failure mapping.
enum class Primitive : std::uint16_t {
  kCreate = 0x3C00,
  kOpenRead = 0x3D00,
  kOpenReadWrite = 0x3D02,
  kClose = 0x3E00,
  kRead = 0x3F00,
  kWrite = 0x4000,
  kDelete = 0x4100,
  kSeek = 0x4200,
  kSize = 0x4202,
  kDuplicate = 0x4500,
  kLock = 0x5C00,
  kUnlock = 0x5C01,
  kCommit = 0x6800,
};

// Where tests make a call fail (FileAccess::InjectFailure): the kind of
// call, which need not be one DOS function (a cut is a write of 0 bytes).
enum class FaultPoint { kRead, kWrite, kTruncate, kFlush, kLock };

// The engine code for a DOS error met by a primitive (see the table).
[[nodiscard]] std::uint16_t MapDosFailure(Primitive primitive, int dosError);

// The calls below return true on success. On failure they set the status
// (IsamStatusOk false, the mapped code) and the DOS diagnostics, and
// return false. None of them allocates, except open and create, which
// resolve the name.
class FileAccess {
 public:
  FileAccess(const platform::FileSystem& fs, EngineStatus& status) : fs_(fs), status_(status) {}

  [[nodiscard]] bool Open(DosFile& f, bool readOnly);
  [[nodiscard]] bool Create(DosFile& f);
  // Creates a file that must not exist yet; `existed` tells a refusal
  // because another process made it first (no failure is recorded then).
  [[nodiscard]] bool CreateNew(DosFile& f, bool& existed);
  [[nodiscard]] bool Close(DosFile& f);
  [[nodiscard]] bool Delete(const DosFile& f);
  [[nodiscard]] bool Size(DosFile& f, std::uint64_t& size);
  // Exactly n bytes at offset; fewer gives 10070 (a read past the end).
  [[nodiscard]] bool ReadAt(DosFile& f, std::int64_t offset, void* buffer, std::size_t n);
  // Up to n bytes at offset; `got` tells how many the file held.
  [[nodiscard]] bool ReadUpTo(DosFile& f, std::int64_t offset, void* buffer, std::size_t n, std::size_t& got);
  [[nodiscard]] bool WriteAt(DosFile& f, std::int64_t offset, const void* buffer, std::size_t n);
  // n zero bytes at offset (appending a row of the index file).
  [[nodiscard]] bool WriteZerosAt(DosFile& f, std::int64_t offset, std::size_t n);
  // Cuts the file to `size` bytes (committing a journal).
  [[nodiscard]] bool Truncate(DosFile& f, std::uint64_t size);
  // Makes written data durable and the directory entry current.
  [[nodiscard]] bool Flush(DosFile& f);
  // Region locks between stations (open-file-description locks): never
  // waiting, refused (33, lock violation) where another open of the file
  // holds an overlapping region. A set opened read-only takes shared
  // locks: the host grants exclusive ones only to a file open for writing.
  [[nodiscard]] bool Lock(DosFile& f, std::uint64_t offset, std::uint64_t length, bool exclusive);
  [[nodiscard]] bool Unlock(DosFile& f, std::uint64_t offset, std::uint64_t length);

  // Every call above that reached the host (a system call each, or one
  // per piece), for the benchmark's count of calls per operation.
  [[nodiscard]] std::uint64_t Calls() const { return calls_; }

  // For tests of the failure paths: the nth call (1 = the next one) of
  // this kind, on this file or on any file when `file` is null, fails with
  // the DOS error given, once.
  void InjectFailure(FaultPoint point, const DosFile* file, int nth, int dosError);

 private:
  const platform::FileSystem& fs_;
  EngineStatus& status_;
  std::uint64_t calls_ = 0;
  struct Fault {
    FaultPoint point = FaultPoint::kRead;
    const DosFile* file = nullptr;
    int countdown = 0;  // 0: none planned
    int dosError = 0;
  } fault_;

  void Issue(Primitive p);
  [[nodiscard]] bool Failed(Primitive p, int dosError);
  [[nodiscard]] bool Failed(Primitive p, const platform::Status& failure);
  // The planned failure's DOS error when this call is the one, else 0.
  [[nodiscard]] int Injected(FaultPoint point, const DosFile& f);
};

}  // namespace quil::isam
