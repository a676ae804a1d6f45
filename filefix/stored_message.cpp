// A stored netmail message: see stored_message.h.
#include "filefix/stored_message.h"

#include <cassert>

#include "text/strings.h"

namespace quil {
namespace {

std::uint16_t WordAt(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// A zero-terminated field; a full one without its zero ends at the field's
// end, never in the next field.
std::string Field(std::string_view bytes, std::size_t offset, std::size_t size) {
  std::string_view field = bytes.substr(offset, size);
  return std::string(field.substr(0, field.find('\0')));
}

std::uint16_t PointNumber(std::string_view text) {
  unsigned long long value = 0;
  return ParseDecimal(Trim(text), value, 0xFFFF) ? static_cast<std::uint16_t>(value) : 0;
}

// The text's lines: CR ends a line; an LF right after it and the soft
// return are dropped, a lone LF ends a line too (editors that write it).
std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (static_cast<unsigned char>(c) != 0x8D) {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void ReadKludge(std::string_view kludge, StoredMessage& message) {
  const std::string word = Upper(quil::Word(kludge, 1));
  if (word == "INTL") {
    // Both ends' zone, net and node; a point stays the header's or the
    // FMPT/TOPT one.
    std::optional<FidoAddress> dest = ParseAddress(quil::Word(kludge, 2), 0);
    std::optional<FidoAddress> orig = ParseAddress(quil::Word(kludge, 3), 0);
    if (dest && orig) {
      message.destination = FidoAddress{dest->zone, dest->net, dest->node, message.destination.point, {}};
      message.origin = FidoAddress{orig->zone, orig->net, orig->node, message.origin.point, {}};
    }
  } else if (word == "FMPT") {
    message.origin.point = PointNumber(quil::Word(kludge, 2));
  } else if (word == "TOPT") {
    message.destination.point = PointNumber(quil::Word(kludge, 2));
  } else if (word == "MSGID:") {
    message.msgid = Trim(RestAfterWord(kludge, 1));
  }
}

}  // namespace

std::optional<StoredMessage> ParseStoredMessage(std::string_view bytes, std::uint16_t ownZone) {
  if (bytes.size() < kStoredMessageHeaderSize) return std::nullopt;
  StoredMessage message;
  message.from = Field(bytes, 0, 36);
  message.to = Field(bytes, 36, 36);
  message.subject = Field(bytes, 72, 72);
  message.destination = FidoAddress{0, WordAt(bytes, 174), WordAt(bytes, 166), 0, {}};
  message.origin = FidoAddress{0, WordAt(bytes, 172), WordAt(bytes, 168), 0, {}};
  message.attribute = WordAt(bytes, kStoredAttributeOffset);

  std::string_view text = bytes.substr(kStoredMessageHeaderSize);
  text = text.substr(0, text.find('\0'));
  for (std::string& line : TextLines(text)) {
    if (!line.empty() && line.front() == '\x01')
      ReadKludge(std::string_view(line).substr(1), message);
    else
      message.lines.push_back(std::move(line));
  }
  if (message.origin.zone == 0) message.origin.zone = ownZone;
  if (message.destination.zone == 0) message.destination.zone = ownZone;
  return message;
}

std::string MarkedReceived(std::string_view bytes) {
  assert(bytes.size() >= kStoredMessageHeaderSize);
  std::string marked(bytes);
  const std::uint16_t attribute = WordAt(bytes, kStoredAttributeOffset) | kStoredAttrReceived;
  marked[kStoredAttributeOffset] = static_cast<char>(attribute & 0xFF);
  marked[kStoredAttributeOffset + 1] = static_cast<char>(attribute >> 8);
  return marked;
}

bool IsStoredMessageName(std::string_view name) {
  constexpr std::string_view kExtension = ".MSG";
  if (name.size() <= kExtension.size() || !EqualsIgnoreCase(name.substr(name.size() - 4), kExtension)) return false;
  for (char c : name.substr(0, name.size() - 4))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace quil
