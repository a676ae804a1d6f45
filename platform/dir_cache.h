// Platform room, internal: the case-blind lookup's memory of directories.
//
// A name that does not exist as spelled is matched without regard to case
// against its directory's entries. Looking every name up on disk made a
// received file cost dozens of stats: the whole path, its parent, the
// directory before and after each change. So the resolution of a directory
// path is kept for the run, and once a name in a directory has been missed
// (a file about to be made, a name spelled in another case) the
// directory's entries are kept too, and so are those of a directory looked
// in a few times (on a file system that is watched, below). A kept name is
// used with no system call at all; a call that finds it gone makes the
// caller ask again.
//
// Keeping the entries current, on local file systems: the directory is
// watched (inotify) from before its entries are read, so every entry made
// or taken away since, by any program, queues an event naming it. The
// queue is read (one read(), nothing when it is empty) before a name that
// is not kept as spelled is looked up, and after each of the program's own
// exclusive creations. The program's own changes are applied at once, and
// again, harmlessly, when their events come.
//
// Under a watch the program also tells its own changes from other
// programs': each own change it is told of (Added, Removed) awaits its
// event, and an event that no own change awaits is another program's. It
// moves the directory's mark on (OthersMark), so a caller that keeps what
// it read of a directory itself knows when to read it again, with no look
// at the directory. Once the queue has been read empty every own change
// made before has had its event, so what is still awaited then was a note
// of no change (an entry known there already) and is let go before a later
// change of another program could be taken for it.
//
// On other file systems (network ones report no remote events) the
// directory's device, inode and modification time are kept instead: a
// missed name stats the directory and reads it again when it changed, and
// the program's own changes are applied around one stat before and one
// after (Prepare, Added, Removed).
//
// What this leaves:
//   - watched: a name another program makes after the program last read the
//     queue is not seen until the next read. An exclusive create of the
//     program's own spelling reads the queue after it succeeded, and when
//     a spelling in another case has appeared meanwhile the new file is
//     taken away again (the create reports "exists", or an open of that
//     spelling follows), so the program never keeps a second spelling. A
//     spelling another program makes after that read is that program's
//     doing: both then exist until one is removed. A new file whose name
//     is looked up without a read first (FileSystem::ResolveNewName) is
//     taken away the same way when a spelling made since the last read
//     turns up after its create: for that moment both exist.
//   - not watched: another program's entry made within the same tick of the
//     directory's timestamp as one of the program's own changes (or as the
//     reading itself) is seen only once the directory changes again.
//   - the mark: a lock file another program makes between the program's
//     look and its create of the same file (LockFile opens without O_EXCL)
//     is taken for the program's own. Any other own change has an event
//     of its own, so another program's event of the same name taken for
//     it leaves the own one over to move the mark.
//   - a kept directory resolution (C:\WC30\FILES -> /srv/dos/c/wc30/files)
//     stands for the run unless the watch reports the directory itself
//     removed or moved, or an access in it finds a kept name gone.
// The exact spelling wins over other spellings in every case.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_system.h"
#include "text/strings.h"

namespace quil::platform {

class DirectoryCache {
 public:
  DirectoryCache();
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  // The host directory that `spelled` (a host path, components as the
  // program spelled them) was found to be, when kept; it stands until the
  // next call that is not const.
  [[nodiscard]] const std::string* HostDirectory(std::string_view spelled) const;
  // `plain`: `spelled` is a plain host path (absolute, no backslash, no
  // empty, "." or ".." component), so a host path whose directory part is
  // spelled just so names this directory.
  void KeepHostDirectory(const std::string& spelled, const std::string& hostDirectory, bool plain);

  // `component` in the existing directory `dir`: the exact spelling when it
  // exists, else the lowest (by byte order) entry equal to it case-blind;
  // `exists` false and the spelling as given when there is none or the
  // directory cannot be read. Without `readQueue` a watched directory's
  // entries are taken as they stand (the caller reads the queue after its
  // create, CreatedAlone). `dir` must not be a name HostDirectory gave:
  // the look-up may drop what is kept of it.
  [[nodiscard]] ResolvedName Lookup(const std::string& dir, std::string_view component, bool readQueue = true);
  // Lookup() of `component` in the directory kept for `spelled`, with no
  // copy of its name made when the exact spelling is kept; nothing when no
  // directory is kept for `spelled`, or with `plainOnly` when `spelled` was
  // not kept as plain.
  [[nodiscard]] std::optional<ResolvedName> LookupInKept(std::string_view spelled, std::string_view component,
                                                         bool readQueue, bool plainOnly);

