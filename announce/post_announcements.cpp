// Announcements room: see post_announcements.h.
//
// The list is walked in passes. A pass takes the message area of the first
// record not yet announced, opens its packet with that record (whose file
// area chooses the sender, announce_sender.h), writes the block of every
// record of that area and empties their postToArea, and closes the message
// with the area's last record, so the note and origin are those of the area
// being closed and never of a record of another area.
//
// A message's records are those of its area with its MSGID serial: records
// an earlier run began to post keep theirs and make a message of their
// own; the others are given the next serial when their pass begins.
#include "announce/post_announcements.h"

#include <string>

#include "announce/announce_sender.h"
#include "announce/announcement.h"
#include "announce/msgid_serial.h"
#include "announce/packet.h"
#include "run/log.h"

namespace quil {
namespace {

platform::Status QueueWritten(int error) {
  if (error == 0) return {};
  return platform::Status::Failed(kQueueWriteFailure, error, 0, kAnnounceQueueName);
}

// The serial of the message `first` opens: its own, or the next one, then
// given to every record of its area that has none and noted in the queue
// before the packet is begun.
platform::Status SerialOfMessage(const Poster& run, AnnounceList& announcements, const AnnounceRecord& first,
                                 AnnounceQueue* queue, std::uint32_t& serial) {
  if (first.msgidSerial != 0) {
    serial = first.msgidSerial;
    return {};
  }
  const std::string area = first.postToArea.Str();
  if (platform::Status next = NextMsgidSerial(run.fs, run.clock, serial); !next.ok()) return next;
  for (AnnounceRecord& record : announcements)
    if (record.msgidSerial == 0 && record.postToArea.View() == area) record.msgidSerial = serial;
  if (queue != nullptr) return QueueWritten(queue->NotePosting(area, serial));
  return {};
}

// The packet of the message `first` opens, up to its opening lines.
platform::Status BeginMessage(const Poster& run, AnnounceState& announce, const AnnounceRecord& first,
                              const AnnounceSender& sender, std::uint32_t serial, Packet& packet) {
  if (platform::Status made = CreatePacket(run.fs, run.clock, run.config, announce, packet); !made.ok()) return made;
  if (platform::Status written =
          WritePacketHeader(run.report, run.fs, run.clock, run.config, packet, sender.headerOrigin, sender.destination);
      !written.ok())
    return written;
  return WriteAnnouncementHead(run.report, run.fs, run.clock, run.config, run.tzText, packet, first, sender, serial);
}

// One pass; `posted` false when no record was left to announce.
platform::Status PostOneArea(const Poster& run, AnnounceState& announce, AnnounceList& announcements,
                             AnnounceQueue* queue, bool& posted) {
  posted = false;
  std::string currentArea;
  std::uint32_t serial = 0;
  Packet packet;
  AnnounceSender sender;
  const AnnounceRecord* lastOfArea = nullptr;
  for (AnnounceRecord& record : announcements) {
    if (record.postToArea.Empty()) continue;
    if (currentArea.empty()) {
      currentArea = record.postToArea.Str();
      if (platform::Status s = SerialOfMessage(run, announcements, record, queue, serial); !s.ok()) return s;
      sender = SenderOf(run.config, run.nodeLinks, record);
      if (platform::Status begun = BeginMessage(run, announce, record, sender, serial, packet); !begun.ok())
        return begun;
    }
    if (record.postToArea.View() == currentArea && record.msgidSerial == serial) {
      if (platform::Status written = WriteAnnouncementFile(run.report, run.fs, packet, record); !written.ok())
        return written;
      ++run.announced;
      record.postToArea.Clear();
      lastOfArea = &record;
    }
  }
  if (lastOfArea == nullptr) return {};
  if (platform::Status written = WriteAnnouncementTail(run.report, run.fs, run.config, packet, *lastOfArea, sender);
      !written.ok())
    return written;
  if (platform::Status ended = EndPacket(run.report, run.fs, packet); !ended.ok()) return ended;
  if (platform::Status closed = ClosePacket(run.report, run.fs, run.clock, announce, packet); !closed.ok())
    return closed;
  posted = true;
  if (queue != nullptr) return QueueWritten(queue->NotePosted(currentArea, serial));
  return {};
}

platform::Status PostAll(const Poster& run, AnnounceState& announce, AnnounceList& announcements,
                         AnnounceQueue* queue) {
  RemoveUnfinishedPackets(run.report, run.fs, run.config.inmail.View());
  for (bool posted = true; posted;)
    if (platform::Status pass = PostOneArea(run, announce, announcements, queue, posted); !pass.ok()) return pass;
  return {};
}

}  // namespace

platform::Status PostAnnouncements(const Poster& run, AnnounceState& announce, AnnounceList& announcements) {
  return PostAll(run, announce, announcements, nullptr);
}

platform::Status PostAnnouncements(const Poster& run, AnnounceState& announce, AnnounceQueue& queue) {
  return PostAll(run, announce, queue.Pending(), &queue);
}

}  // namespace quil
