// The counts of what one run did, for the summary line before the stop
// line of QUIL.LOG. Every room adds to its own counter as the thing
// happens; nothing is derived later from the log.
#pragma once

#include <string>

namespace quil {

struct RunSummary {
  int received = 0;    // control files taken up (TIC and FLE)
  int tossed = 0;      // files placed into a file area or passed through
  int forwarded = 0;   // copies queued for linked systems
  int announced = 0;   // announcement messages written
  int held = 0;        // files kept back for a later run
  int refused = 0;     // control files refused (sender, password, area)
  int duplicates = 0;  // files already received before
  int notQueued = 0;   // links a file could not be queued for
  int deadLinks = 0;   // links that have collected nothing for DEADDAYS days
  // A control file taken up and not yet disposed of or held: a stop in
  // its middle counts it received, as its toss may be counted already.
  bool underWay = false;

  // "    * Summary: received N, tossed N, forwarded N, announced N, held N,
  // refused N, duplicates N, not queued N", and ", dead links N" when a
  // link collects nothing
  [[nodiscard]] std::string Line() const {
    auto n = [](int v) { return std::to_string(v); };
    return "    * Summary: received " + n(received + (underWay ? 1 : 0)) + ", tossed " + n(tossed) +
           ", forwarded " + n(forwarded) + ", announced " + n(announced) + ", held " + n(held) + ", refused " +
           n(refused) + ", duplicates " + n(duplicates) + ", not queued " + n(notQueued) +
           (deadLinks != 0 ? ", dead links " + n(deadLinks) : "");
  }
};

}  // namespace quil
