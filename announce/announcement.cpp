// Announcements room: see announcement.h.
//
// Message text (CR is 13; every line below is one write, and every line
// ends in CR alone, as the message format asks: a reader keeps an LF as
// text; no line ends in a blank):
//   "AREA: " area CR
//   ^A "MSGID: " own address " " serial (8 hex digits, msgid_serial.h) CR
//   ^A "PID: QUIL 3.51" CR
//   ^A "TZUTC: " offset ("-0500") CR
//   ^A "CHRS: CP437 2" CR
//   CR
//   "The following file(s) have been received:" CR
//   CR
// then for every file
//   "From    : " origin CR
//   "Filename: " name (to column 31) "Size: " size (to column 51) "Date: " date CR
//   "Desc.   : " description CR
//   CR
// and to close
//   note CR
//   CR
//   "--- QUIL v3.51" CR
//   " * Origin: " origin text " (" own address ")" CR   (OriginLine)
//   "SEEN-BY: " own net/node CR
//   ^A "PATH: " own net/node CR, zero byte
// The own address is the sender's (announce_sender.h). SEEN-BY and PATH
// hold net/node alone, as mail processors read and extend them.
#include "announce/announcement.h"

#include <string>

#include <cstdio>
#include <cstdlib>

#include "announce/msgid_serial.h"
#include "announce/packed_message.h"
#include "formats/tic_writer.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kSizeColumn = 32;  // 1-based column of "Size: "
constexpr std::size_t kDateColumn = 52;  // 1-based column of "Date: "

// The area's override, else the global setting, else the built-in text.
std::string_view Choose(std::string_view local, std::string_view global, std::string_view builtIn) {
  if (!local.empty()) return local;
  if (!global.empty()) return global;
  return builtIn;
}

constexpr std::size_t kMaxOriginLine = 79;

// A line of the message's body: its text without blanks at its end, and CR.
std::string BodyLine(std::string_view text) {
  std::string line(text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += '\r';
  return line;
}

std::string NetNode(const FidoAddress& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

std::string MsgidLine(const FidoAddress& own, std::uint32_t serial) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(serial));
  return "\x01MSGID: " + own.Text() + " " + digits + "\r";
}

// `text` padded to `width`, or followed by one blank when it is as wide.
std::string PadColumn(const std::string& text, std::size_t width) {
  return text.size() < width ? PadRight(text, width) : text + " ";
}

}  // namespace

std::string OriginLine(std::string_view text, std::string_view address) {
  const std::string suffix = " (" + std::string(address) + ")";
  const std::string head = " * Origin: ";
  std::string body = MessageSafe(text);
  if (body.size() >= suffix.size() && body.compare(body.size() - suffix.size(), suffix.size(), suffix) == 0)
    body.resize(body.size() - suffix.size());
  std::size_t room = kMaxOriginLine - head.size() - suffix.size();
  if (body.size() > room) body.resize(room);
  return head + body + suffix;
}

std::string TzutcText(int secondsToUtc) {
  int minutes = -secondsToUtc / 60;  // local minus UTC
  char out[16];
  std::snprintf(out, sizeof out, "%s%02d%02d", minutes < 0 ? "-" : "", std::abs(minutes) / 60,
                std::abs(minutes) % 60);
  return out;
}

std::string MessageKludges(std::uint32_t serial, const platform::Clock& clock, std::string_view tzText,
                           const FidoAddress& own) {
  return MsgidLine(own, serial) + "\x01PID: QUIL 3.51\r" + "\x01TZUTC: " +
         TzutcText(PathLineOffsetSeconds(tzText, clock.NowUnix())) + "\r" +
         "\x01" "CHRS: CP437 2\r";
}

platform::Status MessageKludges(const platform::FileSystem& fs, const platform::Clock& clock, std::string_view tzText,
                                const FidoAddress& own, std::string& kludges) {
  std::uint32_t serial = 0;
  if (platform::Status next = NextMsgidSerial(fs, clock, serial); !next.ok()) return next;
  kludges = MessageKludges(serial, clock, tzText, own);
  return {};
}

platform::Status WriteAnnouncementHead(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                       const Configuration& config, std::string_view tzText, Packet& packet,
                                       const AnnounceRecord& record, const AnnounceSender& sender,
                                       std::uint32_t serial) {
  if (platform::Status written =
          WritePackedMessageHeader(report, fs, clock, packet, sender.headerOrigin, sender.destination);
      !written.ok())
    return written;
  if (platform::Status written =
          WriteMessageNames(report, fs, packet, "All", Choose(record.postToFrom, config.postToFrom, kVersionText),
                            Choose(record.postToSubject, config.postToSubject, kDefaultSubject));
      !written.ok())
    return written;
  return WritePacketBytes(report, fs, packet,
                          BodyLine("AREA: " + MessageSafe(record.postToArea)) +
                              MessageKludges(serial, clock, tzText, sender.own) + BodyLine("") +
                              BodyLine("The following file(s) have been received:") + BodyLine(""));
}

platform::Status WriteAnnouncementFile(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                                       const AnnounceRecord& record) {
  std::string text = BodyLine("From    : " + MessageSafe(record.origin));
  // Fixed columns: a DOS name has at most 12 characters and a size under
  // 1 GB at most 11; a longer one (a passthrough file's own name, a larger
  // size) moves what follows it on, one blank after it.
  std::string columns = PadColumn("Filename: " + MessageSafe(record.fileName), kSizeColumn - 1);
  columns = PadColumn(columns + "Size: " + MessageSafe(Trim(record.size)), kDateColumn - 1);
  text += BodyLine(columns + "Date: " + MessageSafe(record.date));
  text += BodyLine("Desc.   : " + MessageSafe(record.description));
  text += BodyLine("");
  return WritePacketBytes(report, fs, packet, text);
}

platform::Status WriteAnnouncementTail(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                       Packet& packet, const AnnounceRecord& record, const AnnounceSender& sender) {
  const std::string own = sender.own.Text();
  std::string text = BodyLine(MessageSafe(Choose(record.postToNote, config.postToNote, kDefaultNote)));
  text += BodyLine("");
  text += BodyLine(std::string("--- ") + kVersionText);
  std::string origin = record.postToOrigin.Empty() ? config.postToOrigin.Str() : record.postToOrigin.Str();
  if (origin.empty()) origin = std::string(kVersionText) + " Posting Process!";
  text += BodyLine(OriginLine(origin, own));
  text += BodyLine("SEEN-BY: " + NetNode(sender.own));
  text += "\x01PATH: " + NetNode(sender.own) + "\r" + std::string(1, '\0');
  return WritePacketBytes(report, fs, packet, text);
}

}  // namespace quil
