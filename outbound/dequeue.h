// Outbound room: taking superseded copies off a link's queue.
//
// A link that collects rarely (hold, poll) would otherwise be sent every
// version of a file that changed while it was away. So when a flow file
// gets a new entry, an older entry of that flow file that the new one
// supersedes is taken off in the same write, under the same busy flag:
// both lines of the older entry (its "#" control file and its "^" spool
// copy) go, and then its spool copy and its control file. An entry
// supersedes an older one when both are spool copies with a TIC
// (control_names.h, spool.h), the older TIC names the newer one's area,
// and the older copy has the newer one's name (case aside) or a name one
// of the newer TIC's Replaces masks matches. An area whose LOCAL DEQUEUE
// is OFF (chains such as nodelist differences, where each copy is needed)
// keeps every copy. Entries the mailer has marked sent are no longer
// entries.
//
// What a new entry supersedes (Supersedes) is known where it is made,
// from the file's own record and its area's setting, and goes with the
// entry into the flow queue (flow_queue.h), so an entry a killed or
// waiting run left there supersedes as it would have. Only an older entry
// whose name matches has its TIC read, so the cost of an append is one
// read of the flow file and one pass over its lines.
//
// A kill loses nothing: the new entry is in the queue file (synced) before
// any flow file is written, and the flow file is rewritten whole beside
// itself and renamed over, so the mailer finds either the old queue or
// the new one; a copy and control file whose entry went are removed next,
// or by the end-of-run clean-up.
//
// Log, one line per copy taken off:
//   "    * Dequeued, superseded : " + the older copy + " for " + flow file
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quil {

// What a new entry takes off its link's queue.
struct Supersedes {
  std::string area;                // upper case
  std::string name;                // the spool copy's name, upper case
  std::vector<std::string> masks;  // its Replaces masks that may take copies off, upper case
};

// The Supersedes of a copy named `name` in `area`, with the Replaces masks
// of its TIC: a mask with a path, or with no letter before its first
// wildcard ("*", "*.*"), would take every file off the queue and is left
// out, as it moves nothing in an area.
[[nodiscard]] Supersedes SupersedesOf(std::string_view area, std::string_view name,
                                      const std::vector<std::string>& replaces);

// The lines one append adds to a flow file (without line ends), and which
// of its entries take older copies off: `at` is the index of the entry's
// first line (its "#" TIC) in `lines`.
struct FlowBatch {
  struct Superseding {
    std::size_t at = 0;
    Supersedes what;
  };
  std::vector<std::string> lines;
  std::vector<Superseding> superseding;
};

struct DequeuePlan {
  std::vector<std::string> lines;  // the flow file's lines after the write, without line ends
  struct Taken {
    std::string control;  // host path of its control file
    std::string copy;     // host path of its spool copy
  };
  std::vector<Taken> taken;  // the older entries taken off, in flow-file order
};

// Whether an entry of `batch` may supersede anything: one of its names is
// that of an older "^" line (of the flow file or the batch), or it has
// masks. False means PlanDequeue would take nothing off; it costs one pass
// over the lines without copying them, where the plan copies every line.
[[nodiscard]] bool MaySupersede(std::string_view existing, const FlowBatch& batch);

// What the flow file holding `existing` becomes when `batch` is added.
[[nodiscard]] DequeuePlan PlanDequeue(const platform::FileSystem& fs, std::string_view existing,
                                      const FlowBatch& batch);

}  // namespace quil
