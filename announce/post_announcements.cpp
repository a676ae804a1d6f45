// Announcements room: see post_announcements.h.
//
// The list is walked in passes. A pass takes the message area of the first
// record not yet announced, opens its packet with that record (whose file
// area chooses the sender, announce_sender.h), writes the block of every
// record of that area and empties their postToArea, and closes the message
// with the area's last record, so the note and origin are those of the area
// being closed and never of a record of another area.
#include "announce/post_announcements.h"

#include <string>

#include "announce/announce_sender.h"
#include "announce/announcement.h"
#include "announce/packet.h"

namespace quil {
namespace {

// One pass; false when no record was left to announce.
bool PostOneArea(Run& run, AnnounceState& announce, AnnounceList& announcements) {
  std::string currentArea;
  Packet packet;
  AnnounceSender sender;
  const AnnounceRecord* lastOfArea = nullptr;
  for (AnnounceRecord& record : announcements) {
    if (record.postToArea.Empty()) continue;
    if (currentArea.empty()) {
      currentArea = record.postToArea.Str();
      sender = SenderOf(run.config, run.nodeLinks, record);
      packet = CreatePacket(run, run.fs, run.clock, run.config, announce);
      WritePacketHeader(run, run.fs, run.clock, run.config, packet, sender.headerOrigin, sender.destination);
      WriteAnnouncementHead(run, packet, record, sender);
    }
    if (record.postToArea.View() == currentArea) {
      WriteAnnouncementFile(run, run.fs, packet, record);
      ++run.summary.announced;
      record.postToArea.Clear();
      lastOfArea = &record;
    }
  }
  if (lastOfArea == nullptr) return false;
  WriteAnnouncementTail(run, run.fs, run.config, packet, *lastOfArea, sender);
  EndPacket(run, run.fs, packet);
  ClosePacket(run, run.fs, packet);
  return true;
}

}  // namespace

void PostAnnouncements(Run& run, AnnounceState& announce, AnnounceList& announcements) {
  while (PostOneArea(run, announce, announcements)) {
  }
}

}  // namespace quil
