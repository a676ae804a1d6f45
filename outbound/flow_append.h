// Outbound room: appending lines to a flow file under its busy flag.
//
// Shared by the flow-file writer and the queue of entries kept from an
// earlier run. The lines of one entry (control file, then file) go out in
// one write, so the mailer never reads half an entry; a write that fails
// (a full disk) is taken back by cutting the file to its old length before
// the run stops, so no cut path is left for the mailer to queue.
#pragma once

#include <string>
#include <vector>

#include "outbound/dequeue.h"
#include "run/run.h"

namespace quil {

struct OutboundState;

enum class FlowAppend {
  kAppended,
  kBusy,  // the mailer held the busy flag past the wait; nothing written
};

// Appends the batch's lines (each ended here with CR LF) to the flow file
// at host path `flowPath`, creating it when missing, while holding its
// busy flag; where its entries supersede older ones (dequeue.h) the flow
// file is written anew without those instead. Create, write and close
// failures stop the run with code 8. A flow file found busy is remembered
// for the rest of the run (busyFlowFiles).
FlowAppend AppendFlowLines(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                           const platform::Clock& clock, OutboundState& outbound, const std::string& flowPath,
                           const FlowBatch& batch);

}  // namespace quil
