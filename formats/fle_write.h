// Inbound room: writing the FLE file of a forwarded file.
//
// Forwarding writes an FLE file instead of a TIC file for a target whose
// flags ask for one ("F", not as the digit of an "A"). Lines, each cut to
// 79 characters, blanks at its end dropped, and ended with CR LF:
//    1 "Area: " areaName
//    2 the name sent (SentName)       alone, not cut
//    3 description                    alone
//    4 "Origin: " origin
//    5 "From: " sender " " password   the sender as for a TIC file (own main
//                                     address, or the AKA of an "A" flag);
//                                     the current target's password
//    6 "Created by QUIL v3.51"
//    7 "Seenby " address [" " mark]   every received seen-by entry, up to the
//                                     first empty address, each system once,
//                                     but those 8 to 10 list
//    8 "Seenby " AKA                  every AKA, up to the first empty one
//    9 "Seenby " own main address
//   10 "Seenby " target address       every target of the table, the current
//                                     one too
// No path, no CRC and no separate password line. Values never carry a CR,
// LF or NUL into a line (see ControlFileLine).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/forward_table.h"
#include "formats/tic_record.h"
#include "formats/tic_writer.h"
#include "platform/file.h"
#include "run/run.h"

namespace quil {

// The lines of the FLE file for target number `current` (0-based), at most
// `limit` bytes: received seen-by lines that do not fit are left out, as
// for a TIC (tic_writer.h).
ForwardedLines FitForwardFleLines(const Configuration& config, const TicRecord& tic, const ForwardTable& targets,
                                  std::size_t current, std::size_t limit = kMaxForwardedBytes);
// The lines as written: FitForwardFleLines at the 1 MB limit.
std::vector<std::string> ForwardFleLines(const Configuration& config, const TicRecord& tic,
                                         const ForwardTable& targets, std::size_t current);

// Writes directory + tic.outName for target number `current` (0-based),
// through `claimed` as WriteForwardTic does. A file that cannot be created,
// written or closed is returned as the failure, its name as the path.
[[nodiscard]] platform::Status WriteForwardFle(Reporter& report, const platform::FileSystem& fs,
                                               const Configuration& config, std::string_view directory,
                                               const TicRecord& tic, const ForwardTable& targets, std::size_t current,
                                               platform::File claimed = {});

}  // namespace quil
