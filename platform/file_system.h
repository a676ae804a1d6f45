// The file system as the DOS-era system sees it, on Linux.
//
// Path texts are DOS paths (C:\WC30\FILES\, drive letter or backslashes) or
// host paths (/srv/bbs/in/). Resolving one:
//   - a drive letter maps to a host directory through QUIL_DRIVE_<letter>;
//     a DOS path on an unmapped drive does not exist;
//   - backslashes become '/';
//   - a relative path is taken from the working directory;
//   - each component that does not exist as spelled is matched case-blind
//     against its directory's entries (an exact match always wins), so
//     NODELIST.Z12 finds nodelist.z12. Components that do not exist at all
//     keep their spelling: that is the name a new file gets.
//     Among several case-blind matches the lowest by byte order wins;
//   - "." components are dropped, ".." is left for the host to walk;
//   - "C:FOO" is taken from the drive's root (no current directory per
//     drive here); a rooted DOS path without a drive ("\WC30") does not
//     resolve, as there is no current drive to put in front of it.
// A path that does not resolve is "path not found" (3) to every call.
// Every file access of the program goes through a FileSystem, so tests
// give it their own drive map and working directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

namespace quil::platform {

struct FileInfo {
  std::uint64_t size = 0;
  std::uint32_t dosTime = 0;  // packed local modification time
  bool isDirectory = false;
  bool readOnly = false;      // no write bits
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtimeUnix = 0;
};

struct DirEntry {
  std::string name;      // as spelled on disk
  std::string hostPath;  // directory + name
  FileInfo info;
};

class FileSystem {
 public:
  // Drive map from QUIL_DRIVE_A .. QUIL_DRIVE_Z; working directory from
  // the process unless given. Relative values are made absolute (drive
  // values against the working directory).
  explicit FileSystem(const Environment& env, std::string workingDirectory = "");

  const std::string& WorkingDirectory() const { return cwd_; }

  // True for a DOS path text (drive and colon, or any backslash).
  static bool IsDosPath(std::string_view path);
  // True when the path does not depend on the working directory: a host
  // absolute path or a DOS path with a drive letter.
  static bool IsFullPath(std::string_view path);

  // The host path of a path text, as described above; nothing when the
  // DOS drive is not mapped. A trailing separator is kept.
  std::optional<std::string> Resolve(std::string_view path) const;
  // Resolve() where every component exists as spelled on disk, or nothing.
  std::optional<std::string> ResolveExisting(std::string_view path) const;

  bool DirectoryExists(std::string_view path) const;
  bool FileExists(std::string_view path) const;  // a regular file
  std::optional<FileInfo> Stat(std::string_view path) const;

  // Regular files in `directory` whose names match `pattern` (DOS wildcards
  // * and ?, case-blind), sorted by name.
  std::vector<DirEntry> Find(std::string_view directory, std::string_view pattern) const;

  // These return a DOS error number, 0 on success. As on DOS: Rename never
  // replaces an existing target (5); Erase takes files only and refuses
  // read-only ones (5); MakeDirectory of an existing directory gives 5.
  int Rename(std::string_view from, std::string_view to) const;
  int Erase(std::string_view path) const;
  int SetDosTime(std::string_view path, std::uint32_t dosTime) const;
  int MakeDirectory(std::string_view path) const;
  // Copies contents, modification time and the read-only attribute; the
  // copy is made durable (fsync) before success is reported. A failed copy
  // erases the destination; copying a file onto itself is refused (5).
  int CopyFile(std::string_view from, std::string_view to) const;

  // Same device and inode; false when either does not exist.
  bool SameFile(std::string_view a, std::string_view b) const;
  // Bytes free for an unprivileged user on the file system of `directory`.
  std::optional<std::uint64_t> FreeSpace(std::string_view directory) const;

  // The program's own changes to a directory, so the case-blind lookup's
  // memory of it stays current without reading it again (dir_cache.h).
  void PrepareChange(const std::string& hostPath) const;
  void NoteAdded(const std::string& hostPath) const;
  void NoteRemoved(const std::string& hostPath) const;

 private:
  std::string ResolveSpelled(const std::string& base,
                             const std::vector<std::string_view>& components) const;
  std::string cwd_;
  std::string drives_[26];
  std::shared_ptr<class DirectoryCache> directories_;
};

// DOS wildcard match of a file name, case-blind (* and ?; "*.*" matches
// names without a dot too).
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Raises the limit of open files to at least `count`.
void RaiseOpenFileLimit(int count);

}  // namespace quil::platform
