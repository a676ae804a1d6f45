// Outbound room: the spool, where each link's copy of a forwarded file
// waits for the mailer.
//
// A queued file must stay the bytes it was when queued until the link has
// it, whatever happens to the area's copy meanwhile (a newer version
// placed over it, Replaces moving it to OLDFILES, the sysop deleting it, a
// clean-up). So the mailer is never pointed at the area's file: each
// target gets a copy of its own,
//   OUTFILES + "SPOOL/" + folder + "/" + the file's own name
// where folder is the base name of that target's control file (TK429084),
// or, when that folder is there already, the base name + ".1", ".2", ...
// (a folder is claimed by making it, so it is never shared). The copy is a
// hard link, which costs no copy and keeps the bytes: tossing places a new
// version under a new inode (a rename, or a copy renamed into place), so
// the area's file can change name or go while the link stays as queued.
// Where OUTFILES is on another file system than the area the file is
// copied (and synced with the control files). The flow line names the copy
// with "^", so the mailer removes it once sent; the clean-up at the end of
// a run removes every spool folder that no pending reference names any
// more (spool folders emptied by the mailer, copies whose message a packer
// took, copies a killed run made before it queued them).
//
// A copy that can be neither linked nor copied is logged and the file goes
// out from its area, as before there was a spool:
//   "    * Unable to spool " placed " as " copy " - IOResult = " n ", sent from its area"
// as it does in FIDO mode when the copy's path would not fit an attach
// message's subject:
//   "    * " copy " is sent from its area: its path is too long for an attach"
#pragma once

#include <string>
#include <string_view>

#include "run/run.h"

namespace quil {

inline constexpr std::string_view kSpoolFolder = "SPOOL";

struct SpooledCopy {
  std::string path;      // what the mailer sends: the copy's host path, or `placed`
  bool spooled = false;  // a copy in the spool (sent with "^"), not the area's file
};

// The copy of `placed` (the area's file, a full path) for one target,
// under `ownName` in a folder claimed from `base`; `outfiles` ends in its
// separator. `attachLimit` > 0: the copy's mailer path must fit in that
// many characters, else the area's file is sent.
[[nodiscard]] SpooledCopy SpoolCopy(Reporter& report, const platform::FileSystem& fs, std::string_view outfiles,
                                    const std::string& placed, std::string_view ownName, std::string_view base,
                                    std::size_t attachLimit);

// Whether `path` (a mailer path of a flow line or subject) names a copy in
// a spool folder: its folder's name (upper case), else empty.
[[nodiscard]] std::string SpoolFolderOf(std::string_view path);

// Whether `linePath` is a spool copy of `placed` named `ownName`: the same
// file (a link), or a copy of the same size and time.
[[nodiscard]] bool IsSpoolCopyOf(const platform::FileSystem& fs, std::string_view linePath,
                                 std::string_view placed, std::string_view ownName);

}  // namespace quil
