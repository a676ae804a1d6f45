// Outbound room: deleting the control files the mailer has sent.
//
// Forwarded files leave their TIC and FLE files in OUTFILES. Once the
// mailer has sent them nothing refers to them any more, and the run's last
// step (unless -N) deletes them: every *.FLE and *.TIC of OUTFILES that no
// pending reference names.
//
//   FIDO     a pending reference is a stored message in MAIL written by
//            this program (sender "QUIL v..." or "QUILPASS V...") whose
//            subject names the control file (cleanup_messages.h). The
//            mailer deletes a message once it has sent it (Kill/sent).
// The same pass takes away the spool folders (spool.h) that no pending
// reference names.
//
//   BINKLEY  a pending reference is a flow-file line in OUTBOUND or one of
//            its zone directories (OUTBOUND.ZZZ) that the mailer has not
//            marked as sent, or an entry of the program's own flow queue
//            still waiting to be appended (cleanup_flow.h).
//
// Names are compared without regard to letter case: a wrong match only
// keeps a file, a missed one would lose a control file still waiting.
//
// The cost is one pass over the references (MAIL, or OUTBOUND and its zone
// directories) into a hash set and one pass over OUTFILES.
//
// A control file that cannot be opened (the mailer may be sending it) is
// left alone. When a reference cannot be read (a message or flow file that
// exists but cannot be opened or read, or a MAIL or OUTBOUND directory that
// is not there), nothing is deleted in this run: a control file that is
// still waiting could not be told from a sent one. That is logged once. A
// control file that cannot be deleted is logged and the pass goes on.
// Deletions themselves are not logged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "run/run.h"

namespace quil {

// The names (upper case, without directory) of the control files that
// pending references still name, and, as "SPOOL/" + folder (upper case),
// the spool folders whose copies they name (no control-file name holds a
// '/').
using PendingControlNames = std::unordered_set<std::string>;

// The entry of PendingControlNames for a path in a spool folder; empty for
// any other path.
std::string SpoolReference(std::string_view path);

// What gathering the references found out.
struct ReferenceScan {
  bool complete = true;    // false: some reference could not be read
  std::string unreadable;  // the first one that could not, for the log
  int error = 0;           // its DOS error number

  void Fail(std::string_view what, int dosError) {
    if (!complete) return;
    complete = false;
    unreadable = what;
    error = dosError;
  }
};

struct CleanupReport {
  std::size_t deleted = 0;
  std::size_t kept = 0;        // named by a pending reference
  std::size_t leftAlone = 0;   // could not be opened
  std::size_t failed = 0;      // could not be deleted
  std::size_t spoolRemoved = 0;  // spool folders taken away
  bool skipped = false;        // references unreadable: nothing deleted
};

// The clean-up. -N keeps the control files (`keepControlFiles`); the
// spool folders that no pending reference names any more go either way:
// their copies were sent (the mailer removed them, or a packer took its
// message and made its own copy), or a killed run made them and never
// queued them.
CleanupReport CleanSentControlFiles(Reporter& sysop, const platform::FileSystem& fs, const platform::Environment& env,
                                    const Configuration& config, bool keepControlFiles = false);

}  // namespace quil
