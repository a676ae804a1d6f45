// Intake: what the inbound passes change besides the run itself.
//
// Tossing a received file records it in the BBS's file database, queues it
// to the other links and adds it to the run's announcements; each of these
// belongs to its own room. The program owns them for the whole run and lends
// them to the passes as one set of references. The run journal says what
// the toss of the file in hand has done, so a killed run can be finished.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "announce/announce_queue.h"
#include "inbound/duplicate_record.h"
#include "inbound/toss_group.h"
#include "outbound/outbound_state.h"
#include "record/record_writer.h"
#include "run/run_journal.h"
#include "wildcat/wildcat_state.h"

namespace quil {

// The journal's intent for the received file in hand: 0 when none is open
// (nothing was moved yet, or the file needs no move).
struct OpenIntent {
  std::uint64_t id = 0;
  std::set<std::string> queued;  // links it was queued to, by an earlier run too
  bool announced = false;
};

struct Intake {
  // A constructor, not an aggregate: brace-initialised as an aggregate,
  // the intake makes GCC 12 warn that the set in `intent` may be destroyed
  // uninitialised (-Wmaybe-uninitialized, a false alarm).
  Intake(WildcatState& wildcatRoom, OutboundState& outboundRoom, AnnounceQueue& queue, RunJournal& runJournal)
      : wildcat(wildcatRoom), outbound(outboundRoom), announcements(queue), journal(runJournal) {}

  WildcatState& wildcat;
  OutboundState& outbound;
  AnnounceQueue& announcements;  // on disk until posted
  RunJournal& journal;
  OpenIntent intent{};
  // The intake's own: the files received before, loaded at the first file
  // that needs it, once for both passes.
  DuplicateRecord duplicates{};
  // The files tossed since the last commit (toss_group.h).
  TossGroup group{};
  // The pass commits its tossed files together (toss_group.h): a toss
  // leaves its database release, its sync and its control file's removal
  // to the commit.
  bool commitTogether = false;
  // The traffic record's rows since the last commit, and their writer
  // (traffic.h); trafficFailed once it could not be opened or written.
  std::vector<record::Received> trafficRows{};
  record::RecordWriter traffic{};
  bool trafficFailed = false;
  std::string trafficPath{};  // QUIL.DB; empty: no record is kept
  std::string ownAddress{};   // the own main address: a file from it is a hatch
};

}  // namespace quil
