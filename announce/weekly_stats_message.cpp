// Announcements room: see weekly_stats_message.h.
#include "announce/weekly_stats_message.h"

#include <ctime>

#include "announce/announce_sender.h"
#include "announce/announcement.h"
#include "announce/packed_message.h"
#include "announce/packet.h"
#include "platform/clock.h"

namespace quil {
namespace {

// A line of the body: without blanks at its end, and CR.
std::string Line(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\r";
}

std::string Day(std::int64_t unix) { return platform::UtcText(unix, "%Y-%m-%d"); }

std::string NetNode(const FidoAddress& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

const NodeLink* FirstNodeLineOf(const NodeLinkList& nodeLinks, std::string_view echo) {
  for (const NodeLink& link : nodeLinks)
    if (link.Area().areaName.View() == echo) return &link;
  return nullptr;
}

}  // namespace

std::string CommaGrouped(std::int64_t n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

platform::Status PostWeeklyStatistics(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                      const Configuration& config, const NodeLinkList& nodeLinks,
                                      std::string_view tzText, AnnounceState& announce, std::string_view messageArea,
                                      const EchoWeek& week) {
  // The sender an announcement of this echo's files would have.
  AnnounceRecord like;
  like.areaName = week.echo;
  like.postToArea = messageArea;
  if (const NodeLink* link = FirstNodeLineOf(nodeLinks, week.echo)) {
    like.postToFrom = link->Area().postToFrom;
    like.postToOrigin = link->Area().postToOrigin;
  }
  const AnnounceSender sender = SenderOf(config, nodeLinks, like);
  const std::string from = !like.postToFrom.Empty()   ? like.postToFrom.Str()
                           : !config.postToFrom.Empty() ? config.postToFrom.Str()
                                                        : std::string(kVersionText);
  std::string origin = !like.postToOrigin.Empty() ? like.postToOrigin.Str() : config.postToOrigin.Str();
  if (origin.empty()) origin = std::string(kVersionText) + " Posting Process!";

  std::string kludges;
  if (platform::Status serial = MessageKludges(fs, clock, tzText, sender.own, kludges); !serial.ok()) return serial;
  std::string text;
  text += Line("AREA: " + MessageSafe(messageArea));
  text += kludges;
  for (const std::string& line : {std::string(), "Weekly statistics of the file echo " + MessageSafe(week.echo),
                                  "From " + Day(week.from) + " to " + Day(week.to - 1) + " (UTC)", std::string(),
                                  "Files received : " + CommaGrouped(week.files),
                                  "Bytes received : " + CommaGrouped(week.bytes),
                                  "Senders        : " + CommaGrouped(week.senders),
                                  "Links served   : " + CommaGrouped(week.linksServed),
                                  "Copies sent    : " + CommaGrouped(week.copies), std::string(),
                                  std::string("--- ") + kVersionText, OriginLine(origin, sender.own.Text()),
                                  "SEEN-BY: " + NetNode(sender.own)})
    text += Line(line);
  text += "\x01PATH: " + NetNode(sender.own) + "\r" + std::string(1, '\0');

  Packet packet;
  platform::Status s = CreatePacket(fs, clock, config, announce, packet);
  if (s.ok()) s = WritePacketHeader(report, fs, clock, config, packet, sender.headerOrigin, sender.destination);
  if (s.ok()) s = WritePackedMessageHeader(report, fs, clock, packet, sender.headerOrigin, sender.destination);
  if (s.ok()) s = WriteMessageNames(report, fs, packet, "All", from, "Weekly statistics of " + MessageSafe(week.echo));
  if (s.ok()) s = WritePacketBytes(report, fs, packet, text);
  if (s.ok()) s = EndPacket(report, fs, packet);
  if (s.ok()) s = ClosePacket(report, fs, clock, announce, packet);
  return s;
}

}  // namespace quil
