// Announcements room: see netmail_message.h.
#include "announce/netmail_message.h"

#include "announce/announcement.h"
#include "announce/msgid_serial.h"
#include "announce/packed_message.h"
#include "announce/packet.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::uint16_t kAttrPrivate = 0x0001;

std::string NodeText(const FidoAddress& address) { return address.Boss().Text(); }

// The packed message's header as WritePackedMessageHeader writes it, but
// private: netmail to a system's sysop is nobody else's to read.
std::string PrivateMessageHeader(const platform::Clock& clock, const FidoAddress& from, const FidoAddress& to) {
  std::string header;
  header.reserve(kPackedMessageHeaderSize);
  AppendWord(header, 2);  // message type
  AppendWord(header, from.node);
  AppendWord(header, to.node);
  AppendWord(header, from.net);
  AppendWord(header, to.net);
  AppendWord(header, kAttrPrivate);
  AppendWord(header, 0);  // cost
  header += MessageDateField(clock.Now());
  return header;
}

}  // namespace

std::string NetmailText(const NetmailMessage& message, std::uint32_t serial, const platform::Clock& clock,
                        std::string_view tzText) {
  std::string text = "\x01INTL " + NodeText(message.to) + " " + NodeText(message.from) + "\r";
  if (message.from.IsPoint()) text += "\x01" "FMPT " + std::to_string(message.from.point) + "\r";
  if (message.to.IsPoint()) text += "\x01TOPT " + std::to_string(message.to.point) + "\r";
  text += MessageKludges(serial, clock, tzText, message.from);
  if (!message.replyTo.empty()) text += "\x01REPLY: " + MessageSafe(message.replyTo) + "\r";
  for (const std::string& line : message.lines) text += TrimRight(MessageSafe(line)) + "\r";
  text += std::string("\r--- ") + kVersionText + "\r";
  text.push_back('\0');
  return text;
}

platform::Status WriteNetmailPacket(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                    const Configuration& config, std::string_view tzText, AnnounceState& announce,
                                    const NetmailMessage& message, std::string& name) {
  const FidoAddress own = OwnMainAddress(config).value_or(FidoAddress{});
  std::uint32_t serial = 0;
  if (platform::Status recorded = NextMsgidSerial(fs, clock, serial); !recorded.ok()) return recorded;
  Packet packet;
  if (platform::Status made = CreatePacket(fs, clock, config, announce, packet); !made.ok()) return made;
  if (platform::Status written = WritePacketHeader(report, fs, clock, config, packet, message.from, own);
      !written.ok())
    return written;
  if (platform::Status written =
          WritePacketBytes(report, fs, packet, PrivateMessageHeader(clock, message.from, message.to));
      !written.ok())
    return written;
  if (platform::Status written =
          WriteMessageNames(report, fs, packet, message.toName, message.fromName, message.subject);
      !written.ok())
    return written;
  if (platform::Status written = WritePacketBytes(report, fs, packet, NetmailText(message, serial, clock, tzText));
      !written.ok())
    return written;
  if (platform::Status ended = EndPacket(report, fs, packet); !ended.ok()) return ended;
  if (platform::Status closed = ClosePacket(report, fs, clock, announce, packet); !closed.ok()) return closed;
  name = packet.name;
  return {};
}

}  // namespace quil
