// Announcements room: the echomail message that lists the files one
// message area received in this run.
//
// One message per packet: WriteAnnouncementHead with the record that opens
// the message, WriteAnnouncementFile for each file of the message area in
// list order, WriteAnnouncementTail with the area's last record. Each piece
// of text is built and written on its own, so a message may list any number
// of files without being held in memory.
//
// Sender, subject, note and origin come from the record (its area's LOCAL
// override) when not empty, else from the global QUIL.CFG setting when not
// empty, else from the built-in text.
#pragma once

#include "announce/announce_record.h"
#include "announce/announce_sender.h"
#include "announce/packet.h"
#include "run/run.h"

namespace quil {

inline constexpr const char* kDefaultSubject = "Files available for FREQ or downloading";
inline constexpr const char* kDefaultNote = "Files are available for FREQ or download!";

// Message header from the sender to the own address, "All", the sender
// name, the subject, the AREA line, the kludges and the opening lines.
// `serial` is the MSGID serial of the message.
[[nodiscard]] platform::Status WriteAnnouncementHead(Reporter& report, const platform::FileSystem& fs,
                                                     const platform::Clock& clock, const Configuration& config,
                                                     std::string_view tzText, Packet& packet,
                                                     const AnnounceRecord& record, const AnnounceSender& sender,
                                                     std::uint32_t serial);

// The block of one file: From, the Filename/Size/Date line, Desc.
[[nodiscard]] platform::Status WriteAnnouncementFile(Reporter& report, const platform::FileSystem& fs, Packet& packet,
                                                     const AnnounceRecord& record);

// The note, tear line, origin line, SEEN-BY and ^A PATH, and the zero byte
// that ends the text. `record` is the last record of the message area.
[[nodiscard]] platform::Status WriteAnnouncementTail(Reporter& report, const platform::FileSystem& fs,
                                                     const Configuration& config, Packet& packet,
                                                     const AnnounceRecord& record, const AnnounceSender& sender);

// The kludge lines every message of QUIL starts its text with (after the
// AREA line of an echomail message): MSGID with the next serial, PID,
// TZUTC and CHRS, each ended by CR; a serial that cannot be recorded is
// returned (msgid_serial.h).
[[nodiscard]] platform::Status MessageKludges(const platform::FileSystem& fs, const platform::Clock& clock,
                                              std::string_view tzText, const FidoAddress& own, std::string& kludges);
// The same with a serial given.
[[nodiscard]] std::string MessageKludges(std::uint32_t serial, const platform::Clock& clock,
                                         std::string_view tzText, const FidoAddress& own);

// " * Origin: " + text + " (" + address + ")", the text cut so that the
// line keeps to 79 characters; a text that already ends in " (" + address
// + ")" gets it once.
[[nodiscard]] std::string OriginLine(std::string_view text, std::string_view address);

// "-0500", "0100", "0000": the local time's offset from UTC as the TZUTC
// kludge writes it, from the seconds to add to local time to get UTC.
[[nodiscard]] std::string TzutcText(int secondsToUtc);

}  // namespace quil
