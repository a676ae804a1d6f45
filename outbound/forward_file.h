// Forwarding room: passing an accepted file on to the other linked systems.
//
// ForwardFile runs once per accepted file, after tossing has put it in
// place (tic.destinationDirectory and tic.PlacedName() name its new location)
// and before it is announced. It:
//   1. chooses the targets (forward_targets.h) into outbound.forwardTable
//      and logs "    * Forwarding file to : " + address for each, all of
//      them before any control file is written;
//   2. for each target in order draws the next name from ControlFileCounter
//      (control_names.h): the counter advances for every target, also for
//      one with "T", which gets no control file; any other target gets a TIC
//      file (base + ".TIC", WriteForwardTic) or, for the "F" flag not
//      directly after an "A", an FLE file (base + ".FLE", WriteForwardFle),
//      written into OUTFILES as a full path with tic.outName set;
//   3. queues the file and its control file for the target: a file-attach
//      message in FIDO mode, else a flow-file entry (attach_message.h,
//      flow_file.h), which waits in the queue file with the others of the
//      received file (saved in one write) until the flow files are
//      appended to (flow_queue.h).
//
// Each target is sent its own copy of the file, in the spool under the
// file's own name (spool.h), queued with "^" so the mailer removes it once
// sent: the bytes queued stay as they were whatever the area's file
// becomes. Where no spool copy can be made the file goes out from its
// area, under its DOS name where it has one (its control files then name
// the DOS name in File and its own in Lfile).
//
// -T asks the mailer to truncate a sent file. A spool copy is removed once
// sent, which leaves nothing to truncate, so -T matters only for a file
// that goes out from its area; there a file in a file area would be
// destroyed for the BBS, and one sent to two systems would reach the
// second empty, so -T is honoured only for a passthrough file (area number
// "P") queued for exactly one system; otherwise the file line is written
// without "#" and the log says why, once per run:
//   "    * -T not used: only a passthrough file sent to one system is truncated"
//
// Errors end the run: control files (code 2), attach entries (code 8).
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "formats/forward_table.h"
#include "formats/tic_record.h"
#include "run/run.h"

namespace quil {

struct OutboundState;

inline constexpr std::string_view kTruncateNotice =
    "    * -T not used: only a passthrough file sent to one system is truncated";

// What a toss that finishes a killed run's work tells forwarding: the links
// that run already queued the file to (passed over: no control file, no
// counter step, no log line), and whom to tell of each link once its entry
// is written, so that no later run queues it again.
// A resumed toss also looks into each remaining link's flow file (FIDO:
// its attach messages in MAIL) first: the kill may have come between an
// entry and its note.
struct LinkProgress {
  bool resuming = false;
  std::set<std::string> alreadyQueued;
  std::function<void(const std::vector<std::string>& addresses)> queued;
};

void ForwardFile(Run& run, OutboundState& outbound, TicRecord& tic, std::string_view acceptedArea,
                 const LinkProgress& progress = {});
// The same with the targets chosen already (ChooseForwardTargets for the
// accepted area): a toss chooses them once for its intent and its copies.
void ForwardFile(Run& run, OutboundState& outbound, TicRecord& tic, const ForwardTable& targets,
                 const LinkProgress& progress);

// OUTFILES as a full path: the configured value when it is one, else the
// host path it resolves to from the working directory.
std::string OutfilesDirectory(const platform::FileSystem& fs, const Configuration& config);

// Whether the file lines of this file carry "#" (see -T above); logs the
// notice the first time -T is asked for and cannot be honoured.
bool TruncateHonoured(Reporter& report, const Configuration& config, const RunFlags& flags, OutboundState& outbound,
                      const TicRecord& tic, std::size_t targetCount);

}  // namespace quil
