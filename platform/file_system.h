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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "platform/status.h"

namespace quil::platform {

struct FileInfo {
  std::uint64_t size = 0;
  std::uint32_t dosTime = 0;  // packed local modification time
  bool isDirectory = false;
  bool readOnly = false;      // no write bits
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtimeUnix = 0;
  std::uint64_t linkCount = 1;  // names (hard links) the file has
};

// What a lookup learnt of a name's entry without asking for more.
enum class EntryKind { kUnknown, kFile, kDirectory };

// A path text resolved (see above), with what is known of its last
// component: whether it exists (so far as the program knows: another
// program may have taken it away since), what it is, and whether it is a
// writable file this program made.
struct ResolvedName {
  std::string hostPath;
  bool exists = false;
  EntryKind kind = EntryKind::kUnknown;
  bool own = false;
  // False when the lookup could not tell (a drive's root, "..", a missing
  // directory part): `exists` then means nothing and the host is asked.
  bool known = true;
};

struct DirEntry {
  std::string name;      // as spelled on disk
  std::string hostPath;  // directory + name
  FileInfo info;         // of the file the name leads to
  bool link = false;     // the name is a symbolic link to that file
};

// What a directory is and when it last changed, to tell whether what was
// read of it still stands: another directory put in its place has another
// device or inode, and every entry made or taken away moves the time on.
struct DirectoryStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanoseconds = 0;
  bool operator==(const DirectoryStamp&) const = default;
};

// The steps of a copy, in the order they are taken; a failed copy names
// the one that failed in its What(), for callers that report each
// differently.
namespace copy_step {
inline constexpr char kOpenSource[] = "open source";  // the source cannot be found or opened
inline constexpr char kReadDate[] = "read date";      // the source's date and attributes cannot be read
inline constexpr char kCreate[] = "create";           // the copy cannot be made (or may not replace the target)
inline constexpr char kRead[] = "read";               // reading the source failed
inline constexpr char kWrite[] = "write";             // writing the copy failed (disk full)
inline constexpr char kSetDate[] = "set date";        // the copy's date or attributes cannot be set
inline constexpr char kSync[] = "sync";               // the copy cannot be made durable
inline constexpr char kClose[] = "close";             // the copy cannot be closed
inline constexpr char kPlace[] = "place";             // the finished temporary cannot be renamed to the target
inline constexpr char kSyncDirectory[] = "sync directory";  // the target's entry cannot be made durable
}  // namespace copy_step

struct CopyOptions {
  std::size_t bufferSize = 64 * 1024;  // bytes read and written at a time
  // Write the copy under a hidden name beside the target, particular to
  // this process, and rename it over the target only once it is complete
  // and durable: the target never holds a half copy, not even after a
  // stop in the middle (at most the hidden file is left).
  bool throughTemporary = false;
};

class FileSystem {
 public:
  // Drive map from QUIL_DRIVE_A .. QUIL_DRIVE_Z; working directory from
  // the process unless given. Relative values are made absolute (drive
  // values against the working directory).
  explicit FileSystem(const Environment& env, std::string workingDirectory = "");

  [[nodiscard]] const std::string& WorkingDirectory() const { return cwd_; }

  // True for a DOS path text (drive and colon, or any backslash).
  [[nodiscard]] static bool IsDosPath(std::string_view path);
  // True when the path does not depend on the working directory: a host
  // absolute path or a DOS path with a drive letter.
  [[nodiscard]] static bool IsFullPath(std::string_view path);

  // The host path of a path text, as described above; nothing when the
  // DOS drive is not mapped. A trailing separator is kept.
  [[nodiscard]] std::optional<std::string> Resolve(std::string_view path) const;
  // Resolve(), telling what is known of the last component. Directories
  // are resolved once and their entries kept (dir_cache.h), so a name
  // already known costs no system call.
  [[nodiscard]] std::optional<ResolvedName> ResolveName(std::string_view path) const;
  // ResolveName() for a name about to be made by an exclusive create that
  // is followed by NoteCreated: in a watched directory the last component
  // is looked up in the kept entries as they stand, without reading the
  // watch's queue first, as the read after the create tells of a spelling
  // another program made meanwhile (dir_cache.h).
  [[nodiscard]] std::optional<ResolvedName> ResolveNewName(std::string_view path) const;
  // Resolve() where every component exists as spelled on disk, or nothing.
  [[nodiscard]] std::optional<std::string> ResolveExisting(std::string_view path) const;

