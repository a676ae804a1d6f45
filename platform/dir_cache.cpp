// The case-blind lookup's memory of directories: see dir_cache.h.
#include "platform/dir_cache.h"

#include <dirent.h>

#include <algorithm>

#include "text/strings.h"

namespace quil::platform {

bool DirectoryCache::SameState(const Listing& listing, const struct stat& st) {
  return listing.device == st.st_dev && listing.inode == st.st_ino &&
         listing.mtime.tv_sec == st.st_mtim.tv_sec && listing.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

bool DirectoryCache::Read(const std::string& dir, const struct stat& st, Listing& listing) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  listing = Listing{};
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.mtime = st.st_mtim;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    listing.byUpper[Upper(name)].emplace_back(name);
  }
  closedir(d);
  return true;
}

std::optional<std::string> DirectoryCache::Match(const std::string& dir, std::string_view component,
                                                 bool& readable) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    listings_.erase(dir);
    readable = false;
    return std::nullopt;
  }
  auto it = listings_.find(dir);
  if (it == listings_.end() || !SameState(it->second, st)) {
    Listing fresh;
    if (!Read(dir, st, fresh)) {
      if (it != listings_.end()) listings_.erase(it);
      readable = false;
      return std::nullopt;
    }
    it = listings_.insert_or_assign(dir, std::move(fresh)).first;
  }
  readable = true;
  auto group = it->second.byUpper.find(Upper(component));
  if (group == it->second.byUpper.end() || group->second.empty()) return std::nullopt;
  return *std::min_element(group->second.begin(), group->second.end());
}

std::string DirectoryCache::ParentOf(const std::string& hostPath, std::string& name) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  name = hostPath.substr(slash + 1);
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

void DirectoryCache::Prepare(const std::string& hostPath) {
  std::string name;
  std::string dir = ParentOf(hostPath, name);
  auto it = listings_.find(dir);
  if (it == listings_.end()) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !SameState(it->second, st)) listings_.erase(it);
}

DirectoryCache::Listing* DirectoryCache::CurrentParent(const std::string& hostPath, std::string& name) {
  std::string dir = ParentOf(hostPath, name);
  auto it = listings_.find(dir);
  if (it == listings_.end()) return nullptr;
  struct stat st;
  if (name.empty() || ::stat(dir.c_str(), &st) != 0) {
    listings_.erase(it);
    return nullptr;
  }
  // The entries were current just before the change (Prepare), and the
  // change moved the time on: take the new time as the one they stand for.
  it->second.device = st.st_dev;
  it->second.inode = st.st_ino;
  it->second.mtime = st.st_mtim;
  return &it->second;
}

void DirectoryCache::Added(const std::string& hostPath) {
  std::string name;
  Listing* listing = CurrentParent(hostPath, name);
  if (listing == nullptr) return;
  auto& group = listing->byUpper[Upper(name)];
  if (std::find(group.begin(), group.end(), name) == group.end()) group.push_back(name);
}

void DirectoryCache::Removed(const std::string& hostPath) {
  std::string name;
  Listing* listing = CurrentParent(hostPath, name);
  if (listing == nullptr) return;
  auto group = listing->byUpper.find(Upper(name));
  if (group == listing->byUpper.end()) return;
  auto& names = group->second;
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  if (names.empty()) listing->byUpper.erase(group);
}

}  // namespace quil::platform
