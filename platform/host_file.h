// A whole file written at a host path the caller has already resolved, for
// output that is none of the BBS's files: the screen as it stands at exit.
// Created (with the process's umask) or emptied first, then written in
// full; not synced, as it matters only to whoever reads it next.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace quil::platform {

[[nodiscard]] Status WriteHostFile(const std::string& hostPath, std::string_view bytes);

// The same for a file others read while it is rewritten (the status page
// behind a web server): the bytes go to `hostPath` + ".new", made afresh
// (a file or link by that name is taken away first, never written
// through), which is then renamed over `hostPath`, so a reader finds the
// old file or the new one, whole. On a failure the temporary is taken away
// and the old file stays.
[[nodiscard]] Status ReplaceHostFile(const std::string& hostPath, std::string_view bytes);

}  // namespace quil::platform
