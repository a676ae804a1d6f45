// The configuration model: QUIL.CFG in memory.
//
// One Configuration per run and the NodeLink list, in file order. Every
// NodeLink carries its node's address, password and flag letters together
// with its area's settings as they stood when the node line was read
// (shared with the area's other node lines read under them), so later
// rooms never look back at the area block itself.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "text/text.h"

namespace quil {

enum class OutboundMode { kFido, kBinkley };

// INBOX <address> <directory>: the directory the mailer puts everything a
// link sends (its own inbound). A control file found there may claim only
// a file there, and must come from that link: the directory binds the file
// to its sender.
struct Inbox {
  Text<23> address;     // written form, zone rule applied
  Text<255> directory;  // as the directory keywords: with a trailing separator
};

inline constexpr int kAkaCount = 15;
inline constexpr std::size_t kPacketPasswordLength = 8;

// A LINK line: a linked system's settings given once, which node lines in
// the area blocks then take by its address alone.
struct LinkLine {
  Text<23> address;            // written form, zone rule applied
  Text<8> password;            // the TIC password
  Text<10> flags;              // as on a node line ("-" for none)
  int aka = 0;                 // AKA n (1..15) as the sender; 0: none
  std::string fileFixPassword; // FILEFIX; empty: the robot answers it nothing
  int level = 0;               // LEVEL: it may have areas of this level or lower
  std::string groups;          // GROUPS: the area groups it may have (letters)
  bool paused = false;         // PAUSED: nothing is forwarded to it
  bool mayCreate = false;      // CREATE: its TIC for an unknown echo creates the area
  long line = 0;               // of QUIL.CFG
  std::string written;         // the line as written (tabs made blanks): it
                               // holds both passwords, so it is never shown
};

// An AREA block as a whole, for the area manager: what a link may have.
struct AreaEntry {
  Text<30> name;
  std::string description;  // LOCAL DESCRIPTION, as written
  int level = 0;            // LOCAL LEVEL: the lowest link level that may have it
  char group = 0;           // LOCAL GROUP letter; 0: every link may have it
  bool mandatory = false;   // LOCAL MANDATORY ON: links cannot unlink it
  long line = 0;            // of the AREA line
  long lastLine = 0;        // the block's last line that is not blank or a comment
  long lastNodeLine = 0;    // its last node line (0: none yet)
  // LOCAL POSTSTATS [message area]: the echo's figures of each week are
  // posted, to `statsArea` or else to the area's first POSTTOAREA.
  bool postStats = false;
  Text<30> statsArea;
};

struct Configuration {
  // Directories in upper case with a trailing backslash (host paths keep
  // their case); NEWFILESLIST as written, upper-cased.
  Text<255> wildcat;
  Text<255> infiles;
  Text<255> inmail;
  Text<255> mail;
  Text<255> outbound;
  Text<255> outfiles;
  Text<255> oldfiles;
  Text<255> newFilesList;
  Text<5> origZone;
  Text<17> netNode;  // net/node[.point]
  OutboundMode outboundMode = OutboundMode::kFido;
  // Received files are CRC-checked unless an area's LOCAL CRC says
  // otherwise: on unless QUIL.CFG says CRC OFF. crcGiven: a CRC line was
  // there (the check reminds a QUIL.CFG written when the default was off).
  bool crcDefault = true;
  bool crcGiven = false;
  std::vector<Inbox> inboxes;  // in file order
  std::array<Text<23>, kAkaCount> akaTable{};  // entry i is AKA number i + 1, written form
  int akaCount = 0;                            // AKA lines read (at most 15 kept)
  Text<36> postToFrom;
  Text<72> postToSubject;
  Text<72> postToNote;
  Text<66> postToOrigin;
  // Password of hatch control files; empty when HATCHPASSWORD is not set.
  Text<8> hatchPassword;
  bool hatchPasswordGiven = false;
  // LOGTIMES: every log line starts with hh:mm:ss and a blank.
  bool logTimes = false;
  // POSTSTATS [message area]: LOCAL POSTSTATS for every area block that
  // does not say it itself.
  bool postStats = false;
  Text<30> statsArea;
  // STATUSPAGE: the traffic record's page written after each run (as
  // written, upper case for a DOS path); empty: none.
  Text<255> statusPage;

