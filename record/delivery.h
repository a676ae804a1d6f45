// The delivery record: when the mailer took each queued copy.
//
// A received row's `links` are the copies queued at its `time`. A copy is
// taken when it has left its link's queue: its flow line marked sent or
// removed, its flow file gone, its "^" copy removed, its attach message
// gone. No program tells QUIL when that happens, so each run looks: it
// hands the record what the outbound holds now (a DeliveryCheck), and the
// record compares that with the copies it still counts as waiting.
//
//   waiting   received INTEGER  a received row
//             link     TEXT     one of its links, as its `links` write it
//             file     TEXT     its file's name, upper case
//             PRIMARY KEY (received, link)
//   meta      "delivered": the last received row whose copies were taken
//             into `waiting`; "seen": the last received row a check saw
//             (its copies go into `waiting` at the next); "dead " + link: the Unix day that link was
//             last named as collecting nothing
//
// A check matches the copies it knew of before against the outbound, by
// link and name: a link that has k of them of a name, n copies of it queued
// since (the rows new at this check), and m copies of the name in its
// queues has the oldest k - (m - n) taken (the mailer sends in order, a
// superseded copy leaves the queue before the newer one, and the copies
// queued since the last look are the newest). The new rows' copies are
// only counted; the next check takes them into `waiting` and matches them.
// So a run that queued fifty thousand copies pays nothing for them at its
// end, and the next run (the timer's, as a rule) pays for their rows.
// A taken copy's row goes from `waiting` to `taken` (received, link,
// time); its time is the earliest the outbound allows: the latest change
// of the link's queues (its flow files, their directory) since the copy
// was queued, never later than the check, never before the queue time.
//
// `waiting` holds only what still waits, so a check costs the new copies
// and the waiting ones, not the record's 400 days. Rows of `waiting` and
// `taken` whose received row was pruned go with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/status.h"

namespace quil::record {

class TrafficRecord;

// One link's queues as the outbound holds them now.
struct LinkWaiting {
  std::vector<std::string> names;  // the data files waiting, upper-case names, repeated per copy
  std::int64_t changedBy = 0;      // its queues changed no later than this (Unix seconds)
};

struct DeliveryCheck {
  std::int64_t now = 0;
  // By link, in the form `linkKey` gives.
  std::map<std::string, LinkWaiting> links;
  // A link with nothing in the outbound lost its flow files no later.
  std::int64_t changedBy = 0;
  // The link of a received row's `links` in the form of `links`' keys
  // (the addresses written as node lines write them, made one form).
  std::function<std::string(const std::string&)> linkKey;
  // False when the outbound could not be read whole: a copy absent from
  // `links` may still wait, so none is taken in this check.
  bool complete = true;
  // Links found collecting nothing (in the form of `links`' keys): named
  // at most once a day.
  std::vector<std::string> deadLinks;
};

struct DeliveryResult {
  std::size_t taken = 0;       // copies found taken in this check
  std::size_t waiting = 0;     // copies still waiting after it
  std::vector<std::string> nameNow;  // the dead links not yet named today
};

// Works one check in one transaction.
[[nodiscard]] platform::Status RecordDeliveries(TrafficRecord& record, const DeliveryCheck& check,
                                                DeliveryResult& result);

}  // namespace quil::record
