// Forwarding room: the seam for the FLE control-file writer.
//
// ForwardFile writes an FLE file instead of a TIC file for a target whose
// flags hold an "F" that does not directly follow an "A". The writer has
// the same shape as WriteForwardTic: it writes directory + tic.outName for
// target number `current` (0-based) of the table, and a file that cannot
// be created, written or closed stops the run with code 2.
//
// The FLE room owns the format (reading and writing); its writer is in
// inbound/fle_write.cpp (ForwardFleLines there gives the lines), with the
// written layout:
//   "Area: " areaName / fileName / description / "Origin: " origin /
//   "From: " sender " " target's password / "Created by QUIL v3.51" /
//   "Seenby " address " " mark (received) / "Seenby " AKA ... /
//   "Seenby " own main address / "Seenby " every target
// each line cut to 79 characters and ended by CR LF.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/run.h"
#include "inbound/tic_record.h"
#include "outbound/forward_table.h"

namespace quil {

void WriteForwardFle(Run& run, std::string_view directory, const TicRecord& tic,
                     const ForwardTable& targets, std::size_t current);

}  // namespace quil
