// Announcements room: see weekly_stats_message.h.
#include "announce/weekly_stats_message.h"

#include <ctime>

#include "announce/announce_sender.h"
#include "announce/announcement.h"
#include "announce/packed_message.h"
#include "announce/packet.h"

namespace quil {
namespace {

void BodyLine(Reporter& report, const platform::FileSystem& fs, Packet& packet, std::string_view text) {
  std::string line(text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  WritePacketBytes(report, fs, packet, line + "\r");
}

std::string Day(std::int64_t unix) {
  const std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

std::string NetNode(const FidoAddress& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

const NodeLink* FirstNodeLineOf(const NodeLinkList& nodeLinks, std::string_view echo) {
  for (const NodeLink& link : nodeLinks)
    if (link.areaName.View() == echo) return &link;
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

void PostWeeklyStatistics(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                          const Configuration& config, const NodeLinkList& nodeLinks, std::string_view tzText,
                          AnnounceState& announce, std::string_view messageArea, const EchoWeek& week) {
  // The sender an announcement of this echo's files would have.
  AnnounceRecord like;
  like.areaName = week.echo;
  like.postToArea = messageArea;
  if (const NodeLink* link = FirstNodeLineOf(nodeLinks, week.echo)) {
    like.postToFrom = link->postToFrom;
    like.postToOrigin = link->postToOrigin;
  }
  const AnnounceSender sender = SenderOf(config, nodeLinks, like);
  const std::string from = !like.postToFrom.Empty()   ? like.postToFrom.Str()
                           : !config.postToFrom.Empty() ? config.postToFrom.Str()
                                                        : std::string(kVersionText);
  std::string origin = !like.postToOrigin.Empty() ? like.postToOrigin.Str() : config.postToOrigin.Str();
  if (origin.empty()) origin = std::string(kVersionText) + " Posting Process!";

  Packet packet = CreatePacket(report, fs, clock, config, announce);
  WritePacketHeader(report, fs, clock, config, packet, sender.headerOrigin, sender.destination);
  WritePackedMessageHeader(report, fs, clock, packet, sender.headerOrigin, sender.destination);
  WriteMessageNames(report, fs, packet, "All", from, "Weekly statistics of " + MessageSafe(week.echo));
  BodyLine(report, fs, packet, "AREA: " + MessageSafe(messageArea));
  WritePacketBytes(report, fs, packet, MessageKludges(report, fs, clock, tzText, sender.own));
  BodyLine(report, fs, packet, "");
  BodyLine(report, fs, packet, "Weekly statistics of the file echo " + MessageSafe(week.echo));
  BodyLine(report, fs, packet, "From " + Day(week.from) + " to " + Day(week.to - 1) + " (UTC)");
  BodyLine(report, fs, packet, "");
  BodyLine(report, fs, packet, "Files received : " + CommaGrouped(week.files));
  BodyLine(report, fs, packet, "Bytes received : " + CommaGrouped(week.bytes));
  BodyLine(report, fs, packet, "Senders        : " + CommaGrouped(week.senders));
  BodyLine(report, fs, packet, "Links served   : " + CommaGrouped(week.linksServed));
  BodyLine(report, fs, packet, "Copies sent    : " + CommaGrouped(week.copies));
  BodyLine(report, fs, packet, "");
  BodyLine(report, fs, packet, std::string("--- ") + kVersionText);
  BodyLine(report, fs, packet, OriginLine(origin, sender.own.Text()));
  BodyLine(report, fs, packet, "SEEN-BY: " + NetNode(sender.own));
  WritePacketBytes(report, fs, packet, "\x01PATH: " + NetNode(sender.own) + "\r" + std::string(1, '\0'));
  EndPacket(report, fs, packet);
  ClosePacket(report, fs, clock, announce, packet);
}

}  // namespace quil
