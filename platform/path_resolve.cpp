// Platform room: turning the program's path texts into host paths (see
// file_system.h). Finds the spelling of each component on disk through the
// kept directories (dir_cache.h); never creates or changes anything.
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

#include <algorithm>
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

// A host path in its plain form ("/a/b/c": absolute, no backslash, no
// empty, "." or ".." component, no trailing slash): the full resolution
// spells it as it is written, so a kept directory spelled so is the
// directory part of every plain path written with it.
bool IsPlainHostPath(std::string_view path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find("//") != std::string_view::npos) return false;
  for (std::size_t dot = path.find("/."); dot != std::string_view::npos; dot = path.find("/.", dot + 1)) {
    std::string_view rest = path.substr(dot + 2);
    if (rest.empty() || rest[0] == '/' || (rest[0] == '.' && (rest.size() == 1 || rest[1] == '/'))) return false;
  }
  return true;
}

// A last component that the full resolution looks up as it stands, given
// that it holds no '/'.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string_view::npos;
}

// The resolution of `path` when the directory its last component is in is
// kept under the very spelling the full resolution (below) would build for
// it, found without building it: the directory part of a plain host path
// (a '/' after it allowed, and kept on the answer as the full resolution
// keeps it), or the working directory for a bare name. Nothing otherwise,
// and the full resolution gives the same answer.
std::optional<ResolvedName> ResolveInKept(DirectoryCache& directories, const std::string& cwd,
                                          std::string_view path, bool readQueue) {
  if (path.empty()) return std::nullopt;
  if (path[0] != '/') {
    if (path.find('/') != std::string_view::npos || !IsPlainName(path) || HasDriveLetter(path)) return std::nullopt;
    return directories.LookupInKept(cwd, path, readQueue, false);
  }
  const bool directoryPath = path.back() == '/';
  if (directoryPath) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string_view::npos) return std::nullopt;
  const std::string_view dir = path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  if (!IsPlainName(name)) return std::nullopt;
  std::optional<ResolvedName> resolved = directories.LookupInKept(dir, name, readQueue, true);
  if (resolved && directoryPath) resolved->hostPath += '/';
  return resolved;
}

// The directory part of a path as the program spelled it: `base` with
// `components` appended.
std::string SpelledDirectory(const std::string& base, std::span<const std::string_view> components) {
  std::string spelled = base;
  std::size_t length = base.size();
  for (std::string_view component : components) length += component.size() + 1;
  spelled.reserve(length);
  for (std::string_view component : components) {
    if (!spelled.empty() && spelled.back() != '/') spelled += '/';
    spelled += component;
  }
  return spelled;
}

}  // namespace

FileSystem::FileSystem(const Environment& env, std::string workingDirectory)
    : directories_(std::make_shared<DirectoryCache>()), syncHandles_(MakeSyncHandles()) {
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
  std::optional<ResolvedName> name = ResolveName(path);
  if (!name) return std::nullopt;
  return std::move(name->hostPath);
}

std::optional<ResolvedName> FileSystem::ResolveName(std::string_view path) const {
  return ResolvePath(path, true);
}

std::optional<ResolvedName> FileSystem::ResolveNewName(std::string_view path) const {
  return ResolvePath(path, false);
}

std::optional<ResolvedName> FileSystem::ResolvePath(std::string_view path, bool readQueue) const {
  // A name in a directory already resolved (the same directories are used
  // over and over: INFILES, the areas, OUTFILES, the working directory) is
  // looked up in it at once.
  if (std::optional<ResolvedName> name = ResolveInKept(*directories_, cwd_, path, readQueue)) return name;
  // Pick the base that exists as spelled and the rest to look up in it.
  std::string base;
  std::string_view rest = path;
  if (HasDriveLetter(path)) {
    char letter = UpperChar(path[0]);
    base = drives_[letter - 'A'];
    if (base.empty()) return std::nullopt;
    rest.remove_prefix(2);
  } else if (!path.empty() && path[0] == '/' && !IsDosPath(path)) {
    base.assign(1, '/');  // assigning the literal trips a false -Wrestrict in GCC 12
  } else if (!path.empty() && IsSeparator(path[0])) {
    return std::nullopt;  // rooted DOS path without a drive
  } else {
    base = cwd_;
  }

  std::vector<std::string_view> components;
  components.reserve(static_cast<std::size_t>(std::count_if(rest.begin(), rest.end(), IsSeparator)) + 1);
  for (std::size_t pos = 0; pos < rest.size();) {
    std::size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(pos, end - pos);
    pos = end + 1;
    if (!component.empty() && component != ".") components.push_back(component);
  }

  ResolvedName out = ResolveSpelled(base, components, readQueue);
  if (!path.empty() && IsSeparator(path.back()) && out.hostPath.back() != '/') out.hostPath += '/';
  return out;
}