  [[nodiscard]] bool DirectoryExists(std::string_view path) const;
  [[nodiscard]] bool FileExists(std::string_view path) const;  // a regular file
  [[nodiscard]] std::optional<FileInfo> Stat(std::string_view path) const;
  // The entry of a host path exactly as spelled, as another program (a
  // mailer) opens it: no case-blind lookup, no drive map; nothing when
  // there is none.
  [[nodiscard]] std::optional<FileInfo> StatAsSpelled(std::string_view hostPath) const;
  // Nothing when `directory` is not a directory (symlinks followed).
  [[nodiscard]] std::optional<DirectoryStamp> StampOfDirectory(std::string_view directory) const;

  // Regular files in `directory` whose names match `pattern` (DOS wildcards
  // * and ?, case-blind), sorted by name.
  [[nodiscard]] std::vector<DirEntry> Find(std::string_view directory, std::string_view pattern) const;
  // The directories in `directory` (links to directories too; "." and ".."
  // never), sorted by name.
  // Regular files in `directory` whose names `accept` takes, sorted by
  // name; names are judged before anything is read of their files.
  [[nodiscard]] std::vector<DirEntry> FindNamed(std::string_view directory,
                                                const std::function<bool(std::string_view)>& accept) const;
  [[nodiscard]] std::vector<DirEntry> FindDirectories(std::string_view directory) const;
  // The directories in `directory` whose names `accept` takes, judged
  // before anything is read of them (one stat each of those alone).
  [[nodiscard]] std::vector<DirEntry> FindDirectoriesNamed(
      std::string_view directory, const std::function<bool(std::string_view)>& accept) const;

  // These return a Status, its Dos() the DOS error. As on DOS: Rename never
  // replaces an existing target (5); Erase takes files only and refuses
  // read-only ones (5); MakeDirectory of an existing directory gives 5.
  [[nodiscard]] Status Rename(std::string_view from, std::string_view to) const;
  // Rename, telling an existing target (80, "file exists") apart from
  // being refused (5), for callers that go on to another name. Where the
  // file system has no no-replace rename, a hard link takes its place:
  // `to` is linked, then `from` unlinked; when that unlink fails the link
  // is taken back and the unlink's error returned, so a failed rename
  // never leaves the file under both names (unless taking it back fails
  // too). Without hard links either: a check, then a rename.
  [[nodiscard]] Status RenameNoReplace(std::string_view from, std::string_view to) const;
  // Puts the file `fresh` in the place of `target` in one step (a rename
  // that replaces): a reader finds the old file or the new one, never
  // neither. For QUIL's own files that are rewritten whole.
  [[nodiscard]] Status ReplaceWith(std::string_view fresh, std::string_view target) const;
  // A second name `to` for the file `from` (hard link); 80 when `to`
  // exists, 17 on another file system.
  [[nodiscard]] Status Link(std::string_view from, std::string_view to) const;
  // The same with `hostTo` a host path taken as it is spelled, without the
  // case-blind look-up: for a name in a directory the program has just
  // made, which holds nothing another spelling could match, so reading it
  // would find nothing.
  [[nodiscard]] Status LinkAsSpelled(std::string_view from, const std::string& hostTo) const;
  [[nodiscard]] Status Erase(std::string_view path) const;
  [[nodiscard]] Status SetDosTime(std::string_view path, std::uint32_t dosTime) const;
  [[nodiscard]] Status MakeDirectory(std::string_view path) const;
  // The same with `hostPath` taken as it is spelled, without the case-blind
  // look-up (nor the reading of its parent that a miss costs): for names
  // only this program makes, in a directory of its own.
  [[nodiscard]] Status MakeDirectoryAsSpelled(const std::string& hostPath) const;
  // Takes away an empty directory (5 when it is not empty).
  [[nodiscard]] Status RemoveDirectory(std::string_view path) const;
  // Makes the entries of `directory` durable (fsync of the directory): a
  // name made, renamed or taken away there survives a stop of the machine.
  // A file system that cannot sync a directory at all counts as done.
  [[nodiscard]] Status SyncDirectory(std::string_view directory) const;
  // Makes everything written to the file system that holds `path` durable
  // at once (syncfs): the many small files of one received file (its
  // control files, its flow entries) cost one commit instead of one each.
  // Through a handle kept for the run, so a run that commits after every
  // received file opens nothing for it again.
  [[nodiscard]] Status SyncFileSystemOf(std::string_view path) const;
  // The same for the file system `device` (as Stat reports it), the handle
  // opened on `path` the first time.
  [[nodiscard]] Status SyncFileSystem(std::uint64_t device, std::string_view path) const;
  // Copies contents, modification time and the read-only attribute, in
  // that order (a read-only file's date could no longer be set); the copy
  // and its directory entry are made durable (fsync) before success is
  // reported. An existing target is replaced unless it is read-only or a
  // directory (5); copying a file onto itself is refused (5). A failed
  // copy erases what it wrote.
  [[nodiscard]] Status CopyFile(std::string_view from, std::string_view to) const;
  // The same, as `options` say, naming the step that failed.
  [[nodiscard]] Status CopyFile(std::string_view from, std::string_view to,
                                    const CopyOptions& options) const;

