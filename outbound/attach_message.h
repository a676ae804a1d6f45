// Outbound room: file-attach netmail messages for the mailer (FIDO mode).
//
// One FTS-0001 stored message per target in MAIL, named n.msg (lower case,
// as Linux tossers read them), n from NextMessageNumber. It gets its name
// only once it is complete, so the mailer never sees half a message, and
// never in place of another message: a number found taken is skipped.
// Where MAIL's file system cannot hold a file without a name it is written
// as QUIL.$$$ first (quil.$$$ unless a left-over of another case exists)
// and renamed; a left-over of an earlier run is taken away otherwise.
//
// Header, 190 bytes, numbers 16-bit little-endian:
//     0  36  sender name       "QUIL v3.51", zero-filled
//    36  36  recipient name    "Sysop", zero-filled
//    72  72  subject           the attached paths (below), at most 71, zero-filled
//   144  20  date and time     "07 Mar 92  12:34:56" and a zero byte
//   164   2  times read        0
//   166   2  destination node  target node
//   168   2  origin node       own node
//   170   2  cost              0
//   172   2  origin net        own net
//   174   2  destination net   target net
//   176   8  reserved          zero
//   184   2  reply to          0
//   186   2  attribute         0x0191 (private, file attached, kill/sent,
//                              local), + 0x0002 for the crash flavour,
//                              + 0x0200 for hold (FlagFlavour)
//   188   2  next reply        0
// Text, each kludge line ended by CR LF:
//   "\x01INTL <target z:n/f> <own z:n/f>"   target in another zone (nodes,
//                                           never points)
//   "\x01" "FMPT <p>"                        the own address is point p
//   "\x01TOPT <p>"                          the target is point p
//   "\x01" "FLAGS IMM" / "\x01" "FLAGS DIR"    immediate / direct flavour
// The header has net and node only, so a point is named by these kludges
// alone; direct and immediate have no attribute bit. Then, when MAIL
// holds a text file ORIGIN: CR LF " * Origin: " + the first 57 characters
// of its first line + " (" + own address + ")"; one zero byte.
//
// Subject: the file's path, a blank and the control file's path. The
// subject holds 71 characters and the clean-up finds the control file by
// its name in the subject, so a path is never cut: when the two do not fit
// together the control file gets a second message of its own; a path
// longer than 71 characters is not attached at all and the log says so
// (a control file travels only with its file, so when the file's path is
// too long neither is attached).
//
// Log per message: "    * Created : " + the message's path. ActivityWindow
// row 10: "Forwarding file to  : " from column 2, 17 blanks and the target
// address from column 24; row 11: "Created Netmail Msg : " from column 2 and
// the message's path from column 24.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "outbound/attach_entry.h"
#include "run/configuration.h"
#include "run/run.h"
#include "text/pictures.h"

namespace quil {

struct OutboundState;

inline constexpr std::size_t kMessageHeaderSize = 190;
inline constexpr std::size_t kSubjectLength = 71;

inline constexpr std::uint16_t kAttrPrivate = 0x0001;
inline constexpr std::uint16_t kAttrCrash = 0x0002;
inline constexpr std::uint16_t kAttrFileAttached = 0x0010;
inline constexpr std::uint16_t kAttrKillSent = 0x0080;
inline constexpr std::uint16_t kAttrLocal = 0x0100;
inline constexpr std::uint16_t kAttrHold = 0x0200;

// "07 Mar 92  12:34:56": day, month, year modulo 100, two blanks, time.
std::string MessageDateTime(const DateTime& t);

std::uint16_t AttachAttribute(std::string_view flags);

using MessageHeader = std::array<unsigned char, kMessageHeaderSize>;
MessageHeader AttachHeader(std::string_view subject, const DateTime& now, const FidoAddress& own,
                           const FidoAddress& target, std::string_view flags);

// Everything after the header, the closing zero byte included. `origin` is
// the ORIGIN file's first line, or nothing when there is no ORIGIN file.
std::string AttachText(const FidoAddress& own, const FidoAddress& target, std::string_view flags,
                       const std::string* origin);

// The subjects of the messages for one entry, and the paths that cannot be
// attached because they are longer than a subject.
struct AttachSubjects {
  std::vector<std::string> subjects;
  std::vector<std::string> tooLong;
};
AttachSubjects SubjectsFor(const AttachEntry& entry);

// True when MAIL holds an attach message to `target` whose subject begins
// with `filePath`: a run killed after the message was placed, and before
// the journal noted it, must not have the next run attach the file to that
// link again.
[[nodiscard]] bool MailAttachesFile(const platform::FileSystem& fs, const Configuration& config,
                                    const ForwardTarget& target, std::string_view filePath);

// Writes the messages for one entry.
void WriteAttachMessage(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                        const Configuration& config, RunSummary& summary, OutboundState& outbound,
                        const AttachEntry& entry);

}  // namespace quil