  // Announcement packets: their password (PKTPASSWORD, empty: none), and
  // whether they come from the announced file's Origin (POSTFROMORIGIN)
  // instead of the own address.
  Text<8> packetPassword;
  bool postFromOrigin = false;

  // HOLDDAYS: days a TIC waits for its file before it is refused (0: not
  // at all). DUPEDAYS: days a received file is remembered, to know it when
  // it comes again (0: no duplicate check).
  int holdDays = 7;
  int dupeDays = 30;
  // DEADDAYS: days a link may leave its queue uncollected before each
  // day's first run names it (0: never).
  int deadDays = 14;

  // The area manager by netmail: the directory the mail tosser puts the
  // netmail to this system in (FILEFIXMAIL; empty: no robot), the names
  // it answers to (FILEFIXNAMES, as written), whether it works requests or
  // refuses them (FILEFIXROBOT OFF), and whether a worked request is kept,
  // marked received (FILEFIXKEEP), or removed.
  Text<255> fileFixMail;
  std::vector<std::string> robotNames{"FileFix", "FileMgr", "AllFix", "FileScan"};
  bool robotOn = true;
  bool keepRequests = false;

  // Areas that create themselves: where a new echo's directory is made
  // (AUTOCREATEDIR; empty: no area is created), the BBS file area number a
  // new area gets (AUTOCREATEAREA; empty: a passthrough area), and the
  // tags never created (AUTOCREATEREFUSE, masks in upper case).
  Text<255> autoCreateDir;
  Text<4> autoCreateArea;
  std::vector<std::string> autoCreateRefuse;

  // Marks kept by the reader.
  bool newFilesListGiven = false;
  bool origZoneGiven = false;
  bool netNodeGiven = false;
  bool areaSeen = false;

  // LINK lines, in file order, and every area block.
  std::vector<LinkLine> links;
  std::vector<AreaEntry> areas;

  // The LINK line of `address` (written form, compared by its numbers).
  const LinkLine* FindLink(std::string_view address) const;

  // The own main address, ORIGZONE:NETNODE, in the written form of
  // fido_address.h (the texts joined when they are not an address, as a
  // configuration built by hand may have them).
  std::string MainAddress() const;
};

// An area block's settings as they stood at a node line (a LOCAL line
// changes them for the node lines after it). The node lines read under the
// same settings share one copy: a QUIL.CFG of many areas and many node
// lines needs memory for what it says, not for areas times node lines.
struct LinkedArea {
  Text<36> postToFrom;     // LOCAL POSTTOFROM of the area, or empty
  Text<72> postToSubject;  // LOCAL POSTTOSUBJECT
  Text<72> postToNote;     // LOCAL POSTTONOTE
  Text<66> postToOrigin;   // LOCAL POSTTOORIGIN
  bool crcCheck = false;   // LOCAL CRC ON/OFF, else the CRC default
  bool replaces = false;   // LOCAL REPLACES ON/OFF: a TIC's Replaces is obeyed
  bool dequeue = true;     // LOCAL DEQUEUE ON/OFF: a newer copy takes an older one off the queue
  Text<4> wcAreaNumber;    // file area number, "P" for passthrough, or empty
  Text<72> areaDirectory;  // passthrough destination (checked only then)
  Text<30> areaName;       // the file echo's tag
  Text<30> postToArea;     // message area for announcements, or empty
  // The area's further LOCAL POSTTOAREA message areas, after postToArea.
  std::vector<Text<30>> morePostToAreas;
};

// A node line: the node's own words and its area's settings (shared).
struct NodeLink {
  Text<23> address;        // upper case, zone rule applied
  Text<8> password;
  Text<10> flags;
  // Its LINK line says PAUSED: it gets nothing forwarded.
  bool paused = false;
  // The node line's number in QUIL.CFG (0 when made by hand).
  long line = 0;

