// The case-blind lookup's memory of directories: see dir_cache.h.
#include "platform/dir_cache.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>

#include "platform/host_path.h"
#include "text/strings.h"

namespace quil::platform {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// File systems whose every change, by any program, raises its events here.
// Network file systems report only this machine's changes, so they are
// kept by timestamp instead.
bool ReportsEveryChange(const std::string& dir) {
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x2fc12fc1:  // zfs
    case REISERFS_SUPER_MAGIC:
    case 0x3153464a:  // jfs
      return true;
    default:
      return false;
  }
}

EntryKind KindOfType(unsigned char type) {
  if (type == DT_REG) return EntryKind::kFile;
  if (type == DT_DIR) return EntryKind::kDirectory;
  return EntryKind::kUnknown;  // a link, or a file system that does not say
}

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kUnknown;
}

}  // namespace

DirectoryCache::DirectoryCache() : notify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DirectoryCache::~DirectoryCache() {
  if (notify_ >= 0) ::close(notify_);
}

std::optional<std::string> DirectoryCache::HostDirectory(const std::string& spelled) const {
  auto it = hostDirectories_.find(spelled);
  if (it == hostDirectories_.end()) return std::nullopt;
  return it->second;
}

void DirectoryCache::KeepHostDirectory(const std::string& spelled, const std::string& hostDirectory) {
  hostDirectories_.insert_or_assign(spelled, hostDirectory);
}

bool DirectoryCache::SameState(const Listing& listing, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino &&
         listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

bool DirectoryCache::Read(const std::string& dir, Listing& listing) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  listing.byUpper.clear();
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    listing.byUpper[Upper(name)].push_back(Entry{std::string(name), KindOfType(e->d_type), false});
  }
  closedir(d);
  return true;
}

// The watch is set before the entries are read, so no change falls between
// the two: one made while reading is in the entries and in the queue, and
// applying it again changes nothing.
DirectoryCache::Listing* DirectoryCache::Start(const std::string& dir) {
  Listing listing;
  if (notify_ >= 0 && ReportsEveryChange(dir)) {
    int watch = inotify_add_watch(notify_, dir.c_str(), kWatchMask);
    // The same directory reached by a second path has the same watch; the
    // second path is kept by timestamp.
    if (watch >= 0 && watched_.find(watch) == watched_.end()) listing.watch = watch;
  }
  if (listing.watch < 0) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return nullptr;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.mtime = st.st_mtim;
  }
  if (!Read(dir, listing)) {
    if (listing.watch >= 0) inotify_rm_watch(notify_, listing.watch);
    return nullptr;
  }
  if (listing.watch >= 0) {
    watched_[listing.watch] = dir;
    listing.othersMark = ++lastMark_;
  }
  if (auto old = listings_.find(dir); old != listings_.end()) awaitedCount_ -= old->second.awaited.size();
  return &listings_.insert_or_assign(dir, std::move(listing)).first->second;
}

DirectoryCache::Listing* DirectoryCache::Current(const std::string& dir) {
  auto it = listings_.find(dir);
  if (it != listings_.end() && it->second.watch >= 0) {
    Drain();
    it = listings_.find(dir);
    if (it != listings_.end()) return &it->second;
  }
  if (it == listings_.end()) return Start(dir);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    Drop(dir);
    return nullptr;
  }
  if (!SameState(it->second, st)) {
    it->second.device = st.st_dev;
    it->second.inode = st.st_ino;
    it->second.mtime = st.st_mtim;
    if (!Read(dir, it->second)) {
      Drop(dir);
      return nullptr;
    }
  }
  return &it->second;
}

