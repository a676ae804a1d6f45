// Outbound room: the run-wide state of forwarding and outbound attach.
//
// One for the whole run (the program owns it), so every file of a run draws
// its control-file names from one counter, the message numbers of one run
// never go down, and tests can start from any state they like. Nothing here
// survives the run; what must (flow entries not yet appended) is in the
// flow queue file as well (flow_queue.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/forward_table.h"
#include "outbound/dequeue.h"
#include "platform/file.h"
#include "run/configuration.h"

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

// One flow-file entry waiting to be appended: the flow file's host path
// and its lines, exactly as they are to go in ("#/srv/out/TK1.TIC").
struct QueuedFlowEntry {
  std::string flowPath;
  std::vector<std::string> lines;
  bool fromEarlierRun = false;  // read from the queue file at the start
  // The older copies it takes off the link's queue (dequeue.h); none
  // where its area keeps every copy.
  std::optional<Supersedes> supersedes;
};

// What forwarding found out about the outbound since the flow files were
// last appended to, so that the next received file's entries skip the
// look-ups: for each target address (as the node line writes it) and
// flavour, the flow file its entries go to (OUTBOUND resolved, the zone and
// point directories made, the flow file's spelling on disk), and OUTFILES
// as a host path. Every flow file here has entries waiting
// (pendingFlowFiles), so an entry for it is always "Appended". Forgotten
// when the flow files are appended to: the mailer may then send and take
// away a flow file, or make it anew in another case, at any moment.
// Kept for one OUTBOUND, OUTFILES and own zone; found again for others.
struct OutboundPathCache {
  static constexpr std::size_t kFlavours = static_cast<std::size_t>(Flavour::kImmediate) + 1;

  std::string outbound;
  std::uint16_t ownZone = 0;
  std::array<std::map<std::string, std::string, std::less<>>, kFlavours> flowPaths;

  std::string outfilesConfigured;
  std::optional<std::string> outfiles;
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
  // their entries stay in the queue file, keeping their order, instead of
  // waiting again.
  std::set<std::string> busyFlowFiles;
  // The queue file of an earlier run has been worked off in this run.
  bool flowQueueDone = false;
  // The entries the queue file holds (flow_queue.h), in order, and the text
  // of those not yet written to it. The flow files they are for, by the
  // path asked for and by the path it resolved to (so a node's next entry
  // needs no look-up, and a log line can say "Appended" for a file that
  // exists only in the queue), how many of them this run made, and when the
  // oldest of those was made (steady milliseconds).
  std::vector<QueuedFlowEntry> pendingFlowEntries;
  std::string unsavedFlowText;
  platform::File queueFile;  // open for appending from the first save until the queue is rewritten
  std::map<std::string, std::string> pendingFlowFiles;
  OutboundPathCache paths;
  std::size_t pendingMadeThisRun = 0;
  std::int64_t pendingSinceMs = 0;
  // Flow files (and the queue file) written since the last sync
  // (flow_sync.h), and the file system of each directory they lie in.
  std::set<std::string> unsyncedFlowFiles;
  std::map<std::string, std::uint64_t> fileSystemOf;

  // How long an append waits for a busy flag the mailer holds, and how
  // often it looks again (milliseconds).
  int busyWaitMs = 5000;
  int busyRetryMs = 200;
  // A busy flag older than this is a left-over of a crash and is removed;
  // 0 takes QUIL_BUSY_STALE_HOURS from the environment, else 12 hours.
  std::int64_t busyStaleSeconds = 0;
};

}  // namespace quil
