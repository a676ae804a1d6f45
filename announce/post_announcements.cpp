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
#include "run/fatal_stop.h"
#include "run/log.h"

namespace quil {
namespace {

void StopIfQueueFailed(Reporter& report, int error) {
  if (error == 0) return;
  // Noted as well as logged: the stop puts it on standard error too.
  const std::string message = "Unable to write " + std::string(kAnnounceQueueName) + " - IOResult = " + std::to_string(error);
  NoteError(report, message);
  LogLine(report, "    * " + message);
  FatalStop(report, kExitLogOrFlow);
}

// The serial of the message `first` opens: its own, or the next one, then
// given to every record of its area that has none and noted in the queue
// before the packet is begun.
std::uint32_t SerialOfMessage(const Poster& run, AnnounceList& announcements, const AnnounceRecord& first,
                              AnnounceQueue* queue) {
  if (first.msgidSerial != 0) return first.msgidSerial;
  const std::string area = first.postToArea.Str();
  const std::uint32_t serial = NextMsgidSerial(run.report, run.fs, run.clock);
  for (AnnounceRecord& record : announcements)
    if (record.msgidSerial == 0 && record.postToArea.View() == area) record.msgidSerial = serial;
  if (queue != nullptr) StopIfQueueFailed(run.report, queue->NotePosting(area, serial));
  return serial;
}

// One pass; false when no record was left to announce.
bool PostOneArea(const Poster& run, AnnounceState& announce, AnnounceList& announcements, AnnounceQueue* queue) {
  std::string currentArea;
  std::uint32_t serial = 0;
  Packet packet;
  AnnounceSender sender;
  const AnnounceRecord* lastOfArea = nullptr;
  for (AnnounceRecord& record : announcements) {
    if (record.postToArea.Empty()) continue;
    if (currentArea.empty()) {
      currentArea = record.postToArea.Str();
      serial = SerialOfMessage(run, announcements, record, queue);
      sender = SenderOf(run.config, run.nodeLinks, record);
      packet = CreatePacket(run.report, run.fs, run.clock, run.config, announce);
      WritePacketHeader(run.report, run.fs, run.clock, run.config, packet, sender.headerOrigin, sender.destination);
      WriteAnnouncementHead(run.report, run.fs, run.clock, run.config, run.tzText, packet, record, sender, serial);
    }
    if (record.postToArea.View() == currentArea && record.msgidSerial == serial) {
      WriteAnnouncementFile(run.report, run.fs, packet, record);
      ++run.announced;
      record.postToArea.Clear();
      lastOfArea = &record;
    }
  }
  if (lastOfArea == nullptr) return false;
  WriteAnnouncementTail(run.report, run.fs, run.config, packet, *lastOfArea, sender);
  EndPacket(run.report, run.fs, packet);
  ClosePacket(run.report, run.fs, run.clock, announce, packet);
  if (queue != nullptr) StopIfQueueFailed(run.report, queue->NotePosted(currentArea, serial));
  return true;
}

void PostAll(const Poster& run, AnnounceState& announce, AnnounceList& announcements, AnnounceQueue* queue) {
  RemoveUnfinishedPackets(run.report, run.fs, run.config.inmail.View());
  while (PostOneArea(run, announce, announcements, queue)) {
  }
}

}  // namespace

void PostAnnouncements(const Poster& run, AnnounceState& announce, AnnounceList& announcements) {
  PostAll(run, announce, announcements, nullptr);
}

void PostAnnouncements(const Poster& run, AnnounceState& announce, AnnounceQueue& queue) {
  PostAll(run, announce, queue.Pending(), &queue);
}

}  // namespace quil
