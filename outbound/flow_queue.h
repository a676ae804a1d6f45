// Outbound room: flow-file entries on their way to the flow files.
//
// A node's flow file is the mailer's: every append means taking the node's
// busy flag. So a run does not append entry by entry. Each entry goes into
// QUIL's own queue file when it is made (the entries of one received file
// in one write, synced with its other files before its control file is
// removed), and the entries are appended together, all the lines of one
// flow file under one busy flag:
//   - at the end of the inbound run;
//   - during a long one, after the received file with which this run's
//     pending entries reach kFlowFlushEntries, or with which the oldest of
//     them has waited kFlowFlushSeconds;
// and then the queue file is emptied. The mailer therefore sees a run's
// entries at the latest a minute after they were made, and only after the
// control files they name were synced (the forwarding writes and syncs
// them first).
//
// When the mailer holds a node's busy flag past the wait, its entries stay
// in the queue file, and the next run appends them before anything new
// (at its start). Entries for one flow file keep their order: once a flow
// file is found busy in a run, its later entries of that run stay queued
// behind the first.
//
// A kill loses nothing: until they are appended (and the flow files
// synced) the entries are in the queue file, which the next run works off
// first. A kill after an append and before the queue file was emptied
// leaves entries that are in their flow file already; the next run finds
// their lines there and drops them instead of appending them twice.
//
// The log says what reached each flow file when it did, once per flow file
// and append: "    * Appended from queue : " flow " (N entries)" for an
// earlier run's entries, "    * Appended : " (or "    * Created : " for a
// new flow file) flow " (N entries)" for this run's, and for a busy one
// "    * Busy flag held by the mailer : " flag, "    * Left for the next
// run : " flow " (N entries)".
//
// Queue file QUILFLOW.QUE, in the working directory beside QUIL.LOG (not
// in the mailer's directories, which the mailer scans): checked lines
// (run/checked_lines.h), one entry per line:
//     CCCCCCCC TAB <flow file host path> TAB <flow line> [TAB <flow line>]
//              [TAB "=" <area> {TAB "=" <Replaces mask>}] CR LF
// the flow lines exactly as they are to be appended ("#/srv/out/TK1.TIC"),
// then, for an entry that takes older copies off its link's queue
// (dequeue.h), the area and masks of what it supersedes (upper case; the
// name is its copy's, the last flow line's).
// A line that does not check (a write cut short by a full disk or a kill),
// has no line end, or does not have this form (an empty flow line, a
// control character in one, more than two) is dropped with a log line (a
// whole line of the earlier form without the check, starting with '/', is
// still taken), never appended; so is an entry whose flow file is not one
// of OUTBOUND's (IsOutboundFlowPath). An entry's zone and point
// directories are made again when the mailer removed them.
//
// The clean-up of sent control files reads the queue too (ReadFlowQueue):
// a control file named there is still waiting to be sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outbound/outbound_state.h"
#include "run/run.h"

namespace quil {

inline constexpr const char* kFlowQueueName = "QUILFLOW.QUE";
inline constexpr std::size_t kFlowFlushEntries = 1000;
inline constexpr std::int64_t kFlowFlushSeconds = 60;

// Takes an entry into the queue: in memory at once, into the queue file
// with the next SavePendingFlowEntries.
void PendFlowEntry(OutboundState& outbound, QueuedFlowEntry entry);

// Writes the entries not yet in the queue file in one append, and notes
// the queue file for the received file's sync; failures stop the run
// (code 8).
void SavePendingFlowEntries(Reporter& report, const platform::FileSystem& fs, OutboundState& outbound);

// The entries waiting in the queue file, in order (none when it is absent).
[[nodiscard]] std::vector<QueuedFlowEntry> ReadFlowQueue(const platform::FileSystem& fs);

// Whether this run's pending entries have reached a bound (see above).
[[nodiscard]] bool FlowFlushDue(const OutboundState& outbound);

// Appends the pending entries of every flow file that is free, each flow
// file's lines under one busy flag, syncs the flow files, and keeps the
// others (rewriting the queue file, or removing it when nothing is kept).
void AppendPendingFlowEntries(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                              const platform::Clock& clock, OutboundState& outbound);

// At the start of a run: takes up the entries an earlier run left in the
// queue file (dropping those already in their flow file, and those whose
// flow file is not one of OUTBOUND's, which a damaged or planted queue file
// could name anywhere on the machine) and appends them. Runs once per
// run; later calls do nothing. A flow file that is there but cannot be
// read stops the run with code 8, the queue file kept.
void AppendQueuedFlowEntries(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                             const platform::Clock& clock, std::string_view outboundDirectory,
                             OutboundState& outbound);
// Whether `flowPath` names a flow file of the mailer's outbound tree under
// `outboundDirectory` (QUIL.CFG's OUTBOUND, host form): in it, in a zone
// directory beside it (outbound.002) or in a point directory of either
// (006d012c.pnt), named like the flow files QUIL makes (006d012c.flo, any
// flavour). Letter case is not compared: QUIL takes the names it finds.
[[nodiscard]] bool IsOutboundFlowPath(std::string_view flowPath, std::string_view outboundDirectory);

}  // namespace quil
