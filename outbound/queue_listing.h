// Outbound room: what waits for whom, read from the outbound itself.
//
// The mailer sends what its queues name, whoever wrote them, so the
// listing reads the queues and not QUIL's own notes of what it queued:
//
//   flow files   OUTBOUND (the own zone), its zone directories
//                (outbound.002) and their point directories (006d012c.pnt),
//                as cleanup_flow.h finds them; the link is told by the
//                names alone: zone from the directory, net and node from
//                the eight hex digits of the flow file's or point
//                directory's name, the point from the point's flow file.
//   QUILFLOW.QUE entries a run could not append yet (the mailer held the
//                busy flag): the next run appends them first, so they wait
//                as much as a flow line. An entry whose lines its flow file
//                already holds (a run killed between the append and the
//                queue's rewrite) is counted once; one naming a flow file
//                outside those directories is no link's and is left out.
//   attaches     in FIDO mode, every file-attach message in MAIL not yet
//                marked sent, whoever wrote it: its subject's paths, to the
//                header's net/node, the zone of its INTL kludge (the own
//                zone without one) and the point of its TOPT kludge.
//
// A flow line is read as any mailer writes it: an optional mark and a
// path. "~" marks a line sent (left out); "#" (truncate after sending),
// "^" and "-" (delete after sending) and a bare path wait. A blank line
// waits for nothing.
//
// A waiting file's time is when it was queued, as well as the disk tells:
// a data file that follows its control file (a TIC or FLE on the line
// before, as QUIL queues them) takes the control file's modification
// time, the control file being written for that one copy when it was
// queued; any other file its own; an attached file its message's. A line
// whose file is not there waits for nothing the mailer can send (binkd
// says "No such file" and drops it): it is listed as missing and counted
// apart from the bytes.
//
// The listing reads and never writes: no busy flag is taken (each flow
// file is read whole at once; a mailer's rewrite is a whole file too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "run/configuration.h"
#include "run/run.h"

namespace quil {

// A flow line that waits: its mark ('#', '^', '-' or 0) and its path.
struct FlowLine {
  char mark = 0;
  std::string path;
};

// The waiting line `line` is (CR and trailing blanks ignored); nothing for
// a sent ("~") or blank line.
[[nodiscard]] std::optional<FlowLine> ParseFlowLine(std::string_view line);

enum class QueueSource { kFlowFile, kFlowQueue, kAttach };

struct WaitingFile {
  std::string path;        // the host path the queue names
  char mark = 0;           // the flow line's mark, 0 for a bare path or an attach
  bool control = false;    // a control file (*.TIC, *.FLE)
  bool measured = false;   // looked at on disk: `present`, `bytes` and `since` are known
  bool present = false;    // a file is there under that path (as the line says, until measured)
  std::uint64_t bytes = 0;
  std::int64_t since = 0;  // Unix seconds, when it was queued (above); 0 when missing
  Flavour flavour = Flavour::kNormal;
  QueueSource source = QueueSource::kFlowFile;
  std::string queue;       // the flow file or message that names it
};

struct LinkQueue {
  FidoAddress address;
  std::vector<WaitingFile> files;  // in the order the mailer takes them, flow files by flavour name
  // The latest modification time of the link's flow files and of the
  // directory they lie in: a line marked or removed since the last look,
  // or a flow file taken away, changed no later than this.
  std::int64_t changedBy = 0;
};

struct QueueTotals {
  std::size_t files = 0;     // data files that are there
  std::size_t controls = 0;  // control files that are there
  std::size_t missing = 0;   // lines naming nothing
  std::uint64_t bytes = 0;   // of what is there
  std::optional<std::int64_t> oldest;  // the earliest `since` of what is there and measured
};

[[nodiscard]] QueueTotals TotalsOf(const LinkQueue& queue);

struct QueueListing {
  std::vector<LinkQueue> links;  // by address, only links something waits for
  // The latest modification time of the directories the queues lie in
  // (and MAIL's in FIDO mode): a file or flow file that went away since
  // the last look went no later than this.
  std::int64_t changedBy = 0;
  // A flow file, the queue file or a message that is there and could not
  // be read: the listing lacks what it holds.
  std::vector<std::string> unreadable;
  // False when the listing may lack a waiting file: something could not be
  // read, or the mode's queue directory (OUTBOUND, or MAIL in FIDO mode)
  // is not there. Nothing that is absent from an incomplete listing has
  // left its queue for sure.
  bool complete = true;
};

// A link's address as a node line writes it ("234/7", "1:234/7@fidonet")
// in the form the listing gives it ("1:234/7"); the text itself when it is
// no address.
[[nodiscard]] std::string ListedLink(const std::string& written, std::uint16_t ownZone);

// How much of each queue is looked at on disk. Every file, for the
// listing the sysop reads; or, for the run's own look (which every run
// makes, over queues of a hundred thousand lines on a hub), the first
// file of each flow file (and its control file) only: a mailer's queue
// is in the order it was made, so that is its oldest, and the others are
// taken as present until MeasureQueue looks. The mailer marks a line or
// removes its flow file when it takes a file, which needs no look at the
// file itself.
enum class ListingDepth { kEveryFile, kFirstOfEach };

// Reads every queue of the configured outbound (above). `fs` is the run's,
// working in QUIL's directory (QUILFLOW.QUE lies there).
[[nodiscard]] QueueListing ListQueues(const platform::FileSystem& fs, const platform::Environment& env,
                                      const Configuration& config,
                                      ListingDepth depth = ListingDepth::kEveryFile);

// Looks at every file of `queue` not yet measured.
void MeasureQueue(const platform::FileSystem& fs, LinkQueue& queue);

}  // namespace quil
