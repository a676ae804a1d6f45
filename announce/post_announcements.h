// Announcements room: posting the run's announcement list.
//
// Called at the end of an inbound run that processed control files. Works
// announcements off into one packet per message area: the areas in the
// order of their first appearance in the list, each area's files in list
// order. A record whose postToArea is empty is announced already (or was
// never meant to be), so the list is left with every postToArea empty.
#pragma once

#include "announce/announce_queue.h"
#include "announce/announce_record.h"
#include "announce/announce_state.h"
#include "run/run.h"

namespace quil {

// What posting uses of the run: the reporter, its files and clock, the
// configuration and the links (which choose each message's sender), the
// time zone of the kludges, and the count of messages written for the
// summary line.
struct Poster {
  Reporter& report;
  const platform::FileSystem& fs;
  const platform::Clock& clock;
  const Configuration& config;
  const NodeLinkList& nodeLinks;
  std::string_view tzText;
  int& announced;
};

// The What() of a queue that could not be written (its DOS error, its
// name as the path): the program stops on it with code 8. Every other
// failure is a packet's or the MSGID serial's (packet.h), code 3.
inline constexpr const char* kQueueWriteFailure = "Unable to write the announcement queue";

[[nodiscard]] platform::Status PostAnnouncements(const Poster& run, AnnounceState& announce,
                                                 AnnounceList& announcements);
// The same for the run's queue, which notes each message's MSGID serial
// before its packet is begun and the message done once its packet has its
// name (announce_queue.h): a run killed on the way leaves the next one to
// post only what is not done, under the same MSGIDs.
[[nodiscard]] platform::Status PostAnnouncements(const Poster& run, AnnounceState& announce, AnnounceQueue& queue);

}  // namespace quil