  // Same device and inode; false when either does not exist.
  [[nodiscard]] bool SameFile(std::string_view a, std::string_view b) const;
  // Bytes free for an unprivileged user on the file system of `directory`.
  [[nodiscard]] std::optional<std::uint64_t> FreeSpace(std::string_view directory) const;

  // The program's own changes to a directory, so the case-blind lookup's
  // memory of it stays current without reading it again (dir_cache.h).
  void PrepareChange(const std::string& hostPath) const;
  void NoteAdded(const std::string& hostPath) const;
  void NoteRemoved(const std::string& hostPath) const;
  // The program made `hostPath` with an exclusive create: false when a
  // spelling of it in another case turned out to exist beside it, so the
  // new file must be taken away again rather than kept as a second one.
  [[nodiscard]] bool NoteCreated(const std::string& hostPath) const;
  // A name the lookup gave as existing was not there: what was kept of its
  // directory is read again when next needed.
  void NoteMissing(const std::string& hostPath) const;
  // An exclusive create met a file at `hostPath` (one another program may
  // have made since the lookup): the kept entries take it in, as an entry
  // the program did not make (see OthersChangeMark).
  void NoteFound(const std::string& hostPath) const;

  // For a caller that keeps what it read of a directory itself: a mark of
  // the host directory `hostDirectory` (as Resolve gives it) that stays
  // the same as long as no other program makes, renames or takes away an
  // entry in it, and moves on when one does (or when the directory's watch
  // is lost). The program's own changes made through this FileSystem leave
  // it alone. Costs at most one read of the watch's queue. Nothing where
  // the directory is not watched (network file systems, dir_cache.h) or
  // cannot be read: the caller then goes by StampOfDirectory.
  [[nodiscard]] std::optional<std::uint64_t> OthersChangeMark(std::string_view hostDirectory) const;

 private:
  [[nodiscard]] std::optional<ResolvedName> ResolvePath(std::string_view path, bool readQueue) const;
  [[nodiscard]] ResolvedName ResolveSpelled(const std::string& base, std::span<const std::string_view> components,
                                            bool readQueue) const;
  [[nodiscard]] std::string HostDirectory(const std::string& spelled, const std::string& base,
                                          std::span<const std::string_view> components, bool& found) const;
  std::string cwd_;
  std::string drives_[26];
  std::shared_ptr<class DirectoryCache> directories_;
  std::shared_ptr<class SyncHandles> syncHandles_;
};

// DOS wildcard match of a file name, case-blind (* and ?; "*.*" matches
// names without a dot too).
[[nodiscard]] bool WildcardMatch(std::string_view pattern, std::string_view name);

// Raises the limit of open files to at least `count`.
void RaiseOpenFileLimit(int count);

}  // namespace quil::platform
