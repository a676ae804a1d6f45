// Inbound room: the look at the outbound at the end of an inbound run.
//
// Each run lists what waits for whom (outbound/queue_listing.h) once its
// entries are in the flow files, and
//   - hands the traffic record a delivery check (record/delivery.h), so
//     that it learns which queued copies the mailer has taken since the
//     last run (none when the listing is incomplete: a copy missing from it
//     may still wait);
//   - names each link that has collected nothing for DEADDAYS days (its
//     oldest waiting file was queued that long ago: a call would have taken
//     it), once a day per link, in QUIL.LOG and on standard error, and
//     counts them in the summary line every run:
//       "    * Dead link : " link " has collected nothing for " n " days ("
//       files " files, " bytes " bytes waiting)"
//     With no record to remember the day in, every run names them.
// DEADDAYS 0 names none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outbound/queue_listing.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/configuration.h"
#include "run/reporter.h"
#include "run/run_summary.h"

namespace quil {

struct Intake;

struct DeadLink {
  std::string link;  // "z:n/f[.p]"
  std::int64_t days = 0;
  QueueTotals totals;
};

// The links of `listing` whose oldest waiting file is `deadDays` days old
// at `now` (Unix seconds); none for `deadDays` 0.
[[nodiscard]] std::vector<DeadLink> DeadLinksOf(const QueueListing& listing, std::int64_t now, int deadDays);

// Lists the outbound and hands the record its check (after the rows handed
// so far); the dead links, for NameDeadLinks once the record is finished.
[[nodiscard]] std::vector<DeadLink> HandQueueCheck(const platform::FileSystem& fs, const platform::Environment& env,
                                                   const platform::Clock& clock, const Configuration& config,
                                                   Intake& intake);

// Logs the dead links due today and counts every one in the summary.
void NameDeadLinks(Reporter& report, RunSummary& summary, Intake& intake, const std::vector<DeadLink>& dead);

}  // namespace quil
