// The area manager: a link's request, one command per line, worked top
// down against the configuration as read, giving the reply, the QUIL.CFG
// edits (config_rewrite.h) and the log lines of what changed.
//
// It touches nothing itself (an area's files it asks the caller's lister
// for): the caller checks who asks, holds the run lock, writes the edits
// and the log, sends the files and sends or shows the reply.
//
// Commands (case-blind; the first word of a line):
//   +TAG, TAG, +MASK, MASK   link the area(s) the link may have
//   -TAG, -MASK, -*          unlink (never a mandatory area, never the
//                            area's last node line)
//   *, +*                    link every area the link may have
//   %LIST [mask]             the areas it may have, "*" before a linked one
//   %QUERY, %LINKED          the areas it has
//   %UNLINKED                those it may have and has not
//   %PAUSE, %RESUME          stop or start forwarding to it
//   %RESEND FILE AREA        one file of the area sent again
//   %RESCAN TAG [N]          the area's newest N files sent again
//   +TAG,R=N                 link, then the newest N files
//   %HELP                    these commands
// A link may have an area when its LEVEL is at least the area's and the
// area's GROUP letter is one of its GROUPS (an area of no group: every
// link). Changes need a LINK line: a node line by address alone is what
// a link is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_rewrite.h"
#include "run/configuration.h"

namespace quil {

// A file an area holds: its name there, the directory (a full path with
// its separator) and its modification time.
struct AreaFile {
  std::string name;
  std::string directory;
  std::int64_t mtimeUnix = 0;
};

// The files of the area of this tag, newest first; nothing when the area
// keeps no directory of files here (a passthrough area whose directory is
// gone, an area number FILEAREA.DAT does not have). The caller reads the
// disk; the manager only asks, and only for a resend or a rescan.
using AreaFileLister = std::function<std::optional<std::vector<AreaFile>>(std::string_view tag)>;

// A file to be sent again to the requesting link, with a fresh TIC.
struct FileToSend {
  std::string areaTag;
  AreaFile file;
};

// A rescan sends this many files when the request names no number, and
// never more than the cap: a request must not queue a whole archive.
inline constexpr int kRescanDefault = 10;
inline constexpr int kRescanCap = 100;

struct AreaManagerResult {
  std::vector<std::string> reply;  // line by line
  std::vector<CfgEdit> edits;      // none when nothing changed
  std::vector<std::string> log;    // one line per change and per file resent
  std::vector<FileToSend> sends;   // in the order asked
};

// Works `commands` for the link `link` (its LINK line) on `config` and
// `nodes` as read from QUIL.CFG. Without a lister, resends and rescans are
// refused.
[[nodiscard]] AreaManagerResult WorkAreaRequest(const Configuration& config, const NodeLinkList& nodes,
                                                const LinkLine& link, const std::vector<std::string>& commands,
                                                const AreaFileLister& files = {});

}  // namespace quil
