// quil queue [ADDRESS]: what waits for whom, as the mailer will send it.
//
// Reads QUIL.CFG (in -c DIR's stead QUIL_DIR, else the current directory)
// and lists the outbound's queues (outbound/queue_listing.h): per link its
// flavours, the data files and control files waiting, their bytes and when
// the oldest was queued; with ADDRESS that link's files one per line, in
// the order the mailer takes them. Times are UTC. Takes no run lock and
// writes nothing.
//
//   Link              Flavour      Files  Control        Bytes  Oldest waiting
//   1:234/7           hold             2        2        12345  2027-01-01 12:00 (3 days)
//
//   1:234/7: 2 files, 2 control files, 12345 bytes, oldest 2027-01-01 12:00 (3 days)
//     2027-01-01 12:00  hold   #       412  /srv/fido/out/TK429084.TIC
//     2027-01-01 12:00  hold   ^     11933  /srv/fido/out/SPOOL/TK429084/FOO.ZIP
//     missing           hold   ^         -  /srv/fido/out/SPOOL/TK429001/OLD.ZIP
//
// A line naming a file that is not there is listed as missing (the mailer
// drops it unsent) and counted apart ("1 missing"). Exit 0; 2 for a usage
// error (another word, an ADDRESS that is no address); 1 when a queue
// could not be read (the listing is shown without it, and the queue named
// on standard error); QUIL.CFG's own codes when it cannot be read.
#pragma once

#include <string>
#include <vector>

#include "outbound/queue_listing.h"
#include "run/run.h"

namespace quil {

// True when `args` ask for the listing (its first word is "queue", in any case).
[[nodiscard]] bool AsksForQueue(const std::vector<std::string>& args);

// The words after "queue".
[[nodiscard]] int RunQueueMode(Run& run, const std::vector<std::string>& words);

// The listing's text: every link, or only `only` when it is given.
[[nodiscard]] std::string QueueText(const QueueListing& listing, std::int64_t now, const FidoAddress* only);

}  // namespace quil
