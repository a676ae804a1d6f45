// Announcements room: the FidoNet type-2 packets QUIL leaves in INMAIL.
//
// Each packet holds one message. Calling order for every packet:
// CreatePacket, WritePacketHeader, the message (announcement.h or the
// sysop notice), EndPacket, ClosePacket.
//
// Packet file:
//   58-byte header, one packed message, two zero bytes.
//
// Header (all 16-bit numbers little-endian unsigned):
//   offset size field
//        0    2 origin node          own node, or the AKA (announce_sender.h)
//        2    2 destination node     own node (NETNODE)
//        4    2 year                 four digits
//        6    2 month                0 = January
//        8    2 day
//       10    2 hour
//       12    2 minute
//       14    2 second
//       16    2 baud                 0
//       18    2 packet type          2
//       20    2 origin net
//       22    2 destination net      own net (NETNODE)
//       24    1 product code         0x91
//       25    1 product revision     3
//       26    8 password             PKTPASSWORD, zero-filled (none: zeros)
//       34    2 origin zone
//       36    2 destination zone     ORIGZONE
//       38   20 fill                 zero
//
// A packet is written under a name of its own in INMAIL (".quil-" + the
// counter's digits + ".tmp", which no mail processor takes for a packet),
// synced, and only then renamed to its .PKT name, which it never replaces:
// the mail processor sees a whole packet or none. What a kill leaves under
// the temporary name is removed by the next run that posts
// (RemoveUnfinishedPackets).
//
// A packet that cannot be created, or whose bytes cannot all be written,
// is returned as the failure ("Unable to create " or "Unable to write " as
// its What(), the packet's name as its path), for the program to show and
// stop on with exit code 3; a half-written packet is removed first,
// because the mail processor would refuse it, or worse, take in part of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "address/fido_address.h"
#include "announce/announce_state.h"
#include "platform/file.h"
#include "run/run.h"

namespace quil {

inline constexpr std::size_t kPacketHeaderSize = 58;
inline constexpr const char* kUnableToCreate = "Unable to create ";
inline constexpr const char* kUnableToWrite = "Unable to write ";
inline constexpr std::uint8_t kProductCode = 0x91;
inline constexpr std::uint8_t kProductRevision = 3;

struct Packet {
  std::string name;      // "09429084.PKT"
  std::string path;      // INMAIL + name
  std::string tempPath;  // INMAIL + ".quil-09429084.tmp", where it is written
  platform::File file;
};

// The name for a PacketCounter value: its last eight decimal digits (the
// counter read as the unsigned packed date it holds), a dot and "PKT".
std::string PacketName(std::int32_t counter);

// Advances PacketCounter: the packed date and time of now when it is 0,
// else one more. Returns the new value.
[[nodiscard]] std::int32_t AdvancePacketCounter(const platform::Clock& clock, AnnounceState& announce);

// Makes the next free name and creates the packet's temporary file. Names
// that already exist in INMAIL are skipped: a packet the mail processor has
// not taken in yet must never be overwritten.
[[nodiscard]] platform::Status CreatePacket(const platform::FileSystem& fs, const platform::Clock& clock,
                                            const Configuration& config, AnnounceState& announce, Packet& packet);

// The 58-byte header from `origin` to `destination`, with the packet
// password. The header has no point fields: a point is its node here.
[[nodiscard]] platform::Status WritePacketHeader(Reporter& report, const platform::FileSystem& fs,
                                                 const platform::Clock& clock, const Configuration& config,
                                                 Packet& packet, const FidoAddress& origin,
                                                 const FidoAddress& destination);

// Writes bytes of the packet; a failure removes the packet (a packet that
// cannot be removed is logged) and is returned.
[[nodiscard]] platform::Status WritePacketBytes(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                                                std::string_view bytes);

// The two zero bytes that end a packet.
[[nodiscard]] platform::Status EndPacket(Reporter& report, const platform::FileSystem& fs, Packet& packet);

// Syncs and closes the packet, then gives it its .PKT name (the next free
// one, should another packet have taken it meanwhile) and makes the name
// durable; a failure on the way is a write error like any other.
[[nodiscard]] platform::Status ClosePacket(Reporter& report, const platform::FileSystem& fs,
                                           const platform::Clock& clock, AnnounceState& announce, Packet& packet);

// Removes the temporary files of packets a killed run left unfinished in
// `inmail`; each is logged.
void RemoveUnfinishedPackets(Reporter& report, const platform::FileSystem& fs, std::string_view inmail);

// The numbers a header field gets for an address text: those of the
// address, all 0 for a text that is not one.
[[nodiscard]] FidoAddress HeaderAddress(const Configuration& config, std::string_view text);

// Appends a 16-bit little-endian number.
inline void AppendWord(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace quil
