// Announcements room: see area_number_notice.h.
//
// The notice is a netmail message from and to the own address: no AREA
// line, so the mail processor files it as mail to the sysop; and no tear,
// origin, SEEN-BY or PATH line. Text:
//   the kludges of MessageKludges (MSGID, PID, TZUTC, CHRS)
//   "Please change your QUIL.CFG file and put in a WILDCAT! file" CR
//   "area number for the area that appears in your SUBJECT line!" CR
//   CR, zero byte (every line ends in CR alone, as in an announcement)
#include "announce/area_number_notice.h"

#include <string>

#include "announce/announcement.h"
#include "announce/packed_message.h"
#include "announce/packet.h"

namespace quil {

platform::Status WriteAreaNumberNotice(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                       const Configuration& config, std::string_view tzText, AnnounceState& announce,
                                       std::string_view areaName) {
  FidoAddress own = OwnMainAddress(config).value_or(FidoAddress{});
  Packet packet;
  if (platform::Status made = CreatePacket(fs, clock, config, announce, packet); !made.ok()) return made;
  if (platform::Status written = WritePacketHeader(report, fs, clock, config, packet, own, own); !written.ok())
    return written;
  if (platform::Status written = WritePackedMessageHeader(report, fs, clock, packet, own, own); !written.ok())
    return written;
  // A 30-character area name makes a subject of 79 characters; it is cut
  // to the 71 that readers of the format accept.
  if (platform::Status written =
          WriteMessageNames(report, fs, packet, "Sysop", kVersionText,
                            "AREA : " + std::string(areaName) + " does not have a WILDCAT! file area number");
      !written.ok())
    return written;
  std::string kludges;
  if (platform::Status serial = MessageKludges(fs, clock, tzText, own, kludges); !serial.ok()) return serial;
  if (platform::Status written = WritePacketBytes(report, fs, packet,
                                                  kludges +
                                                      "Please change your QUIL.CFG file and put in a WILDCAT! file\r"
                                                      "area number for the area that appears in your SUBJECT line!\r" +
                                                      std::string("\r\0", 2));
      !written.ok())
    return written;
  if (platform::Status ended = EndPacket(report, fs, packet); !ended.ok()) return ended;
  return ClosePacket(report, fs, clock, announce, packet);
}

}  // namespace quil