  // The program is about to make or take away the entry at `hostPath`:
  // keeps the parent's entries only when they are current.
  void Prepare(const std::string& hostPath);
  // The program made, or took away, the entry at `hostPath` (after
  // Prepare). `own`: a writable regular file made here; a note without it
  // takes that knowledge back (its attributes may have changed).
  void Added(const std::string& hostPath, bool own = false);
  void Removed(const std::string& hostPath);
  // An exclusive create met a file at `hostPath`: kept as Added keeps it,
  // but the program did not make it, so no own change awaits its event.
  void Found(const std::string& hostPath);
  // The program made `hostPath` exclusively: false when a name equal to it
  // case-blind but spelled otherwise exists beside it (so far as known).
  [[nodiscard]] bool CreatedAlone(const std::string& hostPath);
  // An access found the kept entry `hostPath` gone: forget what was kept
  // of its directory.
  void Missing(const std::string& hostPath);
  // The mark of the watched directory `dir` (see above), after reading the
  // queue; its entries are kept from now on if they were not. Nothing when
  // it is kept by timestamp or cannot be read. Marks are never given twice,
  // so a listing read again after its watch was lost has a new one.
  [[nodiscard]] std::optional<std::uint64_t> OthersMark(const std::string& dir);

 private:
  // What is known of an entry; its name is its key in the listing.
  struct Entry {
    EntryKind kind = EntryKind::kUnknown;
    bool own = false;
  };
  // Strings (host paths, names) looked up by a view without a copy made.
  struct ViewHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Names = std::unordered_multiset<std::string, ViewHash, std::equal_to<>>;
  // Names equal but for case (through the case map), looked up by any
  // spelling without making its upper-case form.
  struct CaseBlindHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view name) const;
  };
  struct CaseBlindEqual {
    using is_transparent = void;
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const {
      return a == b || EqualsIgnoreCase(a, b);
    }
  };
  struct Listing {
    int watch = -1;  // inotify watch, -1 when kept by timestamp
    std::uint64_t othersMark = 0;  // watched: moved on by other programs' changes
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec mtime {};
    // The entries by name as spelled on disk; names equal to one another
    // case-blind are neighbours (one equal_range).
    using Entries = std::unordered_multimap<std::string, Entry, CaseBlindHash, CaseBlindEqual>;
    Entries entries;
    // Watched: own changes whose events are to come, names made and names
    // taken away.
    Names awaitedMade;
    Names awaitedTakenAway;
    [[nodiscard]] std::size_t AwaitedCount() const { return awaitedMade.size() + awaitedTakenAway.size(); }
  };
  struct KeptDirectory {
    std::string host;
    bool plain = false;  // see KeepHostDirectory
    // &listings_[host] once a look-up through here has found that listing;
    // Drop takes the two away together (entries of an unordered_map stay
    // where they are until erased).
    Listing* listing = nullptr;
  };
  void ApplyOwnChange(const std::string& hostPath, bool added, bool own, bool awaitEvent = true);
  // The own change in `dir`, whose listing is `listing`. False when the
  // directory cannot be looked at, and what was kept of it is dropped.
  [[nodiscard]] bool ApplyOwnChangeIn(std::string_view dir, Listing& listing, std::string_view name, bool added,
                                      bool own, bool awaitEvent);
  [[nodiscard]] static bool SameState(const Listing& listing, const struct stat& st);
  [[nodiscard]] static bool Read(const std::string& dir, Listing& listing);
  // The entry of `listing` spelled exactly `name`, or nullptr.
  [[nodiscard]] static const Entry* ExactEntry(const Listing& listing, std::string_view name);
  // The listing of `dir`, current as described above, or nothing when the
  // directory cannot be read.
  [[nodiscard]] Listing* Current(const std::string& dir);
  [[nodiscard]] Listing* Start(const std::string& dir);
  // Reads the watch's queue. True when it dropped a listing (a watch was
  // lost, the queue overflowed): a Listing* held across it is then to be
  // found again.
  [[nodiscard]] bool Drain();
  // `dir` must stay valid throughout: not a name kept here.
  void Drop(std::string_view dir);
  void Apply(Listing& listing, std::string_view name, bool added, EntryKind kind, bool own,
             bool event);
  // The own changes of `listing` awaiting their events: names made, or
  // names taken away.
  [[nodiscard]] static Names& Awaited(Listing& listing, bool added);
  // True when the event is that of an own change (which no longer awaits it).
  [[nodiscard]] bool TakeOwnChange(Listing& listing, std::string_view name, bool added);
  // No own change awaits its event any longer (the queue was read empty).
  void ForgetAwaited();
  // The directory of `hostPath` ("/" for a name in the root, empty when it
  // has no '/'); `name` is set to its last component. Both are views into
  // hostPath, or of a constant.
  [[nodiscard]] static std::string_view ParentOf(std::string_view hostPath, std::string_view& name);

  // Look-ups in a directory not kept, counted up to kKeepAfterLookups, when
  // it is kept from then on (watched file systems only).
  static constexpr int kKeepAfterLookups = 8;
  std::unordered_map<std::string, int> exactLookups_;
  int notify_ = -1;
  std::unordered_map<std::string, Listing, ViewHash, std::equal_to<>> listings_;
  // A watch's directory, and &listings_[dir]: Drop takes both away
  // together.
  struct Watched {
    std::string dir;
    Listing* listing = nullptr;
  };
  std::unordered_map<int, Watched> watched_;
  std::unordered_map<std::string, KeptDirectory, ViewHash, std::equal_to<>> hostDirectories_;  // by spelling
  std::size_t awaitedCount_ = 0;  // own changes, in all listings, whose events are still to come
  std::uint64_t lastMark_ = 0;
};

}  // namespace quil::platform
