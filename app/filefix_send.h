// The files the area manager sends again (%RESEND, %RESCAN, +TAG,R=N):
// where an area's files are found, and their way out.
//
// An area's files are those of its directory: a BBS area's as FILEAREA.DAT
// gives it for the area number, a passthrough area's as its node lines
// give it, while it is still there; newest first by modification time, a
// file of a Replaces chain only as its head (the replaced ones were moved
// to OLDFILES). Directories, symbolic links and hidden names (".keep")
// are no files of the area.
//
// Each file goes through the forwarding (forward_file.h) to the one link
// that asked, with a TIC made afresh: Area, Origin and From our address,
// To the link, the file's CRC and size as it is now, our Path line and
// the Seenby lines. Nothing of a TIC it came with is kept here to pass on.
#pragma once

#include <vector>

#include "filefix/area_manager.h"
#include "outbound/outbound_state.h"
#include "run/run.h"

namespace quil {

// The lister for the area manager, reading `fs` as `config` and `nodes`
// (QUIL.CFG as the request sees it) describe the areas.
[[nodiscard]] AreaFileLister AreaFilesOnDisk(const platform::FileSystem& fs, const Configuration& config,
                                             const NodeLinkList& nodes);

// Queues `sends` to `link`; a file that has gone since it was listed is
// logged and left out. Control files and flow entries that cannot be
// written stop the run, as for any forwarded file. In BinkleyTerm mode the
// entries are appended to the flow files by the caller
// (AppendPendingFlowEntries).
void SendAreaFilesOrStop(Run& run, OutboundState& outbound, const LinkLine& link,
                         const std::vector<FileToSend>& sends);

}  // namespace quil
