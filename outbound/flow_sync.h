// Making a received file's flow entries durable.
//
// An entry is appended, and the busy flag given back to the mailer, without
// waiting for the disk; the flow files (and the queue file) a received file
// was written into are synced together once, before its control file is
// removed: after that nothing but those entries says the file is to be sent.
#pragma once

#include "outbound/outbound_state.h"
#include "run/run.h"

namespace quil {

// Notes that `path` holds entries not yet synced.
void NoteFlowWritten(OutboundState& outbound, const std::string& path);

// Syncs every noted file and forgets them; a failure stops the run (code 8).
void SyncFlowFiles(Reporter& report, const platform::FileSystem& fs, OutboundState& outbound);

}  // namespace quil