  // The area's settings; empty ones for a node line made without any.
  const LinkedArea& Area() const {
    static const LinkedArea kNone;
    return area_ ? *area_ : kNone;
  }
  // The settings to change, this node line's alone: a copy is made first
  // when they are shared with other node lines.
  LinkedArea& EditArea() {
    if (!area_ || area_.use_count() != 1) area_ = std::make_shared<LinkedArea>(Area());
    return *area_;
  }
  // Shares `area` with the other node lines that have it.
  void ShareArea(std::shared_ptr<LinkedArea> area) { area_ = std::move(area); }

  bool HasFlag(char letter) const { return flags.View().find(letter) != std::string_view::npos; }

 private:
  std::shared_ptr<LinkedArea> area_;
};

// In file order. A deque: it grows without moving what it holds, so a long
// QUIL.CFG never needs twice its node lines' room at once.
using NodeLinkList = std::deque<NodeLink>;

// ---------------------------------------------------------------------------
// The own addresses through the address model (own_address.cpp).

// ORIGZONE as a number; 0 when it is not a zone.
[[nodiscard]] std::uint16_t OwnZone(const Configuration& config);
// ORIGZONE:NETNODE; nothing when they do not make an address.
[[nodiscard]] std::optional<FidoAddress> OwnMainAddress(const Configuration& config);
// AKA number n (1..15) when it is set and an address.
[[nodiscard]] std::optional<FidoAddress> OwnAka(const Configuration& config, int n);
// Whether `address` is the own main address or one of the AKAs.
[[nodiscard]] bool IsOwnAddress(const Configuration& config, const FidoAddress& address);
// The own main address and every AKA that is an address, in that order.
[[nodiscard]] std::vector<FidoAddress> OwnAddresses(const Configuration& config);

// The zone rule: an address without a colon gets the zone and a colon put
// in front.
std::string ApplyZoneRule(std::string_view address, std::string_view origZone);

// Flag letters of a node line.
//   '*' accepts files for the area, '&' never refuses by itself and is
//   never a forwarding target, 'C' crash, 'H' hold, 'T' no control file,
//   'F' an FLE instead of a TIC unless it directly follows 'A', and 'A' plus
//   a hex digit n: AKA n is the sender address in control files.
bool FlagAccepts(std::string_view flags);
bool FlagPassive(std::string_view flags);
bool FlagWantsFle(std::string_view flags);
bool FlagNoControlFile(std::string_view flags);
// AKA number 1..15 chosen by an "A" + hex digit, or 0.
int FlagAkaNumber(std::string_view flags);

// ---------------------------------------------------------------------------
// Flavours and the check of a flags word (flavour.cpp).
//
// How urgently the mailer sends to a node. Several flavour letters on one
// line: the most urgent wins, in the mailers' own order
//   'I' immediate > 'C' crash > 'D' direct > 'H' hold > normal.
// A letter right after "A" is that AKA's digit ("AC" is AKA 12, "AD" AKA
// 13), never a flavour.
enum class Flavour { kNormal, kHold, kDirect, kCrash, kImmediate };
[[nodiscard]] Flavour FlagFlavour(std::string_view flags);
// "flo", "hlo", "dlo", "clo", "ilo".
[[nodiscard]] const char* FlavourExtension(Flavour flavour);

// INFILES, the directory the received control files and files lie in.
[[nodiscard]] inline std::string Infiles(const Configuration& config) { return config.infiles.Str(); }

// The word for "no flags" on a node line.
inline constexpr std::string_view kNoFlagsWord = "-";
// Empty when `flags` (upper case) is a flags word: "-" alone, or letters
// of "*&CHDITF" and "A" + hex digit 0..F (A0: the main address). Otherwise what is wrong with it.
[[nodiscard]] std::string FlagsFault(std::string_view flags);

}  // namespace quil
