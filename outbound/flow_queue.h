// Outbound room: flow-file entries kept for the next run.
//
// When the mailer holds a node's busy flag past the wait, the entry is not
// lost and not forced in: it goes into QUIL's own queue file, and the next
// run appends it to the flow file before anything new (at its first flow
// entry, or earlier when the program run asks for it). Entries for one flow
// file keep their order: once a flow file is found busy in a run, its later
// entries of that run are queued behind the first.
//
// Queue file QUILFLOW.QUE, in the working directory beside QUIL.LOG (not
// in the mailer's directories, which the mailer scans): text lines ended
// by CR LF, one entry per line:
//     <flow file host path> TAB <flow line> [TAB <flow line>]
// the flow lines exactly as they are to be appended ("#/srv/out/TK1.TIC").
// Lines that do not have this form are dropped with a log line.
//
// The clean-up of sent control files reads the queue too (ReadFlowQueue):
// a control file named there is still waiting to be sent.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace quil {

struct OutboundState;

inline constexpr const char* kFlowQueueName = "QUILFLOW.QUE";

struct QueuedFlowEntry {
  std::string flowPath;
  std::vector<std::string> lines;
};

// Appends one entry to the queue file; failures stop the run (code 8).
void QueueFlowEntry(Reporter& report, const platform::FileSystem& fs, const QueuedFlowEntry& entry);

// The entries waiting in the queue file, in order (none when it is absent).
std::vector<QueuedFlowEntry> ReadFlowQueue(const platform::FileSystem& fs);

// Appends every queued entry whose flow file is free, logs each, and keeps
// the others (rewriting the queue file, or removing it when it is empty).
// Runs once per run; later calls do nothing.
void AppendQueuedFlowEntries(Run& run, OutboundState& outbound);

}  // namespace quil
