// Outbound room: the flow-file lines that still list control files (BINKLEY).
//
// Flow files (*.FLO, *.CLO, *.HLO, *.DLO, *.ILO, any case) lie in OUTBOUND
// for the own zone and in its zone directories for the others: siblings
// named like OUTBOUND with "." and three hexadecimal digits (outbound.002).
// A point's flow files lie one level down, in its node's point directory
// (006d012c.pnt) inside the zone's directory.
// One line names one file to send. The mailer marks a line it has sent by
// putting "~" in its first column, and deletes the flow file once every
// line is sent. Every other line is pending: "#" (truncate after sending),
// "^" (delete after sending), a bare path, or any other mark. The lines
// of the program's own flow queue (flow_queue.h), not yet appended because
// the mailer held a busy flag, are pending too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outbound/cleanup.h"
#include "run/run.h"

namespace quil {

// The file name (upper case, no directory) a pending line names; empty for
// a sent line or an empty one.
std::string PendingLineName(std::string_view line);

// Adds the names of every pending line of a flow file's contents.
void AddPendingLines(std::string_view contents, PendingControlNames& names);

// OUTBOUND (as a host directory) and its zone directories, in name order;
// empty when OUTBOUND does not exist.
std::vector<std::string> OutboundDirectories(const platform::FileSystem& fs, std::string_view outbound);

// The point directories (nnnnnnnn.pnt, any case) in one zone's directory
// (host path with '/'), in name order, each with a trailing '/'.
std::vector<std::string> PointDirectories(const platform::FileSystem& fs, const std::string& zoneDirectory);

// Adds the names of every pending line of every flow file in OUTBOUND, its
// zone directories and their point directories, and of the flow queue.
void CollectFlowReferences(const platform::FileSystem& fs, std::string_view outbound, PendingControlNames& names,
                           ReferenceScan& scan);

}  // namespace quil
