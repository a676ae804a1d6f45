// Platform room: new names for files (see file_system.h): the DOS rename,
// which never replaces, the no-replace rename that tells an existing
// target apart, the replacing rename of a file's new version, and hard
// links.
//
// Linux rename() replaces an existing target silently. RENAME_NOREPLACE
// refuses it without a window between a check and the rename. Some file
// systems (network ones) lack the flag and answer EINVAL; there a hard
// link does the same work, as link() never replaces either: link the new
// name, unlink the old. Only where neither exists is it a check, then a
// rename.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

namespace {

bool HostExists(const std::string& hostPath) { return ::access(hostPath.c_str(), F_OK) == 0; }

// The error of a failed rename or link, on the path it concerns: the
// source while it is missing, else the target.
Status NameError(const char* what, int err, const std::string& src, const std::string& dst) {
  return host::FailureFor(what, err, HostExists(src) ? dst : src);
}

}  // namespace

namespace host {

Status RenameByLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) == 0) return {};
    int err = errno;
    // The file has both names now. A rename that reports failure must
    // leave it under the old one only, or a caller that tries again under
    // another name would give one file two names (a stored message and
    // the temporary it was written as, say).
    // Should taking it back fail too, both names stay: the rename has
    // failed all the same, and the unlink's error says why.
    static_cast<void>(::unlink(to.c_str()));
    return host::FailureFor("rename", err, from);
  }
  if (errno == EEXIST) return Status::Failed("rename", kDosFileExists, EEXIST, to);
  // No hard links here either (or `from` is a directory).
  if (HostExists(to)) return Status::Failed("rename", kDosFileExists, 0, to);
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return NameError("rename", errno, from, to);
}

}  // namespace host

namespace {

// A rename of `from` to `to` by `move` (host paths in, a DOS error out),
// with the case-blind memory told before and after. The target may resolve
// (case-blind) onto the source itself: nothing to do, and a no-replace
// rename would refuse it.
template <typename Move>
Status RenameResolved(const FileSystem& fs, std::string_view from, std::string_view to, Move move) {
  std::optional<std::string> src = fs.Resolve(from), dst = fs.Resolve(to);
  if (!src || !dst) return Status::Failed("rename", kDosPathNotFound, 0, src ? to : from);
  if (*src == *dst) return HostExists(*src) ? Status() : host::FailureFor("rename", ENOENT, *src);
  fs.PrepareChange(*src);
  fs.PrepareChange(*dst);
  // A failed rename may still have moved the directories' times on (a link
  // taken back); the cache sees that and reads them again when needed.
  if (Status st = move(*src, *dst); !st.ok()) return st;
  fs.NoteRemoved(*src);
  fs.NoteAdded(*dst);
  return {};
}

}  // namespace

Status FileSystem::RenameNoReplace(std::string_view from, std::string_view to) const {
  return RenameResolved(*this, from, to, [](const std::string& src, const std::string& dst) -> Status {
    if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    if (err == EEXIST) return Status::Failed("rename", kDosFileExists, err, dst);
    return err == EINVAL ? host::RenameByLink(src, dst) : NameError("rename", err, src, dst);
  });
}

Status FileSystem::Rename(std::string_view from, std::string_view to) const {
  Status st = RenameNoReplace(from, to);
  // DOS answers "access denied" for a target that exists.
  if (st.Dos() == kDosFileExists) return Status::Failed("rename", kDosAccessDenied, st.SystemError(), st.Path());
  return st;
}

Status FileSystem::Link(std::string_view from, std::string_view to) const {
  std::optional<std::string> src = Resolve(from), dst = Resolve(to);
  if (!src || !dst) return Status::Failed("link", kDosPathNotFound, 0, src ? to : from);
  PrepareChange(*dst);
  if (::link(src->c_str(), dst->c_str()) != 0) {
    int err = errno;
    return err == EEXIST ? Status::Failed("link", kDosFileExists, err, *dst) : NameError("link", err, *src, *dst);
  }
  NoteAdded(*dst);
  return {};
}

Status FileSystem::LinkAsSpelled(std::string_view from, const std::string& hostTo) const {
  std::optional<std::string> src = Resolve(from);
  if (!src) return Status::Failed("link", kDosPathNotFound, 0, from);
  PrepareChange(hostTo);
  if (::link(src->c_str(), hostTo.c_str()) != 0) {
    int err = errno;
    return err == EEXIST ? Status::Failed("link", kDosFileExists, err, hostTo) : NameError("link", err, *src, hostTo);
  }
  NoteAdded(hostTo);
  return {};
}

Status FileSystem::ReplaceWith(std::string_view fresh, std::string_view target) const {
  return RenameResolved(*this, fresh, target, [](const std::string& src, const std::string& dst) -> Status {
    if (::rename(src.c_str(), dst.c_str()) == 0) return {};
    return NameError("rename", errno, src, dst);
  });
}

}  // namespace quil::platform
