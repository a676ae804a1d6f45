// Announcements room: the weekly statistics message of one file echo.
//
// An echomail message to All in a message area, in a packet of its own in
// INMAIL, as an announcement is: the sender, the From name and the origin
// are those an announcement of the echo's files would have (the echo's
// first node line's LOCAL texts, else QUIL.CFG's, else the built-in ones;
// announce_sender.h), its subject "Weekly statistics of " the echo. Text:
//   "AREA: " message area CR, the kludges (MessageKludges), CR
//   "Weekly statistics of the file echo " echo CR
//   "From YYYY-MM-DD to YYYY-MM-DD (UTC)" CR, CR      (the week's first and last day)
//   "Files received : " n CR
//   "Bytes received : " n CR                          (digits grouped by commas)
//   "Senders        : " n CR
//   "Links served   : " n CR
//   "Copies sent    : " n CR, CR
//   "--- QUIL v3.51" CR, the origin line, SEEN-BY and ^A PATH, as an
//   announcement ends, and the zero byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "announce/announce_state.h"
#include "platform/status.h"
#include "run/run.h"

namespace quil {

// One echo's week, as the traffic record counts it.
struct EchoWeek {
  std::string echo;
  std::int64_t from = 0, to = 0;  // Unix seconds, `to` not in the week
  std::int64_t files = 0, bytes = 0, senders = 0, linksServed = 0, copies = 0;
};

// "1,234,567".
[[nodiscard]] std::string CommaGrouped(std::int64_t n);

// Writes the message into a new packet; a packet or MSGID serial that
// cannot be written is returned, as an announcement's is.
[[nodiscard]] platform::Status PostWeeklyStatistics(Reporter& report, const platform::FileSystem& fs,
                                                    const platform::Clock& clock, const Configuration& config,
                                                    const NodeLinkList& nodeLinks, std::string_view tzText,
                                                    AnnounceState& announce, std::string_view messageArea,
                                                    const EchoWeek& week);

}  // namespace quil
