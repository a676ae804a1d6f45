// Outbound room: flow files for a BinkleyTerm-style mailer (BINKLEY mode).
//
// One flow file per target system and flavour, named from the target's net
// and node as eight hexadecimal digits: 1:109/300 gives 006d012c. The
// extension is the flavour (FlagFlavour): ".ilo" immediate, ".clo" crash,
// ".dlo" direct, ".hlo" hold, else ".flo". Names are lower case, as Linux
// mailers expect and create them; an existing flow file of the node in
// another case (006D012C.FLO) is appended to instead of making a second one.
//
// Directory: OUTBOUND for the own zone (ORIGZONE). A target in another zone
// Z goes into the sibling directory OUTBOUND + "." + Z in three lower-case
// hex digits (outbound.002), made when missing: the mailer takes every flow
// file in OUTBOUND itself for the own zone, so a file meant for 2:109/300
// put there would go to 1:109/300.
//
// A point z:n/f.p has its flow files in the directory of its node's points,
// NNNNFFFF.pnt inside the zone's directory, named from the point alone as
// eight hex digits, the way the mailer looks for them:
//   outbound/006d012c.pnt/00000001.flo       1:109/300.1 in the own zone
//   outbound.002/006d012c.pnt/00000001.clo   2:109/300.1, crash
// Every name is made from the numbers alone, so no address can put a flow
// file anywhere but OUTBOUND, its zone directories and their point
// directories.
//
// Lines appended (CR LF each; "#" asks the mailer to truncate the file to
// zero length once sent, "^" to remove it once sent):
//   "#" + control file's host path      only when a control file was written
//   "^" + the link's spool copy         the file (spool.h)
//   ["#"] + file's host path            the file, when no spool copy could
//                                       be made; "#" only when -T is honoured
// A leading "#" on the control file is always there: the control file was
// made for this one target.
//
// The entry does not go into the flow file at once: it waits in the queue
// (flow_queue.h) and is appended with the others of its flow file under one
// busy flag, at the end of the run or at a bound.
//
// Log: "    * Queued for : " + flow file; the append logs what reached it
// (flow_queue.h).
// ActivityWindow row 10: "Forwarding file to    : " from column 2, 17
// blanks and the target address from column 24; row 11: "Created Outbound
// File : " from column 2 and the flow file's path from column 24.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "outbound/attach_entry.h"
#include "run/configuration.h"
#include "run/run.h"

namespace quil {

struct OutboundState;

// "006d012c.flo" for a node, "0000000a.flo" for point 10, and flavours.
[[nodiscard]] std::string FlowFileName(const FidoAddress& target, Flavour flavour);
// "006d012c.pnt": the directory of a node's points.
[[nodiscard]] std::string PointDirectoryName(const FidoAddress& target);
// The flow file's path below OUTBOUND's parent, for an OUTBOUND named
// `outboundName`: "outbound/006d012c.flo", "outbound.002/006d012c.flo",
// "outbound/006d012c.pnt/00000001.flo".
[[nodiscard]] std::string FlowFileRelativePath(const FidoAddress& target, std::uint16_t ownZone,
                                               std::string_view outboundName, Flavour flavour);

// The host directory (with a trailing '/') of the target's flow files: the
// zone directory and the point directory made when missing. A directory
// that cannot be made stops the run (code 8).
[[nodiscard]] std::string FlowDirectory(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                        const FidoAddress& target, std::uint16_t ownZone);

// The lines of one entry, without line ends.
std::vector<std::string> FlowLines(const AttachEntry& entry);

// Queues the entry's lines for its target's flow file (PendFlowEntry).
void WriteFlowEntry(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                    const platform::Clock& clock, const Configuration& config, RunSummary& summary,
                    OutboundState& outbound, const AttachEntry& entry);

}  // namespace quil
