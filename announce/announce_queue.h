// The announcement queue: the announcements of a run, kept on disk as the
// files are tossed, so that a run killed before it posted them leaves them
// for the next run instead of losing them.
//
// QUILANN.QUE beside QUIL.LOG, in checked lines (run/checked_lines.h), one
// per announced file:
//
//   A  postToFrom  postToSubject  postToNote  postToOrigin  areaName
//      postToArea  origin  fileName  description  size  date
//
// (one line; the first field is the kind, "A"). The queue is appended to
// as each file is tossed and removed once the run has posted it; a run that
// finds one at its start posts what it holds together with its own.
//
// Posting notes two more kinds of line, so that a kill while the packets
// are written neither loses an announcement nor makes a second message of
// one:
//
//   M  postToArea  serial    the message of this area's announcements
//                            above the line, not in an earlier message,
//                            gets MSGID serial (8 hex digits); synced
//                            before its packet is begun
//   D  postToArea  serial    that message's packet is in INMAIL under its
//                            name: its announcements are done
//
// A run that reads an M line without its D line posts those announcements
// again in a message of their own, under the same MSGID.
#pragma once

#include <string>
#include <string_view>

#include "announce/announce_record.h"
#include "platform/file_system.h"
#include "run/checked_lines.h"

namespace quil {

inline constexpr std::string_view kAnnounceQueueName = "QUILANN.QUE";

class AnnounceQueue {
 public:
  // Reads the queue at `path` (a missing one is empty); lines a kill left
  // half-written are skipped.
  [[nodiscard]] static AnnounceQueue Read(const platform::FileSystem& fs, std::string path);

  // What is waiting to be posted, in the order it was added.
  [[nodiscard]] const AnnounceList& Pending() const { return pending_; }
  [[nodiscard]] AnnounceList& Pending() { return pending_; }
  [[nodiscard]] bool Damaged() const { return damaged_; }

  // Appends one announcement (one write). The failed step, its errno
  // kept.
  [[nodiscard]] platform::Status Add(const AnnounceRecord& record);
  // The M line of a message about to be posted (written and synced), and
  // the D line once its packet has its name.
  [[nodiscard]] platform::Status NotePosting(std::string_view postToArea, std::uint32_t serial);
  [[nodiscard]] platform::Status NotePosted(std::string_view postToArea, std::uint32_t serial);
  // Makes what was added durable.
  [[nodiscard]] platform::Status Sync();
  // Everything was posted: the queue goes.
  [[nodiscard]] platform::Status Clear();

 private:
  const platform::FileSystem* fs_ = nullptr;
  CheckedLineAppender file_;
  bool damaged_ = false;
  AnnounceList pending_;
};

}  // namespace quil