// The directory a path's last component is in is found once and kept, with
// its entries once a name in it is missed (dir_cache.h); the last component
// is then looked up among them.
ResolvedName FileSystem::ResolveSpelled(const std::string& base, std::span<const std::string_view> components,
                                        bool readQueue) const {
  if (components.empty()) return ResolvedName{base, false, EntryKind::kUnknown, false, false};
  std::span<const std::string_view> parents = components.first(components.size() - 1);
  std::string_view last = components.back();
  const std::string spelled = SpelledDirectory(base, parents);
  if (last != "..") {
    if (std::optional<ResolvedName> name = directories_->LookupInKept(spelled, last, readQueue, false))
      return *std::move(name);
  }
  bool found = true;
  std::string dir = HostDirectory(spelled, base, parents, found);
  if (!found || last == "..") return ResolvedName{host::Join(dir, last), false, EntryKind::kUnknown, false, false};
  return directories_->Lookup(dir, last, readQueue);
}

// The host directory of `base` + `components` (spelled so in `spelled`),
// each spelled as on disk; `found` false (and the rest as spelled) when it
// is not an existing directory. Kept once found.
std::string FileSystem::HostDirectory(const std::string& spelled, const std::string& base,
                                      std::span<const std::string_view> components, bool& found) const {
  if (const std::string* kept = directories_->HostDirectory(spelled)) return *kept;
  struct stat st;
  if (::stat(spelled.c_str(), &st) == 0) {
    found = S_ISDIR(st.st_mode);
    if (found) directories_->KeepHostDirectory(spelled, spelled, IsPlainHostPath(spelled));
    return spelled;
  }
  std::string out = base;
  for (std::string_view component : components) {
    if (component == ".." || !found) {
      out = host::Join(out, component);
      continue;
    }
    ResolvedName name = directories_->Lookup(out, component);
    out = std::move(name.hostPath);
    found = name.exists;
  }
  found = found && ::stat(out.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (found) directories_->KeepHostDirectory(spelled, out, IsPlainHostPath(spelled));
  return out;
}

void FileSystem::PrepareChange(const std::string& hostPath) const { directories_->Prepare(hostPath); }
void FileSystem::NoteAdded(const std::string& hostPath) const { directories_->Added(hostPath); }
void FileSystem::NoteRemoved(const std::string& hostPath) const { directories_->Removed(hostPath); }
bool FileSystem::NoteCreated(const std::string& hostPath) const { return directories_->CreatedAlone(hostPath); }
void FileSystem::NoteMissing(const std::string& hostPath) const { directories_->Missing(hostPath); }
void FileSystem::NoteFound(const std::string& hostPath) const { directories_->Found(hostPath); }

std::optional<std::uint64_t> FileSystem::OthersChangeMark(std::string_view hostDirectory) const {
  // Kept directories are named without a trailing '/' (the root excepted).
  std::string dir(hostDirectory);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return directories_->OthersMark(dir);
}

std::optional<std::string> FileSystem::ResolveExisting(std::string_view path) const {
  std::optional<ResolvedName> name = ResolveName(path);
  // A name the look-up found missing (as spelled and in any case) needs no
  // stat to say so; one it found may have been taken away since.
  if (!name || (name->known && !name->exists)) return std::nullopt;
  struct stat st;
  if (::stat(name->hostPath.c_str(), &st) != 0) return std::nullopt;
  return std::move(name->hostPath);
}

}  // namespace quil::platform
