// Outbound room: the run-wide state of forwarding and outbound attach.
//
// Lives in the Run (run.outbound), so every file of a run draws its
// control-file names from one counter, the message numbers of one run never
// go down, and tests can start from any state they like. Nothing here
// survives the run; what must (entries the mailer kept us from appending)
// goes into the flow queue file (flow_queue.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "formats/forward_table.h"

namespace quil {

// What NextMessageNumber knew about the MAIL directory the last time it
// read it. As long as no other program has changed the directory since (by
// the platform's mark where it watches MAIL, else by the directory's
// modification time and inode), a new scan would find the same names, so
// it is skipped (see message_number.h).
struct MailDirectoryCache {
  bool valid = false;
  std::string hostDirectory;  // the MAIL directory as the host spells it, with '/'
  // The platform's mark of other programs' changes (OthersChangeMark)
  // when it watches MAIL; nothing when the stamp below stands instead.
  std::optional<std::uint64_t> othersMark;
  std::uint64_t inode = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanoseconds = 0;
  std::string originName;     // spelling of the ORIGIN file on disk, empty if none
  std::string tempName;       // spelling of an existing QUIL.$$$, empty if none
};

struct OutboundState {
  // ControlFileCounter: 0 until the first control-file name of the run is
  // made, then the MS-DOS packed date and time of that moment, plus one for
  // every further name (hatch names included).
  std::int32_t controlFileCounter = 0;

  // The targets of the file being forwarded, in configuration order.
  ForwardTable forwardTable;

  // HighestMessageNumber: 1 at start, never lowered during the run.
  std::uint16_t highestMessageNumber = 1;
  MailDirectoryCache mailDirectory;

  // -T could not be honoured for some file and the log says why: once.
  bool truncateNoticeLogged = false;

  // Flow files whose busy flag the mailer held past the wait in this run;
  // later entries for them go straight to the queue file, keeping their
  // order, instead of waiting again.
  std::set<std::string> busyFlowFiles;
  // The queue file of an earlier run has been worked off in this run.
  bool flowQueueDone = false;
  // Flow files (and the queue file) written since the last sync
  // (flow_sync.h).
  std::set<std::string> unsyncedFlowFiles;

  // How long an append waits for a busy flag the mailer holds, and how
  // often it looks again (milliseconds).
  int busyWaitMs = 5000;
  int busyRetryMs = 200;
  // A busy flag older than this is a left-over of a crash and is removed;
  // 0 takes QUIL_BUSY_STALE_HOURS from the environment, else 12 hours.
  std::int64_t busyStaleSeconds = 0;
};

}  // namespace quil