void DirectoryCache::Drain() {
  if (notify_ < 0 || watched_.empty()) return;
  alignas(inotify_event) char buffer[16 * 1024];
  constexpr std::size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
  for (;;) {
    ssize_t got = ::read(notify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // EAGAIN: nothing (more) has happened, so no own change awaits an
      // event any longer.
      if (got < 0 && errno == EAGAIN) ForgetAwaited();
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Changes were lost: nothing kept can be trusted.
        std::vector<std::string> all;
        for (const auto& [watch, dir] : watched_) all.push_back(dir);
        for (const std::string& dir : all) Drop(dir);
        continue;
      }
      auto w = watched_.find(event->wd);
      if (w == watched_.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        const std::string dir = w->second;  // Drop takes the watch's entry away
        Drop(dir);
        continue;
      }
      if (event->len == 0) continue;
      Listing& listing = listings_.at(w->second);
      std::string_view name(event->name);
      EntryKind kind = (event->mask & IN_ISDIR) ? EntryKind::kDirectory : EntryKind::kUnknown;
      bool added = (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      if (!added && !(event->mask & (IN_DELETE | IN_MOVED_FROM))) continue;
      if (!TakeOwnChange(listing, name, added)) listing.othersMark = ++lastMark_;
      Apply(listing, name, added, kind, false, true);
    }
    // The kernel hands over every queued event that fits; room left for
    // the largest one means the queue is empty now.
    if (sizeof buffer - static_cast<std::size_t>(got) >= kLargestEvent) {
      ForgetAwaited();
      return;
    }
  }
}

void DirectoryCache::Drop(const std::string& dir) {
  auto it = listings_.find(dir);
  if (it != listings_.end()) {
    if (it->second.watch >= 0) {
      // Removing a watch the kernel already took away fails; no matter.
      (void)inotify_rm_watch(notify_, it->second.watch);
      watched_.erase(it->second.watch);
    }
    assert(awaitedCount_ >= it->second.awaited.size());
    awaitedCount_ -= it->second.awaited.size();
    listings_.erase(it);
  }
  std::erase_if(hostDirectories_, [&](const auto& kept) { return kept.second == dir; });
}

// The program's own notes say what it knows of the entry now; an event may
// be an old one about an entry the program has made since, so it keeps
// what is known.
void DirectoryCache::Apply(Listing& listing, std::string_view name, bool added, EntryKind kind,
                           bool own, bool event) {
  const std::string upper = Upper(name);
  auto& group = listing.byUpper[upper];
  auto entry = std::find_if(group.begin(), group.end(), [&](const Entry& e) { return e.name == name; });
  if (added && entry == group.end()) {
    group.push_back(Entry{std::string(name), own ? EntryKind::kFile : kind, own});
  } else if (added && !event) {
    entry->own = own;
    if (own) entry->kind = EntryKind::kFile;
  } else if (!added && entry != group.end()) {
    group.erase(entry);
  }
  if (group.empty()) listing.byUpper.erase(upper);
}

ResolvedName DirectoryCache::Lookup(const std::string& dir, std::string_view component, bool readQueue) {
  ResolvedName out{host::Join(dir, component), false, EntryKind::kUnknown, false};
  const std::string upper = Upper(component);
  auto exactIn = [&](const Listing& listing) -> const Entry* {
    auto group = listing.byUpper.find(upper);
    if (group == listing.byUpper.end()) return nullptr;
    for (const Entry& e : group->second)
      if (e.name == component) return &e;
    return nullptr;
  };
  auto it = listings_.find(dir);
  if (it == listings_.end() && ++exactLookups_[dir] == kKeepAfterLookups && notify_ >= 0 &&
      ReportsEveryChange(dir)) {
    // A directory looked in again and again (INFILES, a file area) is kept
    // as well: its entries are read once, and the watch answers every
    // further look-up without a stat.
    if (Listing* started = Start(dir); started != nullptr && started->watch < 0) Drop(dir);
    it = listings_.find(dir);
  }
  if (it != listings_.end() && it->second.watch >= 0) {
    if (const Entry* e = exactIn(it->second)) return {out.hostPath, true, e->kind, e->own};
  } else {
    // Kept by timestamp, or not kept: the exact spelling is asked for first.
    struct stat st;
    if (lstat(out.hostPath.c_str(), &st) == 0) return {out.hostPath, true, KindOfMode(st.st_mode), false};
    if (errno != ENOENT) return out;
  }
  const bool asKept = !readQueue && it != listings_.end() && it->second.watch >= 0;
  Listing* listing = asKept ? &it->second : Current(dir);
  if (listing == nullptr) return out;
  auto group = listing->byUpper.find(upper);
  if (group == listing->byUpper.end() || group->second.empty()) return out;
  const Entry* best = nullptr;
  for (const Entry& e : group->second) {
    if (e.name == component) return {out.hostPath, true, e.kind, e.own};
    if (best == nullptr || e.name < best->name) best = &e;
  }
  return {host::Join(dir, best->name), true, best->kind, best->own};
}

