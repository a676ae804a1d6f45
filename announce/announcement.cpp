// Announcements room: see announcement.h.
//
// Message text (CR is 13, LF 10; every line below is one write):
//   "AREA: " area CR
//   CR LF
//   "The following file(s) have been received: " CR
//   CR LF
// then for every file
//   "From    : " origin CR
//   "Filename: " name (to column 31) "Size: " size (to column 51) "Date: " date CR
//   "Desc.   : " description CR
//   CR LF
// and to close
//   note CR
//   CR LF
//   "--- QUIL v3.51" CR LF
//   " * Origin: " origin text CR LF
//   "SEEN-BY: " NETNODE CR LF
//   ^A "PATH: " ORIGZONE:NETNODE CR LF, zero byte
#include "announce/announcement.h"

#include <string>

#include "announce/packed_message.h"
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

void Line(Run& run, Packet& packet, std::string text) { WritePacketBytes(run, packet, text); }

}  // namespace

void WriteAnnouncementHead(Run& run, Packet& packet, const AnnounceRecord& record) {
  const Configuration& config = run.config;
  WritePackedMessageHeader(run, packet, record.origin, config.MainAddress());
  WriteMessageNames(run, packet, "All",
                    Choose(record.postToFrom, config.postToFrom, kVersionText),
                    Choose(record.postToSubject, config.postToSubject, kDefaultSubject));
  Line(run, packet, "AREA: " + MessageSafe(record.postToArea) + "\r");
  Line(run, packet, "\r\n");
  Line(run, packet, "The following file(s) have been received: \r");
  Line(run, packet, "\r\n");
}

void WriteAnnouncementFile(Run& run, Packet& packet, const AnnounceRecord& record) {
  Line(run, packet, "From    : " + MessageSafe(record.origin) + "\r");
  // Fixed columns: a name has at most 12 characters and a size at most 11,
  // so the padding never runs out.
  std::string columns = PadRight("Filename: " + MessageSafe(record.fileName), kSizeColumn - 1);
  columns = PadRight(columns + "Size: " + MessageSafe(Trim(record.size)), kDateColumn - 1);
  Line(run, packet, columns + "Date: " + MessageSafe(record.date) + "\r");
  Line(run, packet, "Desc.   : " + MessageSafe(record.description) + "\r");
  Line(run, packet, "\r\n");
}

void WriteAnnouncementTail(Run& run, Packet& packet, const AnnounceRecord& record) {
  const Configuration& config = run.config;
  std::string ownAddress = MessageSafe(config.MainAddress());
  Line(run, packet, MessageSafe(Choose(record.postToNote, config.postToNote, kDefaultNote)) + "\r");
  Line(run, packet, "\r\n");
  Line(run, packet, std::string("--- ") + kVersionText + "\r\n");
  std::string origin = record.postToOrigin.Empty() ? config.postToOrigin.Str() : record.postToOrigin.Str();
  if (origin.empty())
    origin = std::string(kVersionText) + " Posting Process! (" + ownAddress + ")";
  Line(run, packet, " * Origin: " + MessageSafe(origin) + "\r\n");
  Line(run, packet, "SEEN-BY: " + MessageSafe(config.netNode) + "\r\n");
  Line(run, packet, std::string("\x01PATH: ") + ownAddress + "\r\n" + std::string(1, '\0'));
}

}  // namespace quil
