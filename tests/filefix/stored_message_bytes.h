// Test support: the bytes of a stored netmail message (*.MSG), as mail
// tossers write them, from its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filefix/stored_message.h"

namespace quil::test {

inline void MsgWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

inline void MsgField(std::string& bytes, std::size_t offset, std::size_t size, std::string_view text) {
  for (std::size_t i = 0; i < size; ++i) bytes[offset + i] = i < text.size() ? text[i] : '\0';
}

// A stored message from net/node to net/node with `text` after the header;
// the eight bytes after the nets as given (zones and points to some
// tossers, dates to others).
struct Msg {
  std::string from = "Joe Downlink", to = "FileFix", subject = "Sesame";
  std::uint16_t origNet = 109, origNode = 200, destNet = 109, destNode = 300;
  std::uint16_t origZone = 0, destZone = 0, origPoint = 0, destPoint = 0, attribute = 0x0001;
  std::string text = "+TOOLS\r";
  std::string Bytes() const {
    std::string b(kStoredMessageHeaderSize, '\0');
    MsgField(b, 0, 36, from);
    MsgField(b, 36, 36, to);
    MsgField(b, 72, 72, subject);
    MsgField(b, 144, 20, "05 Mar 24  14:30:00");
    MsgWord(b, 166, destNode);
    MsgWord(b, 168, origNode);
    MsgWord(b, 172, origNet);
    MsgWord(b, 174, destNet);
    MsgWord(b, 176, destZone);
    MsgWord(b, 178, origZone);
    MsgWord(b, 180, destPoint);
    MsgWord(b, 182, origPoint);
    MsgWord(b, 186, attribute);
    return b + text + std::string(1, '\0');
  }
};

}  // namespace quil::test
