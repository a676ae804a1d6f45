// Announcements tests: a small reader of type-2 mail packets, written
// apart from the packet writer so that a packet's well-formedness is judged
// by what a mail processor would accept, not by the code that made it.
//
// Accepted: a 58-byte header of packet type 2; then packed messages, each
// starting with the word 2, 34 bytes of header with a 20-byte date field of
// 19 characters and a zero, recipient and sender of at most 35 characters,
// a subject of at most 71, each zero-terminated, and a zero-terminated
// text; then the word 0 as the very last two bytes of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quil::test {

struct PackedMessageSeen {
  std::uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0, cost = 0;
  std::string date, to, from, subject, text;
};

struct PacketSeen {
  std::uint16_t origNode = 0, destNode = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0,
                second = 0, baud = 0, type = 0, origNet = 0, destNet = 0;
  std::uint8_t productCode = 0, revision = 0;
  std::string password;
  std::uint16_t origZone = 0, destZone = 0;
  std::vector<PackedMessageSeen> messages;
};

// Reads a packet; returns "" when it is well formed, else what is wrong.
inline std::string ReadFtsPacket(std::string_view bytes, PacketSeen& packet) {
  std::size_t pos = 0;
  auto have = [&](std::size_t n) { return bytes.size() - pos >= n; };
  auto word = [&]() {
    std::uint16_t v = static_cast<std::uint8_t>(bytes[pos]) |
                      static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[pos + 1]) << 8);
    pos += 2;
    return v;
  };
  // A zero-terminated string of at most `max` characters.
  auto zstring = [&](std::size_t max, std::string& out) {
    std::size_t end = bytes.find('\0', pos);
    if (end == std::string_view::npos || end - pos > max) return false;
    out.assign(bytes.substr(pos, end - pos));
    pos = end + 1;
    return true;
  };

  if (!have(58)) return "header shorter than 58 bytes";
  packet.origNode = word(); packet.destNode = word();
  packet.year = word(); packet.month = word(); packet.day = word();
  packet.hour = word(); packet.minute = word(); packet.second = word();
  packet.baud = word(); packet.type = word();
  packet.origNet = word(); packet.destNet = word();
  packet.productCode = static_cast<std::uint8_t>(bytes[pos++]);
  packet.revision = static_cast<std::uint8_t>(bytes[pos++]);
  packet.password.assign(bytes.substr(pos, 8)); pos += 8;
  packet.origZone = word(); packet.destZone = word();
  pos += 20;
  if (packet.type != 2) return "packet type is not 2";
  if (packet.month > 11 || packet.day < 1 || packet.day > 31 || packet.hour > 23 ||
      packet.minute > 59 || packet.second > 59)
    return "header date out of range";

  for (;;) {
    if (!have(2)) return "packet not ended by a zero word";
    std::uint16_t type = word();
    if (type == 0) return pos == bytes.size() ? "" : "bytes after the end of the packet";
    if (type != 2) return "message type is not 2";
    if (!have(32)) return "message header cut short";
    PackedMessageSeen m;
    m.origNode = word(); m.destNode = word(); m.origNet = word(); m.destNet = word();
    m.attribute = word(); m.cost = word();
    std::string_view date = bytes.substr(pos, 20);
    pos += 20;
    std::size_t dateEnd = date.find('\0');
    if (dateEnd != 19) return "date field is not 19 characters and a zero";
    m.date.assign(date.substr(0, 19));
    if (!zstring(35, m.to)) return "recipient missing or longer than 35";
    if (!zstring(35, m.from)) return "sender missing or longer than 35";
    if (!zstring(71, m.subject)) return "subject missing or longer than 71";
    if (!zstring(bytes.size(), m.text)) return "text not zero-terminated";
    packet.messages.push_back(std::move(m));
  }
}

}  // namespace quil::test
