// Intake: what the inbound passes change besides the run itself.
//
// Tossing a received file records it in the BBS's file database, queues it
// to the other links and adds it to the run's announcements; each of these
// belongs to its own room. The program owns them for the whole run and lends
// them to the passes as one set of references.
#pragma once

#include "announce/announce_queue.h"
#include "inbound/duplicate_record.h"
#include "outbound/outbound_state.h"
#include "wildcat/wildcat_state.h"

namespace quil {

struct Intake {
  WildcatState& wildcat;
  OutboundState& outbound;
  AnnounceQueue& announcements;  // on disk until posted
  // The intake's own: the files received before, loaded at the first file
  // that needs it, once for both passes.
  DuplicateRecord duplicates{};
};

}  // namespace quil
