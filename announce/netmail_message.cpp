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

std::string WriteNetmailPacket(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                               const Configuration& config, std::string_view tzText, AnnounceState& announce,
                               const NetmailMessage& message) {
  const FidoAddress own = OwnMainAddress(config).value_or(FidoAddress{});
  const std::uint32_t serial = NextMsgidSerial(report, fs, clock);
  Packet packet = CreatePacket(report, fs, clock, config, announce);
  WritePacketHeader(report, fs, clock, config, packet, message.from, own);
  WritePacketBytes(report, fs, packet, PrivateMessageHeader(clock, message.from, message.to));
  WriteMessageNames(report, fs, packet, message.toName, message.fromName, message.subject);
  WritePacketBytes(report, fs, packet, NetmailText(message, serial, clock, tzText));
  EndPacket(report, fs, packet);
  ClosePacket(report, fs, clock, announce, packet);
  return packet.name;
}

}  // namespace quil