std::string DirectoryCache::OwnChangeKey(std::string_view name, bool added) {
  std::string key;
  key.reserve(name.size() + 1);
  key += added ? '+' : '-';
  key += name;
  return key;
}

bool DirectoryCache::TakeOwnChange(Listing& listing, std::string_view name, bool added) {
  if (listing.awaited.empty()) return false;
  auto it = listing.awaited.find(OwnChangeKey(name, added));
  if (it == listing.awaited.end()) return false;
  listing.awaited.erase(it);
  --awaitedCount_;
  return true;
}

void DirectoryCache::ForgetAwaited() {
  if (awaitedCount_ == 0) return;
  for (auto& [dir, listing] : listings_) listing.awaited.clear();
  awaitedCount_ = 0;
}

std::string DirectoryCache::ParentOf(const std::string& hostPath, std::string_view& name) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  name = std::string_view(hostPath).substr(slash + 1);
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

void DirectoryCache::Prepare(const std::string& hostPath) {
  std::string_view name;
  std::string dir = ParentOf(hostPath, name);
  auto it = listings_.find(dir);
  if (it == listings_.end() || it->second.watch >= 0) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !SameState(it->second, st)) Drop(dir);
}

// The program's own change at `hostPath`: the parent's kept entries take it
// over. Without a watch they were current just before the change (Prepare),
// and the change moved the time on: the new time is the one they stand for.
void DirectoryCache::ApplyOwnChange(const std::string& hostPath, bool added, bool own, bool awaitEvent) {
  std::string_view name;
  const std::string dir = ParentOf(hostPath, name);
  ApplyOwnChangeIn(dir, name, added, own, awaitEvent);
}

void DirectoryCache::ApplyOwnChangeIn(const std::string& dir, std::string_view name, bool added, bool own,
                                      bool awaitEvent) {
  auto it = listings_.find(dir);
  if (it == listings_.end() || name.empty()) return;
  Listing& listing = it->second;
  if (listing.watch < 0) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
      Drop(dir);
      return;
    }
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.mtime = st.st_mtim;
  } else if (awaitEvent) {
    listing.awaited.insert(OwnChangeKey(name, added));
    ++awaitedCount_;
  }
  Apply(listing, name, added, EntryKind::kUnknown, own, false);
}

void DirectoryCache::Added(const std::string& hostPath, bool own) { ApplyOwnChange(hostPath, true, own); }

void DirectoryCache::Removed(const std::string& hostPath) { ApplyOwnChange(hostPath, false, false); }

void DirectoryCache::Found(const std::string& hostPath) { ApplyOwnChange(hostPath, true, false, false); }

bool DirectoryCache::CreatedAlone(const std::string& hostPath) {
  std::string_view name;
  const std::string dir = ParentOf(hostPath, name);
  ApplyOwnChangeIn(dir, name, true, true, true);
  auto it = listings_.find(dir);
  if (it == listings_.end()) return true;
  if (it->second.watch >= 0) {
    Drain();
    it = listings_.find(dir);
    if (it == listings_.end()) return true;
  }
  auto group = it->second.byUpper.find(Upper(name));
  if (group == it->second.byUpper.end()) return true;  // taken away again meanwhile
  return std::all_of(group->second.begin(), group->second.end(),
                     [&](const Entry& e) { return e.name == name; });
}

// Kept by timestamp, the caller stats the directory itself: a stat here
// too would only double that.
std::optional<std::uint64_t> DirectoryCache::OthersMark(const std::string& dir) {
  auto it = listings_.find(dir);
  if (it != listings_.end() && it->second.watch < 0) return std::nullopt;
  Listing* listing = Current(dir);
  if (listing == nullptr || listing->watch < 0) return std::nullopt;
  return listing->othersMark;
}

void DirectoryCache::Missing(const std::string& hostPath) {
  std::string_view name;
  std::string dir = ParentOf(hostPath, name);
  Drop(dir);
}

}  // namespace quil::platform
