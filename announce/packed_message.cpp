// Announcements room: see packed_message.h.
#include "announce/packed_message.h"

#include <cstdio>


namespace quil {
namespace {

// Indexed from 0, while DateTime counts months from 1. The names are fixed here, so the field does
// not change with the locale.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string ZeroTerminated(std::string_view text, std::size_t limit) {
  std::string field = MessageSafe(text.substr(0, limit));
  field.push_back('\0');
  return field;
}

}  // namespace

std::string MessageSafe(std::string_view text) {
  std::string safe(text);
  // One blank for each control character keeps the length, so a text cut to its limit stays within
  // it. The cast matters where char is signed: codes from 128 up would be negative there and be
  // blanked too.
  for (char& c : safe)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return safe;
}

std::string MessageDateField(const DateTime& t) {
  char field[32];
  // A month outside 1 to 12 is shown as Jan rather than read past the table.
  int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
  std::snprintf(field, sizeof field, "%02d %s %02d  %02d:%02d:%02d", t.day % 100, kMonthNames[month],
                t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
  std::string out(field);
  // The text has 19 characters, as in "05 Mar 24  09:07:02", and resize adds the zero byte that
  // makes 20.
  out.resize(20, '\0');
  return out;
}

platform::Status WritePackedMessageHeader(Reporter& report, const platform::FileSystem& fs,
                                          const platform::Clock& clock, Packet& packet, const FidoAddress& from,
                                          const FidoAddress& to) {
  std::string header;
  header.reserve(kPackedMessageHeaderSize);
  AppendWord(header, 2);  // message type
  AppendWord(header, from.node);
  AppendWord(header, to.node);
  AppendWord(header, from.net);
  AppendWord(header, to.net);
  AppendWord(header, 0);  // attribute
  AppendWord(header, 0);  // cost
  header += MessageDateField(clock.Now());
  return WritePacketBytes(report, fs, packet, header);
}

platform::Status WriteMessageNames(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                                   std::string_view recipient, std::string_view sender, std::string_view subject) {
  return WritePacketBytes(report, fs, packet,
                          ZeroTerminated(recipient, kMaxNameLength) + ZeroTerminated(sender, kMaxNameLength) +
                              ZeroTerminated(subject, kMaxSubjectLength));
}

}  // namespace quil
