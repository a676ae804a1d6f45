// Platform room, internal: the case-blind lookup's memory of directories.
//
// A name that does not exist as spelled is matched without regard to case
// against its directory's entries. Reading the whole directory for every
// such name made a run quadratic: every new control file in OUTFILES, and
// every check that a name is free, read all the files still waiting there.
// So each directory's entries are kept, grouped by their upper-case form,
// together with the directory's device, inode and modification time; they
// are read again only when the directory has changed since. The program's
// own creations, renames and removals are applied to the kept entries and
// their new modification time recorded, so its own work never forces a new
// read: just before such a change the kept entries are checked against the
// directory (one stat), and only entries that were current then take the
// change over; otherwise they are dropped and read again when needed.
//
// What this leaves: another program's entry made within the same tick of
// the directory's timestamp as one of the program's own changes (or as the
// reading itself) is seen only once the directory changes again. The exact
// spelling is always tried first, with lstat, so this can only hide a name
// spelled in another case, and only for that moment.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quil::platform {

class DirectoryCache {
 public:
  // The entries of `dir` whose names equal `component` case-blind, lowest
  // by byte order; nothing when there is none. `readable` turns false when
  // the directory cannot be read.
  [[nodiscard]] std::optional<std::string> Match(const std::string& dir, std::string_view component, bool& readable);

  // The program is about to make or take away the entry at `hostPath`:
  // keeps the parent's entries only when they are current.
  void Prepare(const std::string& hostPath);
  // The program made, or took away, the entry at `hostPath` (after
  // Prepare).
  void Added(const std::string& hostPath);
  void Removed(const std::string& hostPath);

 private:
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec mtime {};
    std::unordered_map<std::string, std::vector<std::string>> byUpper;
  };
  [[nodiscard]] static bool SameState(const Listing& listing, const struct stat& st);
  [[nodiscard]] static bool Read(const std::string& dir, const struct stat& st, Listing& listing);
  // The listing of the parent of `hostPath` when it is current; else it is
  // dropped (to be read again when needed) and nothing is returned.
  [[nodiscard]] Listing* CurrentParent(const std::string& hostPath, std::string& name);
  [[nodiscard]] static std::string ParentOf(const std::string& hostPath, std::string& name);

  std::unordered_map<std::string, Listing> listings_;
};

}  // namespace quil::platform
