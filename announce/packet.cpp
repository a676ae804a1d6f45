// Announcements room: see packet.h.
#include "announce/packet.h"

#include <cassert>

#include "address/fido_address.h"
#include "platform/dos_error.h"
#include "run/log.h"
#include "run/name_counter.h"
#include "text/strings.h"

namespace quil {
namespace {

// A packet's failure: "Unable to write " or "Unable to create " and the
// packet's name, the system's error kept.
platform::Status PacketFailure(const platform::Status& failure, const char* what, const Packet& packet) {
  return failure.WithWhat(what).WithPath(packet.name);
}

// Removes a packet that could not be written whole. One that cannot be
// removed either is logged: the sysop must take it away before the mail
// processor reads it.
void ErasePacket(Reporter& report, const platform::FileSystem& fs, const std::string& path) {
  if (platform::Status erased = fs.Erase(path); !erased.ok())
    LogLine(report, "    * Unable to erase " + path + " - IOResult = " + std::to_string(erased.Dos()));
}

// Removes what was written of a packet: a packet the mail processor
// cannot read whole must not be left for it. Returns the write's failure.
platform::Status AbandonPacket(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                               const platform::Status& failure) {
  std::string hostPath = packet.file.HostPath();
  (void)packet.file.Close();  // the write already failed; the packet goes
  ErasePacket(report, fs, hostPath.empty() ? packet.tempPath : hostPath);
  return PacketFailure(failure, kUnableToWrite, packet);
}

}  // namespace

FidoAddress HeaderAddress(const Configuration& config, std::string_view text) {
  return ParseAddress(text, OwnZone(config)).value_or(FidoAddress{});
}

std::string PacketName(std::int32_t counter) {
  // The counter holds a packed date; from 27 December 2009 on it has ten
  // digits, so keeping leading digits (as the control-file names do) would
  // repeat names. The last eight digits stay unique for 10^8 packets and
  // equal the leading-digit name for every nine-digit counter.
  std::uint32_t value = static_cast<std::uint32_t>(counter) % 100000000u;
  std::string digits = std::to_string(value);
  return std::string(8 - digits.size(), '0') + digits + ".PKT";
}

std::int32_t AdvancePacketCounter(const platform::Clock& clock, AnnounceState& announce) {
  return NextNameCounter(announce.packetCounter, clock);
}

namespace {

constexpr std::string_view kTempPrefix = ".quil-";
constexpr std::string_view kTempSuffix = ".tmp";

// The next counter value whose .PKT name is free in INMAIL (in any letter
// case, through the case-blind lookup).
void NameNextFree(const platform::FileSystem& fs, const platform::Clock& clock, AnnounceState& announce,
                  Packet& packet, std::string_view inmail) {
  do {
    packet.name = PacketName(AdvancePacketCounter(clock, announce));
    packet.path = std::string(inmail) + packet.name;
  } while (fs.ResolveExisting(packet.path).has_value());
}

std::string TempPathOf(std::string_view inmail, std::string_view name) {
  return std::string(inmail) + std::string(kTempPrefix) + std::string(name.substr(0, 8)) + std::string(kTempSuffix);
}

}  // namespace

platform::Status CreatePacket(const platform::FileSystem& fs, const platform::Clock& clock, const Configuration& config,
                              AnnounceState& announce, Packet& packet) {
  const std::string inmail = config.inmail.Str();
  for (;;) {
    NameNextFree(fs, clock, announce, packet, inmail);
    packet.tempPath = TempPathOf(inmail, packet.name);
    // Created exclusively: a temporary file of that name is another's.
    platform::Status made = packet.file.CreateNew(fs, packet.tempPath);
    if (made.ok()) return {};
    if (made.Dos() != platform::kDosFileExists) return PacketFailure(made, kUnableToCreate, packet);
  }
}

platform::Status WritePacketHeader(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                   const Configuration& config, Packet& packet, const FidoAddress& origin,
                                   const FidoAddress& own) {
  // One reading of the clock for date and time, so a header written at
  // midnight cannot pair the old day's time with the new day's date.
  DateTime now = clock.Now();

  std::string header;
  header.reserve(kPacketHeaderSize);
  AppendWord(header, origin.node);
  AppendWord(header, own.node);
  AppendWord(header, static_cast<std::uint16_t>(now.year));
  AppendWord(header, static_cast<std::uint16_t>(now.month - 1));
  AppendWord(header, static_cast<std::uint16_t>(now.day));
  AppendWord(header, static_cast<std::uint16_t>(now.hour));
  AppendWord(header, static_cast<std::uint16_t>(now.minute));
  AppendWord(header, static_cast<std::uint16_t>(now.second));
  AppendWord(header, 0);  // baud
  AppendWord(header, 2);  // packet type
  AppendWord(header, origin.net);
  AppendWord(header, own.net);
  header.push_back(static_cast<char>(kProductCode));
  header.push_back(static_cast<char>(kProductRevision));
  std::string password = config.packetPassword.Str();
  assert(password.size() <= kPacketPasswordLength);
  header += password;
  header.append(kPacketPasswordLength - password.size(), '\0');
  AppendWord(header, origin.zone);
  AppendWord(header, own.zone);
  header.append(kPacketHeaderSize - header.size(), '\0');
  return WritePacketBytes(report, fs, packet, header);
}

platform::Status WritePacketBytes(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                                  std::string_view bytes) {
  if (platform::Status written = packet.file.Write(bytes); !written.ok())
    return AbandonPacket(report, fs, packet, written);
  return {};
}

platform::Status EndPacket(Reporter& report, const platform::FileSystem& fs, Packet& packet) {
  return WritePacketBytes(report, fs, packet, std::string_view("\0\0", 2));
}

platform::Status ClosePacket(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                             AnnounceState& announce, Packet& packet) {
  if (!packet.file.IsOpen()) return {};
  const std::string hostPath = packet.file.HostPath().empty() ? packet.tempPath : packet.file.HostPath();
  // Whole on disk before it gets the name the mail processor looks for.
  const platform::Status synced = packet.file.Sync();
  const platform::Status closed = packet.file.Close();
  if (!closed.ok() || !synced.ok()) {
    ErasePacket(report, fs, hostPath);
    return PacketFailure(synced.ok() ? closed : synced, kUnableToWrite, packet);
  }
  const std::string inmail = JustDirectory(packet.path);
  platform::Status renamed = fs.RenameNoReplace(hostPath, packet.path);
  while (renamed.Dos() == platform::kDosFileExists) {  // another packet took the name meanwhile
    NameNextFree(fs, clock, announce, packet, inmail);
    renamed = fs.RenameNoReplace(hostPath, packet.path);
  }
  // The name durable before the announcement queue that stands for it goes.
  if (!renamed.ok()) {
    ErasePacket(report, fs, hostPath);
    return PacketFailure(renamed, kUnableToWrite, packet);
  }
  if (platform::Status synced = fs.SyncDirectory(inmail); !synced.ok())
    return PacketFailure(synced, kUnableToWrite, packet);
  return {};
}

void RemoveUnfinishedPackets(Reporter& report, const platform::FileSystem& fs, std::string_view inmail) {
  auto unfinished = [](std::string_view name) {
    return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.starts_with(kTempPrefix) &&
           name.ends_with(kTempSuffix);
  };
  for (const platform::DirEntry& entry : fs.FindNamed(inmail, unfinished)) {
    LogLine(report, "    * Removing " + std::string(inmail) + entry.name + ", a packet an earlier run left unfinished");
    ErasePacket(report, fs, entry.hostPath);
  }
}

}  // namespace quil
