// The weekly statistics messages, after the inbound run: every echo that
// QUIL.CFG gives POSTSTATS (LOCAL POSTSTATS in its block, or the global
// POSTSTATS) and whose last whole week has not been posted yet gets its
// message (announce/weekly_stats_message.h) with the week's figures from
// the traffic record (record/weekly_stats.h), in its POSTSTATS message
// area or else its first POSTTOAREA.
//
// The figures are for reading only: a record that cannot be read or
// written is logged and no message goes out; a packet that cannot be
// written stops the run as an announcement's does (announce_stop.h).
#pragma once

#include <string>
#include <string_view>

#include "announce/announce_state.h"
#include "run/run.h"

namespace quil {

void PostWeeklyStatisticsDueOrStop(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                             const Configuration& config, const NodeLinkList& nodeLinks, std::string_view tzText,
                             AnnounceState& announce, const std::string& recordPath);

}  // namespace quil
