// The TIC room's record: what one control file says.
//
// One TicRecord holds the contents of the control file being processed
// (TIC or FLE) or written (forwarded and hatch TICs). It is cleared
// completely before each control file. Texts have the capacities of the
// format; a longer value is cut when stored, without a message.
//
// Path and seen-by lines are kept in growing lists, not in fixed tables of
// 20 and 100: a file that has passed many systems must keep every one of
// them in its seen-by set, or forwarding would send it back to systems that
// already have it. The seen-by list, as read by the writers, still ends at
// its first entry with an empty address.
//
// This header is shared by inbound processing, tossing, FLE files,
// forwarding and hatching; it holds data and the CRC text form only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/long_description.h"
#include "text/text.h"

namespace quil {

struct SeenByEntry {
  Text<23> address;  // in the written form of fido_address.h
  Text<1> mark;      // first character after the address, kept to be written back
};

struct TicRecord {
  Text<25> areaName;     // AREA, upper case
  Text<23> origin;       // ORIGIN, in the written form of fido_address.h
  Text<23> from;         // FROM, in the written form
  Text<23> to;           // TO, in the written form: the system the file is sent to
  // FILE, no directory part, not cut: upper case when it is a DOS name
  // (dos_name.h), else as received. Once the TIC is read, the name the file
  // lies under in INFILES (the LFILE name when the file came under that).
  Text<255> fileName;
  // LFILE (or FULLNAME) as received: the file's own name where it is no
  // DOS name. Empty when the TIC has none.
  Text<255> longName;
  // The FILE name when the file came under its LFILE name and FILE is a
  // DOS name: the sender's short name for it.
  Text<12> shortName;
  Text<80> description;  // the first DESC, case kept
  Text<10> crcText;      // CRC as received (trimmed, case kept)
  Text<8> password;      // PW, upper case

  std::vector<Text<80>> pathLines;  // PATH lines in file order
  std::vector<SeenByEntry> seenBy;  // SEENBY lines in file order
  // The lines of a received TIC that QUIL does not write itself (Ldesc,
  // Replaces, Date, unknown keywords, ..), in file order, control
  // characters blanked: a forwarded TIC passes them on (tic_pass_on.h).
  std::vector<std::string> passOnLines;
  // Later DESC lines and every LDESC line (long_description.h).
  LongDescription longDescription;
  bool descriptionRead = false;  // the first DESC line has come
  // REPLACES masks as received, in file order, at most kMaxReplaces: the
  // area's files they match make way for this one when the area allows it.
  std::vector<Text<80>> replaces;
  static constexpr std::size_t kMaxReplaces = 8;

  Text<4> wcAreaNumber;        // from the accepting node line; "P" = passthrough
  Text<60> shortDescription;   // made from description before tossing
  Text<255> uploader;          // sysop's first and last name, upper case
  std::uint64_t fileSize = 0;  // bytes, from the received file's directory entry
  std::uint32_t fileTime = 0;  // DOS packed date and time of the received file
  Text<8> computedCrc;         // CrcText of the received file
  Text<12> outName;            // name of the control file being written
  Text<255> bffName;           // name a refused control file is renamed to
  // The first ORIGIN, FROM, TO or SEENBY value that is no FidoNet address, as
  // "FROM 1:2/3x"; such a control file is refused (sender_check.h). The
  // value itself is kept as read, with the zone put in front when missing.
  Text<80> addressFault;
  bool rejected = false;       // any check refused the control file
  bool updateRecord = false;   // the file database already has the file
  bool copyFailed = false;     // placing the file failed
  Text<255> destinationDirectory;  // where tossing placed the file
  // The name tossing placed it under there: a DOS name in a BBS area, the
  // file's own name in a passthrough one. Empty before tossing.
  Text<255> placedName;
  // The name forwarding gives the mailer the file under (forward_file.h).
  Text<255> sentName;
  // A passthrough file every target got its own spool copy of: nothing
  // sends it from its directory any more, so it is erased right before the
  // received control file (host path; empty otherwise).
  std::string passedOn;
  // The received control file's name in INFILES, for the run journal.
  std::string controlFile;
  // A run finishing a killed run's toss: the host path where that run put
  // the file (it is no longer in INFILES). Empty for an ordinary toss.
  std::string placedAt;
  // The received Size line, when it held a number; the file must have it.
  std::optional<std::uint64_t> claimedSize;
  bool held = false;  // the file is not complete yet: the TIC waits for a later run
  // Why it was refused or held, as first logged, for the traffic record;
  // duplicate: refused as a copy of a file that is there.
  std::string why;
  bool duplicate = false;
  // Accepted, and left for the commit of the files tossed with it to erase
  // (and then to log as deleted, with deletedLine) (inbound/toss_group.h).
  bool eraseAtCommit = false;
  bool deletedLine = false;

  // The file's name where it is no DOS name: LFILE, else a FILE that is
  // no DOS name; empty for a file known by a DOS name alone.
  std::string LongName() const;
  // The name the file has where tossing placed it.
  std::string PlacedName() const { return placedName.Empty() ? fileName.Str() : placedName.Str(); }
  // The name downlinks get the file under: the one forwarding sent it
  // under, else its own name (LongName), else the placed one.
  std::string SentName() const {
    if (!sentName.Empty()) return sentName.Str();
    std::string own = LongName();
    return own.empty() ? PlacedName() : own;
  }

  std::size_t PathCount() const { return pathLines.size(); }
  std::size_t SeenByCount() const { return seenBy.size(); }

  void Clear() { *this = TicRecord(); }
};

// The text form of a CRC-32 in control files: eight upper-case hexadecimal
// digits with every leading "0" removed. 0x00A1B2C3 gives "A1B2C3"; 0 gives
// the empty text.
std::string CrcText(std::uint32_t crc);

}  // namespace quil
