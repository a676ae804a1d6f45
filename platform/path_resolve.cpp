// Platform room: turning the program's path texts into host paths (see
// file_system.h). Reads directories (lstat, readdir) to find the spelling
// of each component on disk; never creates or changes anything.
//
// Choices made here:
//   - "C:FOO" (a drive without a backslash after it) is taken from the
//     drive's root: there is no current directory per drive on this host.
//   - A rooted DOS path without a drive ("\WC30\FILES") does not resolve:
//     the host has no current drive to put in front of it.
//   - "." components are dropped; ".." is kept as written, so the host
//     walks it (symlinks included) exactly as it would for the program.
//   - When a component is missing as spelled but several entries match it
//     case-blind ("a.txt" and "A.TXT" for "a.Txt"), the lowest by byte
//     order wins, so the choice does not depend on directory order.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/dir_cache.h"
#include "platform/file_system.h"
#include "platform/host_path.h"
#include "text/strings.h"

namespace quil::platform {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDriveLetter(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  char c = path[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string ProcessWorkingDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return "/";
  return buf;
}

// Makes a host directory path absolute against `cwd` and drops trailing
// '/' (the root stays "/"), so components can be joined onto it.
std::string AbsoluteDirectory(std::string_view dir, const std::string& cwd) {
  std::string out = !dir.empty() && dir[0] == '/' ? std::string(dir) : host::Join(cwd, dir);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The spelling of `component` in directory `dir`: as given when it exists
// so, else the case-blind match. `found` turns false when there is none
// (or the directory cannot be read); later components are then not
// looked up, as they cannot exist.
std::string SpellingOnDisk(DirectoryCache& directories, const std::string& dir,
                           std::string_view component, bool& found) {
  std::string exact = host::Join(dir, component);
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return std::string(component);
  if (errno != ENOENT) {
    found = false;
    return std::string(component);
  }
  bool readable = true;
  std::optional<std::string> match = directories.Match(dir, component, readable);
  if (!match) {
    found = false;
    return std::string(component);
  }
  return *match;
}

}  // namespace

FileSystem::FileSystem(const Environment& env, std::string workingDirectory)
    : directories_(std::make_shared<DirectoryCache>()) {
  std::string processCwd = ProcessWorkingDirectory();
  cwd_ = workingDirectory.empty() ? processCwd : AbsoluteDirectory(workingDirectory, processCwd);
  for (int i = 0; i < 26; ++i) {
    std::string name = "QUIL_DRIVE_";
    name += static_cast<char>('A' + i);
    std::string value = env.GetOr(name);
    if (!value.empty()) drives_[i] = AbsoluteDirectory(value, cwd_);
  }
}

bool FileSystem::IsDosPath(std::string_view path) {
  return HasDriveLetter(path) || path.find('\\') != std::string_view::npos;
}

bool FileSystem::IsFullPath(std::string_view path) {
  return (!path.empty() && path[0] == '/') || HasDriveLetter(path);
}

std::optional<std::string> FileSystem::Resolve(std::string_view path) const {
  // Pick the base that exists as spelled and the rest to look up in it.
  std::string base;
  std::string_view rest = path;
  if (HasDriveLetter(path)) {
    char letter = UpperChar(path[0]);
    base = drives_[letter - 'A'];
    if (base.empty()) return std::nullopt;
    rest.remove_prefix(2);
  } else if (!path.empty() && path[0] == '/' && !IsDosPath(path)) {
    base = "/";
  } else if (!path.empty() && IsSeparator(path[0])) {
    return std::nullopt;  // rooted DOS path without a drive
  } else {
    base = cwd_;
  }

  std::vector<std::string_view> components;
  for (std::size_t pos = 0; pos < rest.size();) {
    std::size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    pos = end + 1;
    if (!component.empty() && component != ".") components.push_back(component);
  }

  std::string out = ResolveSpelled(base, components);
  if (!path.empty() && IsSeparator(path.back()) && out.back() != '/') out += '/';
  return out;
}

// Most paths exist as spelled, or all but their last component does (a file
// about to be made): one or two stats settle those. Only the rest is walked
// component by component, matching each case-blind.
std::string FileSystem::ResolveSpelled(const std::string& base,
                                       const std::vector<std::string_view>& components) const {
  std::string parent = base;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) parent = host::Join(parent, components[i]);
  struct stat st;
  if (!components.empty()) {
    std::string whole = host::Join(parent, components.back());
    if (lstat(whole.c_str(), &st) == 0) return whole;
    if (components.back() != ".." && ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      bool found = true;
      return host::Join(parent, SpellingOnDisk(*directories_, parent, components.back(), found));
    }
  }

  std::string out = base;
  bool found = true;
  for (std::string_view component : components) {
    if (component == ".." || !found) {
      out = host::Join(out, component);
    } else {
      out = host::Join(out, SpellingOnDisk(*directories_, out, component, found));
    }
  }
  return out;
}

void FileSystem::PrepareChange(const std::string& hostPath) const { directories_->Prepare(hostPath); }
void FileSystem::NoteAdded(const std::string& hostPath) const { directories_->Added(hostPath); }
void FileSystem::NoteRemoved(const std::string& hostPath) const { directories_->Removed(hostPath); }

std::optional<std::string> FileSystem::ResolveExisting(std::string_view path) const {
  std::optional<std::string> host = Resolve(path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return host;
}

}  // namespace quil::platform
