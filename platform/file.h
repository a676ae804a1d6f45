// An open file: a host file descriptor with DOS-style results.
//
// Every call returns a DOS error number (0 on success), so callers can show
// "IOResult = n" and the engine can map failures onto its own codes. The
// file is closed when the object goes, unless Close() was called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quil::platform {

class FileSystem;

enum class OpenMode { kRead, kReadWrite, kWrite };

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file.
  int Open(const FileSystem& fs, std::string_view path, OpenMode mode);
  // Creates a file, or empties an existing one, for reading and writing.
  int Create(const FileSystem& fs, std::string_view path);
  // Creates a file that must not exist yet (O_EXCL); 80 when it exists.
  int CreateNew(const FileSystem& fs, std::string_view path);
  // Opens for appending, creating when `create` and missing.
  int OpenAppend(const FileSystem& fs, std::string_view path, bool create);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& HostPath() const { return hostPath_; }

  // Reads up to n bytes; `got` tells how many came (fewer only at the end
  // of the file).
  int Read(void* buffer, std::size_t n, std::size_t& got);
  // Reads n bytes at an offset. At the end of the file fewer come: the
  // result is still 0 with `got` < n, and the caller decides what a short
  // read means.
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got);
  // Writes all n bytes; a short write (disk full) gives 29 (write fault).
  int Write(const void* buffer, std::size_t n);
  int WriteAt(std::uint64_t offset, const void* buffer, std::size_t n);
  int Write(std::string_view text) { return Write(text.data(), text.size()); }
  int Seek(std::uint64_t offset);
  int Size(std::uint64_t& size);
  int Truncate(std::uint64_t size);
  int Sync();
  int Close();

  // Open-file-description region locks (F_OFD_SETLK): shared or exclusive,
  // never waiting. A conflicting lock held through another open of the
  // file (another process, or another File here) gives 33. An exclusive
  // lock needs the file open for writing, a shared one open for reading
  // (else 6); a length of 0 locks nothing.
  int LockRegion(std::uint64_t offset, std::uint64_t length, bool exclusive);
  int UnlockRegion(std::uint64_t offset, std::uint64_t length);

 private:
  int fd_ = -1;
  std::string hostPath_;
  int OpenHost(const FileSystem& fs, std::string_view path, int flags);
};

// Reads a whole file; the DOS error number, 0 on success.
int ReadWholeFile(const FileSystem& fs, std::string_view path, std::string& contents);

}  // namespace quil::platform
