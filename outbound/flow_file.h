// Outbound room: flow files for a BinkleyTerm-style mailer (BINKLEY mode).
//
// One flow file per target system and flavour, named from the target's net
// and node as eight hexadecimal digits: 1:109/300 gives 006d012c. The
// extension is the flavour: ".clo" (crash) when the flags hold C, else
// ".hlo" (hold) for H, else ".flo". Names are lower case, as Linux mailers
// expect and create them; an existing flow file of the node in another
// case (006D012C.FLO) is appended to instead of making a second one.
//
// Directory: OUTBOUND for the own zone (ORIGZONE). A target in another zone
// Z goes into the sibling directory OUTBOUND + "." + Z in three lower-case
// hex digits (outbound.002), made when missing: the mailer takes every flow
// file in OUTBOUND itself for the own zone, so a file meant for 2:109/300
// put there would go to 1:109/300.
//
// Lines appended (CR LF each; "#" asks the mailer to truncate the file to
// zero length once sent):
//   "#" + control file's host path      only when a control file was written
//   ["#"] + file's host path            "#" only when -T is honoured
// A leading "#" on the control file is always there: the control file was
// made for this one target.
//
// The append holds the node's busy flag (busy_flag.h); when the mailer
// holds it past the wait the entry goes to the queue file (flow_queue.h).
//
// Log: "    * Created : " + flow file; when queued: "    * Busy flag held by
// the mailer : " + flag and "    * Queued for the next run : " + flow file.
// ActivityWindow row 10: "Forwarding file to    : " from column 2, 17
// blanks and the target address from column 24; row 11: "Created Outbound
// File : " (or "Queued Outbound File  : ") from column 2 and the flow
// file's path from column 24.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"
#include "outbound/attach_entry.h"
#include "address/node_address.h"

namespace quil {

struct OutboundState;

// "006d012c.flo" and its flavours.
std::string FlowFileName(const NodeNumbers& target, std::string_view flags);

// The host directory (with a trailing '/') of the flow files of `zone`;
// made when it is another zone's and missing. A directory that cannot be
// made stops the run (code 8).
std::string FlowDirectory(Run& run, std::uint16_t zone, std::uint16_t ownZone);

// The lines of one entry, without line ends.
std::vector<std::string> FlowLines(const AttachEntry& entry);

// Appends the entry's lines to its target's flow file, or queues them.
void WriteFlowEntry(Run& run, OutboundState& outbound, const AttachEntry& entry);

}  // namespace quil
