// The QUIL.CFG reader: see config_reader.h.
//
// Format of QUIL.CFG
// ------------------
// A plain text file; lines end in CR LF or LF (the last one may have no
// line end). A line is read whole up to 255 characters; a longer one is an
// error that names its line number. Every tab becomes one blank and leading and
// trailing blanks and control characters (codes 0..32) are trimmed. A line
// that is then exactly ";" is skipped, and so is an empty one. Words are
// runs of characters between blanks. Keywords and values come from an
// upper-cased copy of the line; the POSTTO texts keep their case, and so do
// host paths (below).
//
// Up to the first AREA line every line is a global line, recognised by its
// first word (a line with any other first word is ignored; a repeated
// keyword replaces the earlier value):
//   WILDCAT INFILES INMAIL MAIL OUTBOUND OUTFILES OLDFILES <directory>
//                  must exist; stored with a trailing separator
//   NEWFILESLIST <file>   its directory part must exist
//   ORIGZONE <zone>       1..65535        NETNODE <net/node[.point]>
//   FIDO | BINKLEY        outbound mode (the later one wins; FIDO default)
//   CRC [ON|OFF]          CRC checks for node lines that do not set them
//                         (default ON; any other value is an error)
//   INBOX <address> <directory>
//                         the link's own inbound directory: must exist;
//                         its control files claim only files there
//   AKA <address>         the next of 15 AKA entries (written form); further
//                         AKA lines are ignored
//   POSTTOFROM / POSTTOSUBJECT / POSTTONOTE / POSTTOORIGIN <text>
//                         the rest of the line as written, cut to 36/72/72/66
//   HATCHPASSWORD <pw>    password of hatch control files, cut to 8
//   PKTPASSWORD <pw>      password of announcement packets, 1 to 8
//                         characters as written (longer: an error)
//   POSTFROMORIGIN        announcements come from the file's Origin
//   HOLDDAYS <days>       days a TIC waits for its file (0..3650, default 7)
//   DUPEDAYS <days>       days a received file is known again (0..3650,
//                         default 30; 0: no duplicate check)
//   DEADDAYS <days>       days a link may leave its queue uncollected before
//                         it is named (0..3650, default 14; 0: never)
//   FILEFIXMAIL <directory>  the netmail the area manager reads (must exist)
//   FILEFIXNAMES <name>...   the names it answers to, as written
//   FILEFIXROBOT ON|OFF      OFF: every request gets a short refusal
//   FILEFIXKEEP [ON|OFF]     a worked request is kept, marked received
//   AUTOCREATEDIR <directory>  where the areas that create themselves go
//                         (must exist); AUTOCREATEAREA <number> makes them
//                         BBS areas; AUTOCREATEREFUSE <mask>... never these
//   LINK <address> <password> <flags> [AKA n] [FILEFIX <pw>] [LEVEL n]
//        [GROUPS <letters>] [PAUSED] [CREATE]
//                         a linked system's settings once (a second LINK
//                         line of one address is an error); its two
//                         passwords are masked wherever the line is shown
// Addresses (ORIGZONE, NETNODE, AKA, node lines) must be addresses by the
// grammar of fido_address.h; anything else stops the run with the line at
// fault. Node-line addresses and AKAs are stored in their written form,
// the zone from ORIGZONE when missing. A node line's flags must be flags
// (FlagsFault), "-" standing for none.
// From the first AREA line on, the file is a series of area blocks:
//   AREA <directory> <area name> [<WILDCAT! file area number> | P]
//   LOCAL POSTTOAREA <message area>      (exactly three words, else ignored;
//                                         each such line adds an area)
//   LOCAL POSTTOFROM|POSTTOSUBJECT|POSTTONOTE|POSTTOORIGIN <text>
//   LOCAL CRC ON|OFF
//   LOCAL REPLACES ON|OFF                (default OFF; any other value is an
//                                         error: a TIC's Replaces line
//                                         moves the area's matching files
//                                         to OLDFILES only when ON)
//   LOCAL DEQUEUE ON|OFF                 (default ON; any other value is an
//                                         error: a newer copy queued for a
//                                         link takes the older one off its
//                                         queue (outbound/dequeue.h) unless OFF)
//   LOCAL DESCRIPTION <text> | LEVEL <n> | GROUP <letter> | MANDATORY ON|OFF
//                                        what the area manager offers (a
//                                        bad value is only a finding)
//   <address> <password> <flags>         a node line: one NodeLink
//   <address> [<flags>]                  a node line of a LINK line's link:
//                                        its password, and its flags unless
//                                        given (its AKA as "A"n unless the
//                                        flags choose one); a link's PAUSED
//                                        reaches all its node lines
// A LOCAL line affects only the node lines after it in its block; global
// keywords mean nothing there (such a line is a node line).
//
// Paths: a DOS path (drive and colon, or backslashes; and a bare name) is
// upper-cased and gets a backslash unless it ends in one or in a colon. A
// host path (any other text holding a '/') keeps its case, because on this
// platform the case is part of the name, and gets a '/' unless it ends in
// one.
//
// Every error shows its messages on the screen (row 14 on), logs them and
// stops the run with exit code 3; a file that cannot be opened stops it with
// 7 (its message reaches the log and standard error through the stop).
//
// The same reader serves the configuration check (CollectConfiguration):
// there an error becomes a finding and the reading goes on, and the check
// adds what a run lets pass: unknown keywords, addresses that are no
// addresses, flag letters that mean nothing, directories QUIL cannot write
// to, FIDO-mode paths too long for an attach's subject, a hatch password
// without the own node line that lets the hatched files in (for every area
// lacking one when some have it), an area without a file area number, a
// BBS area whose directory does not exist, an echo tag given twice, a node
// linked to one area twice with two passwords, LOCAL CRC without ON or
// OFF, an unknown LOCAL keyword and an AKA that is the main address. An
// area without node lines is reported on its own AREA line.
#include "config/config_reader.h"

#include <climits>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/writable.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr const char* kConfigName = "QUIL.CFG";
constexpr std::size_t kLineCapacity = 255;
// The longest file name an attach's subject must still hold after its
// directory: an 8.3 name.
constexpr std::size_t kSubjectLength = 71;
constexpr std::size_t kDosNameLength = 12;

// ---------------------------------------------------------------------------
// Lines of the file.

// Reads the file line by line without ever holding more than one buffer
// of it, so a file of binary junk without line ends costs no memory.
class LineSource {
 public:
  explicit LineSource(platform::File& file) : file_(file) {}

  // The next line, cut to 255 characters, without its LF. False at the end
  // of the file or on a read error (see Failed()).
  bool Next(std::string& line) {
    line.clear();
    tooLong_ = false;
    bool any = false;
    for (;;) {
      if (pos_ == len_ && !Fill()) return Counted(any);
      any = true;
      char c = buffer_[pos_++];
      if (c == '\n') return Counted(true);
      if (line.size() < kLineCapacity) line.push_back(c);
      // A CR before the LF is part of the line end, not of its length.
      else if (c != '\r') tooLong_ = true;
    }
  }

  bool Failed() const { return failed_; }
  // The line just read held more than 255 characters.
  bool TooLong() const { return tooLong_; }
  long LineNumber() const { return lineNumber_; }

 private:
  bool Fill() {
    if (failed_ || atEnd_) return false;
    std::size_t got = 0;
    if (!file_.Read(buffer_, sizeof buffer_, got).ok()) {
      failed_ = true;
      return false;
    }
    if (got == 0) {
      atEnd_ = true;
      return false;
    }
    pos_ = 0;
    len_ = got;
    return true;
  }

  bool Counted(bool got) {
    if (got) ++lineNumber_;
    return got;
  }

  platform::File& file_;
  long lineNumber_ = 0;
  bool tooLong_ = false;
  char buffer_[4096];
  std::size_t pos_ = 0, len_ = 0;
  bool atEnd_ = false, failed_ = false;
};

// A line as the reader works with it: tabs made blanks, trimmed, and its
// upper-cased copy.
struct CfgLine {
  std::string text;   // as written
  std::string upper;  // keywords and most values come from here
  std::vector<std::string> words;  // words of `upper`
  std::string Word(std::size_t n) const { return n >= 1 && n <= words.size() ? words[n - 1] : ""; }
};

CfgLine Prepare(std::string raw) {
  for (char& c : raw)
    if (c == '\t') c = ' ';
  CfgLine line;
  line.text = Trim(raw);
  line.upper = Upper(line.text);
  line.words = Words(line.upper);
  return line;
}

// ---------------------------------------------------------------------------
// Path values.

bool IsHostPathText(std::string_view value) {
  return !platform::FileSystem::IsDosPath(value) && value.find('/') != std::string_view::npos;
}

// Word n of the line in the case the path keeps: upper case for a DOS path,
// as written for a host path.
std::string PathWord(const CfgLine& line, std::size_t n) {
  std::string written = Trim(quil::Word(line.text, n));
  return IsHostPathText(written) ? written : Upper(written);
}

std::string WithTrailingSeparator(std::string value) {
  // A word of control characters only (a NUL) trims to nothing: no
  // directory, and nothing to append a separator to.
  if (value.empty()) return value;
  if (IsHostPathText(value)) {
    if (value.back() != '/') value.push_back('/');
  } else if (value.back() != '\\' && value.back() != ':') {
    value.push_back('\\');
  }
  return value;
}

// The directory part of a file name: everything before the last separator,
// keeping the separator when it is the root ("\X", "/X", "C:\X") and the
// colon of a bare drive ("C:X", the current directory of that drive).
// Empty when the name has no directory part.
std::string DirectoryPartOf(std::string_view name) {
  std::size_t p = name.find_last_of("\\/:");
  if (p == std::string_view::npos) return "";
  if (name[p] == ':' || p == 0 || name[p - 1] == ':') return std::string(name.substr(0, p + 1));
  return std::string(name.substr(0, p));
}

// ---------------------------------------------------------------------------
// The reader.

// The settings of the area block being read, copied into each NodeLink.
struct AreaSettings {
  Text<36> postToFrom;
  Text<72> postToSubject;
  Text<72> postToNote;
  Text<66> postToOrigin;
  std::string localCrc;  // "ON", "OFF", anything else: the CRC default
  bool replaces = false;  // LOCAL REPLACES
  bool dequeue = true;    // LOCAL DEQUEUE
  Text<4> wcAreaNumber;
  Text<72> areaDirectory;
  Text<30> areaName;
  Text<30> postToArea;
  std::vector<Text<30>> morePostToAreas;  // further LOCAL POSTTOAREA lines
  bool hasNode = false;
};

struct DirectoryKeyword {
  const char* keyword;
  Text<255> Configuration::*item;
};

constexpr DirectoryKeyword kDirectoryKeywords[] = {
    {"WILDCAT", &Configuration::wildcat},   {"INFILES", &Configuration::infiles},
    {"INMAIL", &Configuration::inmail},     {"MAIL", &Configuration::mail},
    {"OUTBOUND", &Configuration::outbound}, {"OUTFILES", &Configuration::outfiles},
    {"OLDFILES", &Configuration::oldfiles}, {"FILEFIXMAIL", &Configuration::fileFixMail},
    {"AUTOCREATEDIR", &Configuration::autoCreateDir},
};

class Reader {
 public:
  // With `findings`, errors are collected and the reading goes on (the
  // configuration check); without, the first error ends the reading and is
  // kept for the caller, who stops the run on it.
  Reader(const platform::FileSystem& fs, Configuration& config, NodeLinkList& nodeLinks,
         const AreaNumberNoticeWriter& notice, Findings* findings = nullptr)
      : fs_(fs), config_(config), nodeLinks_(nodeLinks), notice_(notice), findings_(findings) {}

  // The first error of a run's reading; nothing is read after it.
  const ConfigFailure& Failure() const { return failure_; }

  void Line(std::string raw, long number, bool tooLong) {
    if (!failure_.ok()) return;
    number_ = number;
    CfgLine line = Prepare(std::move(raw));
    written_ = MaskedText(line);
    if (tooLong) {
      Fail("Line " + std::to_string(number) + " of QUIL.CFG is longer than 255 characters");
      return;
    }
    // A line that starts with ';' is a comment, also inside an area block:
    // no address starts with one, and sysops annotate their links.
    if (line.text.empty() || line.text.front() == ';') return;
    if (!inAreas_) {
      GlobalLine(line);
    } else if (line.Word(1) == "AREA") {
      EndArea();
      shared_.reset();
      StartArea(line);
    } else if (line.Word(1) == "LOCAL") {
      shared_.reset();
      LocalLine(line);
    } else if (line.Word(1) == "LINK") {
      FailWithLine("A LINK line after the first AREA line",
                   "LINK lines come before the first AREA line", MaskedLinkLine(line, line.upper));
    } else {
      NodeLine(line);
    }
    if (inAreas_ && !config_.areas.empty()) config_.areas.back().lastLine = number;
  }

  // The end of the file: the last area block ends, then the checks of what
  // must have been given, in this order.
  void Finish() {
    if (!failure_.ok()) return;
    if (inAreas_) EndArea();
    number_ = 0;
    written_.clear();
    WriteAkasInFull();
    if (findings_) CheckAkas();
    const Configuration& c = config_;
    if (c.wildcat.Empty()) Fail("No WILDCAT path was entered in the QUIL.CFG file");
    if (c.infiles.Empty()) Fail("No INFILES path was entered in the QUIL.CFG file");
    if (c.inmail.Empty()) Fail("No INMAIL path was entered in the QUIL.CFG file");
    if (c.outfiles.Empty()) Fail("No OUTFILES path was entered in the QUIL.CFG file");
    if (c.oldfiles.Empty()) Fail("No OLDFILES path was entered in the QUIL.CFG file");
    if (!c.origZoneGiven) Fail("No ORIGZONE was entered in the QUIL.CFG file");
    if (!c.netNodeGiven) Fail("No NETNODE was entered in the QUIL.CFG file");
    if (c.outboundMode == OutboundMode::kFido && c.mail.Empty())
      Fail("No MAIL path was entered in the QUIL.CFG file");
    if (c.outboundMode == OutboundMode::kBinkley && c.outbound.Empty())
      Fail("No OUTBOUND path was entered in the QUIL.CFG file");
    if (!c.areaSeen) Fail("No AREA statement was found in the QUIL.CFG file");
    SpellInboxesAsInfiles();
    NoteCrcDefault();
    if (findings_) CheckHatchNodeLine();
    if (findings_) CheckLinksUsed();
  }

 private:
  void GlobalLine(const CfgLine& line) {
    Configuration& c = config_;
    const std::string key = line.Word(1);
    for (const DirectoryKeyword& d : kDirectoryKeywords) {
      if (key == d.keyword) {
        c.*d.item = CheckedDirectory(line, std::string(d.keyword) + " is not a valid directory");
        return;
      }
    }
    if (key == "NEWFILESLIST") {
      std::string name = PathWord(line, 2);
      c.newFilesList = name;
      c.newFilesListGiven = true;
      std::string dir = DirectoryPartOf(name);
      if (dir.empty() || !fs_.DirectoryExists(dir)) Fail("NEWFILESLIST is not a valid directory");
    } else if (key == "POSTSTATS") {
      c.postStats = true;
      c.statsArea = StatsAreaWord(line, 2, "POSTSTATS");
    } else if (key == "STATUSPAGE") {
      const std::string name = PathWord(line, 2);
      const std::string dir = DirectoryPartOf(name);
      if (name.empty() || name.back() == '/' || name.back() == '\\' || (!dir.empty() && !fs_.DirectoryExists(dir)))
        Fail("STATUSPAGE is not a file in a valid directory", dir.empty() ? std::string() : HostPathNote(fs_, dir));
      c.statusPage = name;
    } else if (key == "ORIGZONE") {
      c.origZone = line.Word(2);
      c.origZoneGiven = true;
      CheckOrigZone(line);
    } else if (key == "NETNODE") {
      c.netNode = line.Word(2);
      c.netNodeGiven = true;
      CheckNetNode(line);
    } else if (key == "FIDO") {
      c.outboundMode = OutboundMode::kFido;
    } else if (key == "BINKLEY") {
      c.outboundMode = OutboundMode::kBinkley;
    } else if (key == "CRC") {
      // A value that is neither must not be taken for either: OFF lets any
      // link's TIC claim a file another link sent.
      const std::string value = line.Word(2);
      if (value.empty() || value == "ON" || value == "OFF")
        c.crcDefault = value != "OFF";
      else
        FailWithLine("CRC needs ON or OFF", "CRC [ON|OFF]", line.upper);
      c.crcGiven = true;
    } else if (key == "INBOX") {
      InboxLine(line);
    } else if (key == "AKA") {
      // An AKA line without an address still uses up its entry; lines
      // beyond the table's 15 entries have no entry to go to.
      if (!line.Word(2).empty()) CheckedAddress(line.Word(2), "AKA", line.upper);
      if (c.akaCount < kAkaCount) {
        c.akaTable[c.akaCount++] = line.Word(2);
        if (findings_) akaLines_.push_back({number_, written_, c.akaCount});
      }
    } else if (key == "POSTTOFROM") {
      c.postToFrom = Trim(RestAfterWord(line.text, 1));
    } else if (key == "POSTTOSUBJECT") {
      c.postToSubject = Trim(RestAfterWord(line.text, 1));
    } else if (key == "POSTTONOTE") {
      c.postToNote = Trim(RestAfterWord(line.text, 1));
    } else if (key == "POSTTOORIGIN") {
      c.postToOrigin = Trim(RestAfterWord(line.text, 1));
    } else if (key == "HATCHPASSWORD") {
      // A line without a password sets none: an empty password would let
      // any hatch control file from the own address through.
      c.hatchPassword = line.Word(2);
      c.hatchPasswordGiven = !c.hatchPassword.Empty();
    } else if (key == "LOGTIMES") {
      c.logTimes = true;
    } else if (key == "LINK") {
      LinkLineRead(line);
    } else if (key == "AREA") {
      inAreas_ = true;
      LinkAddressesInFull();
      StartArea(line);
    } else if (!AnnounceGlobalLine(line) && !IntakeGlobalLine(line) && !RobotGlobalLine(line) &&
               key.front() != ';') {  // ';' starts a comment
      Note("unknown keyword " + key);
    }
  }

  void InboxLine(const CfgLine& line) {
    if (line.words.size() < 3) {
      FailWithLine("You are missing some parameters on the INBOX line",
                   "INBOX <address> <directory>  (the link's own inbound directory)", line.upper);
      return;
    }
    Inbox inbox;
    inbox.address = CheckedAddress(line.Word(2), "INBOX", line.upper).Text();
    const std::string dir = PathWord(line, 3);
    if (dir.empty() || !fs_.DirectoryExists(dir)) {
      Fail("INBOX is not a valid directory", HostPathNote(fs_, dir));
    } else {
      NoteUnwritable(dir);
    }
    inbox.directory = WithTrailingSeparator(dir);
    config_.inboxes.push_back(inbox);
  }

  // An inbox written another way than INFILES (case, drive, a link) is
  // INFILES: it gets INFILES's spelling, so one directory is one text.
  void SpellInboxesAsInfiles() {
    Configuration& c = config_;
    if (c.infiles.Empty()) return;
    for (Inbox& inbox : c.inboxes)
      if (inbox.directory.View() != c.infiles.View() && fs_.SameFile(inbox.directory.View(), c.infiles.View()))
        inbox.directory = c.infiles;
  }

  // A QUIL.CFG written when the CRC check was off by default now refuses
  // TICs without a Crc line in every area that does not say LOCAL CRC OFF.
  void NoteCrcDefault() {
    if (!findings_ || config_.crcGiven || !areaUsesCrcDefault_) return;
    findings_->Add(kConfigName, "",
                   "no CRC line: received files are now CRC-checked in every area without LOCAL CRC OFF, and a "
                   "TIC without a Crc line is refused (write CRC ON to keep this, CRC OFF for the old way)");
  }

  // The value of a directory keyword: it must exist (tested before the
  // separator is added, as written), and is stored with a trailing one.
  std::string CheckedDirectory(const CfgLine& line, const std::string& message) {
    std::string dir = PathWord(line, 2);
    if (dir.empty() || !fs_.DirectoryExists(dir)) {
      Fail(message, HostPathNote(fs_, dir));
      return WithTrailingSeparator(dir);
    }
    // QUIL writes into every one of them but the BBS's system directory.
    if (line.Word(1) != "WILDCAT") NoteUnwritable(dir);
    if (line.Word(1) == "OUTFILES") NoteSubjectRoom(dir);
    return WithTrailingSeparator(dir);
  }

  // A problem only the check reports: a run lets it pass.
  void Note(const std::string& message) {
    if (findings_) findings_->Add(kConfigName, Place(), message, written_);
  }

  void NoteUnwritable(const std::string& dir) {
    if (findings_ && !platform::DirectoryWritable(fs_, dir))
      Note("QUIL cannot create files in " + dir + HostPathNote(fs_, dir));
  }

  // In FIDO mode a file and its control file are attached by their host
  // paths in a 71-character subject; a directory that leaves no room for
  // an 8.3 name there cannot forward anything. The mode may come later in
  // the file, so the directories wait for the end.
  void NoteSubjectRoom(const std::string& dir) {
    if (findings_) subjectDirs_.push_back({number_, written_, dir});
  }

  void CheckSubjectRoom() {
    if (config_.outboundMode != OutboundMode::kFido) return;
    for (const SubjectDir& d : subjectDirs_) {
      std::string host = WithTrailingSeparator(fs_.ResolveExisting(d.dir).value_or(fs_.Resolve(d.dir).value_or(d.dir)));
      if (host.size() + kDosNameLength <= kSubjectLength) continue;
      findings_->Add(kConfigName, std::to_string(d.number),
                     "FIDO mode: " + host + " leaves no room for a file name in a 71-character attach subject (use BINKLEY)",
                     d.written);
    }
  }

  // Hatched files come back as control files from the own address with
  // the hatch password; only a node line of the own address lets them in.
  void CheckHatchNodeLine() {
    CheckSubjectRoom();
    const Configuration& c = config_;
    if (!c.hatchPasswordGiven || !c.origZoneGiven || !c.netNodeGiven) return;
    const std::string own = c.MainAddress();
    auto hatchable = [&](const std::string& area) {
      for (const NodeLink& link : nodeLinks_)
        if (link.Area().areaName.View() == area && link.address.View() == own &&
            link.password.View() == c.hatchPassword.View())
          return true;
      return false;
    };
    std::vector<const SeenArea*> refusing;
    for (const SeenArea& area : seenAreas_)
      if (!hatchable(area.name)) refusing.push_back(&area);
    if (refusing.empty()) return;
    if (refusing.size() == seenAreas_.size()) {
      findings_->Add(kConfigName, "",
                     "HATCHPASSWORD is set, but no area has a node line for the own address " + own +
                         " with that password: hatched files would be refused");
      return;
    }
    // Some areas take hatched files: each one that does not is named, so a
    // hatch into it is not refused after a clean check.
    for (const SeenArea* area : refusing)
      findings_->Add(kConfigName, std::to_string(area->line),
                     "area " + area->name + " has no node line for the own address " + own +
                         " with the HATCHPASSWORD: files hatched into it would be refused",
                     area->written);
  }

  // An AKA that is the main address adds no address and hides a typo.
  void CheckAkas() {
    const Configuration& c = config_;
    std::optional<FidoAddress> main = OwnMainAddress(c);
    if (!main) return;
    for (const AkaLine& aka : akaLines_) {
      std::optional<FidoAddress> address = OwnAka(c, aka.index);
      if (address && address->Text() == main->Text())
        findings_->Add(kConfigName, std::to_string(aka.line),
                       "AKA " + address->Text() + " is the main address (ORIGZONE and NETNODE)", aka.written);
    }
  }

  void StartArea(const CfgLine& line) {
    config_.areaSeen = true;
    area_ = AreaSettings{};
    if (line.words.size() < 3)
      FailWithLine("You are missing some parameters on the AREA line",
                   "You need at least 3 parameters.  AREA <directory> <area name> <WC area number>",
                   line.upper);
    area_.areaName = line.Word(3);
    AreaEntry entry;
    entry.name = line.Word(3);
    entry.line = number_;
    entry.lastLine = number_;
    config_.areas.push_back(entry);
    // No file area number: the sysop hears of it at once, through the
    // directories and address read so far; the area goes on without one.
    if (line.words.size() == 3 && notice_ && failure_.ok()) notice_(area_.areaName.View());
    std::string dir = PathWord(line, 2);
    area_.wcAreaNumber = line.Word(4);
    if (findings_) {
      findings_->areas.push_back({line.Word(3), line.Word(4), number_, written_});
      NoteArea(line, dir);
    }
    areaLine_ = number_;
    areaWritten_ = written_;
    if (area_.wcAreaNumber.View() == "P") {
      if (dir.empty() || !fs_.DirectoryExists(dir)) {
        Fail(dir + " is not a valid directory for a passthrough.", HostPathNote(fs_, dir));
      } else {
        NoteUnwritable(dir);
        NoteSubjectRoom(dir);
      }
      dir = WithTrailingSeparator(dir);
      // The area's directory is kept in 72 characters; a longer one would
      // send the files somewhere else.
      if (dir.size() > decltype(area_.areaDirectory)::kCapacity)
        Fail(dir + " is longer than 72 characters, too long for a passthrough directory.");
    }
    area_.areaDirectory = dir;
  }

  // The check's notes on an AREA line a run reads without a word.
  void NoteArea(const CfgLine& line, const std::string& dir) {
    const std::string name = line.Word(3);
    for (const SeenArea& seen : seenAreas_)
      if (seen.name == name) {
        Note("area " + name + " is defined again (first on line " + std::to_string(seen.line) +
             "): the node lines of both blocks link it");
        return;
      }
    seenAreas_.push_back({name, number_, written_});
    if (line.words.size() == 3) {
      Note("area " + name + " has no file area number: its files would be refused");
    } else if (line.Word(4) != "P" && !dir.empty() && !fs_.DirectoryExists(dir)) {
      Note("the directory " + dir + " of area " + name + " does not exist" + HostPathNote(fs_, dir) +
           " (a BBS area's files go to its FILEAREA.DAT directory)");
    }
  }

  // Reported on the AREA line of the block without nodes, which the
  // check can name; the run's message names no line.
  void EndArea() {
    if (area_.hasNode) return;
    if (findings_) {
      findings_->Add(kConfigName, std::to_string(areaLine_), "No Net/nodes were found for this file area",
                     areaWritten_);
      return;
    }
    Fail("No Net/nodes were found for one file area");
  }

  void LocalLine(const CfgLine& line) {
    const std::string what = line.Word(2);
    std::string rest = Trim(RestAfterWord(line.text, 2));
    if (what == "POSTTOAREA") {
      if (line.words.size() < 3)
        FailWithLine("You are missing some parameters on the LOCAL POSTTOAREA line",
                     "You need at least 3 parameters.  LOCAL POSTTOAREA <message area name>",
                     line.upper);
      if (line.words.size() == 3) AddPostToArea(line.Word(3));
    } else if (what == "POSTTOFROM") {
      area_.postToFrom = rest;
    } else if (what == "POSTTOSUBJECT") {
      area_.postToSubject = rest;
    } else if (what == "POSTTONOTE") {
      area_.postToNote = rest;
    } else if (what == "POSTTOORIGIN") {
      area_.postToOrigin = rest;
    } else if (what == "CRC") {
      area_.localCrc = Upper(rest);
      if (area_.localCrc != "ON" && area_.localCrc != "OFF")
        Note("LOCAL CRC needs ON or OFF: the CRC default is used");
    } else if (what == "DESCRIPTION" || what == "LEVEL" || what == "GROUP" || what == "MANDATORY") {
      AreaManagerLine(line, what, rest);
    } else if (what == "POSTSTATS") {
      if (!config_.areas.empty()) {
        config_.areas.back().postStats = true;
        config_.areas.back().statsArea = StatsAreaWord(line, 3, "LOCAL POSTSTATS");
      }
    } else if (what == "REPLACES") {
      // It removes files from the area, so a value that is neither must
      // not be taken for either.
      const std::string value = Upper(rest);
      if (value == "ON" || value == "OFF")
        area_.replaces = value == "ON";
      else
        FailWithLine("LOCAL REPLACES needs ON or OFF", "LOCAL REPLACES ON|OFF", line.upper);
    } else if (what == "DEQUEUE") {
      const std::string value = Upper(rest);
      if (value == "ON" || value == "OFF")
        area_.dequeue = value == "ON";
      else
        FailWithLine("LOCAL DEQUEUE needs ON or OFF", "LOCAL DEQUEUE ON|OFF", line.upper);
    } else {
      Note("unknown LOCAL keyword " + what);
    }
  }

  void NodeLine(const CfgLine& line) {
    area_.hasNode = true;
    const Configuration& c = config_;
    // A node line of fewer than three words takes its password (and, given
    // by its address alone, its flags) from the link's LINK line.
    const LinkLine* known = line.words.empty() ? nullptr : KnownLink(line.Word(1));
    if (line.words.size() < 3 && known == nullptr) {
      if (!c.links.empty() && ParseAddress(line.Word(1), ZoneForAddresses()))
        FailWithLine("The node " + line.Word(1) + " has no LINK line",
                     "A node line gives <Address> <Password> <Flags>, or the address of a LINK line",
                     WithoutPassword(line));
      else
        FailWithLine("You are missing some parameters on NODE line.",
                     "You need at least 3 parameters!  <Address> <Password> <Flags>",
                     WithoutPassword(line));
    }
    if (known != nullptr && line.words.size() >= 3)
      Note("the password of " + known->address.Str() + " is given two ways: on its LINK line (line " +
           std::to_string(known->line) + ") and here; this line's is used");
    NodeLink link;
    if (area_.localCrc != "ON" && area_.localCrc != "OFF") areaUsesCrcDefault_ = true;
    link.ShareArea(SharedArea());
    link.address = CheckedAddress(line.Word(1), "node", WithoutPassword(line)).Text();
    link.line = number_;
    if (!config_.areas.empty()) config_.areas.back().lastNodeLine = number_;
    if (line.words.size() >= 3) {
      link.password = line.Word(2);
      link.flags = line.Word(3);
      CheckFlags(line.Word(3), WithoutPassword(line));
    } else if (known != nullptr) {
      link.password = known->password;
      link.flags = line.words.size() == 2 ? line.Word(2) : known->flags.Str();
      if (line.words.size() == 2) CheckFlags(line.Word(2), line.upper);
      link.flags = WithLinkAka(link.flags.Str(), known->aka);
    }
    if (known != nullptr) {
      link.paused = known->paused;
      usedLinks_.insert(known->line);
    }
    if (findings_) NoteDuplicateNode(link);
    nodeLinks_.push_back(link);
  }

  // The LINK line of a node line's address, as Configuration::FindLink
  // finds it (the first with the same numbers), through an index of the
  // LINK lines: a QUIL.CFG of many links and many node lines would
  // otherwise compare every node line with every link.
  const LinkLine* KnownLink(std::string_view word) {
    const std::vector<LinkLine>& links = config_.links;
    if (links.empty()) return nullptr;
    const std::uint16_t zone = OwnZone(config_);
    auto key = [](const FidoAddress& a) {
      return std::uint64_t{a.zone} << 48 | std::uint64_t{a.net} << 32 | std::uint64_t{a.node} << 16 | a.point;
    };
    if (linkIndexZone_ != zone || linkIndexSize_ != links.size()) {
      linkIndex_.clear();
      for (std::size_t i = 0; i < links.size(); ++i)
        if (std::optional<FidoAddress> a = ParseAddress(links[i].address.View(), zone))
          linkIndex_.try_emplace(key(*a), i);
      linkIndexZone_ = zone;
      linkIndexSize_ = links.size();
    }
    std::optional<FidoAddress> a = ParseAddress(word, zone);
    if (!a) return nullptr;
    auto found = linkIndex_.find(key(*a));
    return found == linkIndex_.end() ? nullptr : &links[found->second];
  }

  // The block's settings as they stand, for a node line: made once after
  // each AREA or LOCAL line and shared by the node lines up to the next.
  std::shared_ptr<LinkedArea> SharedArea() {
    if (shared_) return shared_;
    shared_ = std::make_shared<LinkedArea>();
    LinkedArea& a = *shared_;
    a.postToFrom = area_.postToFrom;
    a.postToSubject = area_.postToSubject;
    a.postToNote = area_.postToNote;
    a.postToOrigin = area_.postToOrigin;
    a.replaces = area_.replaces;
    a.dequeue = area_.dequeue;
    a.crcCheck = area_.localCrc == "ON" ? true : area_.localCrc == "OFF" ? false : config_.crcDefault;
    a.wcAreaNumber = area_.wcAreaNumber;
    a.areaDirectory = area_.areaDirectory;
    a.areaName = area_.areaName;
    a.postToArea = area_.postToArea;
    a.morePostToAreas = area_.morePostToAreas;
    return shared_;
  }

  // A node linked to one area twice with two passwords: which one its
  // control files must carry depends on the line found first.
  void NoteDuplicateNode(const NodeLink& link) {
    // Each node of each area with its passwords in file order, each with
    // the first line it came on: the first earlier line with another
    // password is the first of that password.
    const std::string area = link.Area().areaName.Str();
    std::vector<SeenNode>& seen = seenNodes_[area + '\t' + link.address.Str()];
    for (const SeenNode& earlier : seen)
      if (earlier.password != link.password.View()) {
        Note("node " + earlier.address + " is linked to area " + earlier.area + " again (first on line " +
             std::to_string(earlier.line) + ") with another password");
        break;
      }
    for (const SeenNode& earlier : seen)
      if (earlier.password == link.password.View()) return;
    seen.push_back({area, link.address.Str(), link.password.Str(), number_});
  }


  // The link's AKA as an "A" flag, unless the flags choose one themselves.
  static std::string WithLinkAka(std::string flags, int aka) {
    if (aka == 0 || FlagAkaNumber(flags) != 0) return flags;
    if (flags == kNoFlagsWord) flags.clear();
    return flags + "A" + "0123456789ABCDEF"[aka];
  }

  // LINK <address> <TIC password> <flags> [AKA n] [FILEFIX <password>]
  //      [LEVEL n] [GROUPS <letters>] [PAUSED]
  void LinkLineRead(const CfgLine& line) {
    const std::string shown = MaskedLinkLine(line, line.upper);
    if (line.words.size() < 4) {
      FailWithLine("You are missing some parameters on a LINK line",
                   "LINK <Address> <Password> <Flags> [AKA n] [FILEFIX <password>] [LEVEL n] [GROUPS x] [PAUSED]",
                   shown);
      return;
    }
    Configuration& c = config_;
    LinkLine link;
    link.line = number_;
    link.written = line.text;
    link.address = CheckedAddress(line.Word(2), "link", shown).Text();
    if (c.FindLink(link.address.View()) != nullptr)
      Fail("The link " + link.address.Str() + " has a second LINK line");
    link.password = line.Word(3);
    link.flags = line.Word(4);
    CheckFlags(line.Word(4), shown);
    for (std::size_t n = 5; n <= line.words.size(); ++n) {
      const std::string key = line.Word(n);
      if (key == "PAUSED") {
        link.paused = true;
        continue;
      }
      if (key == "CREATE") {
        link.mayCreate = true;
        continue;
      }
      const std::string value = line.Word(n + 1);
      ++n;
      if (key == "FILEFIX" && !value.empty()) {
        // As written: the robot compares it without regard to case.
        link.fileFixPassword = Trim(quil::Word(line.text, n));
      } else if (key == "AKA" && SmallNumber(value, kAkaCount)) {
        link.aka = std::stoi(value);
      } else if (key == "LEVEL" && SmallNumber(value, kMaxLevel)) {
        link.level = std::stoi(value);
      } else if (key == "GROUPS" && value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos &&
                 !value.empty()) {
        link.groups = value;
      } else {
        FailWithLine("LINK: " + key + " " + (key == "FILEFIX" ? "" : value) + " is not a link keyword and value",
                     "AKA 1..15, FILEFIX <password>, LEVEL 0..65535, GROUPS <letters A-Z>, PAUSED", shown);
        return;
      }
    }
    c.links.push_back(link);
    linkAddressWords_.push_back(line.Word(2));
    if (findings_) linkTexts_.emplace_back(number_, written_);
  }

  static bool SmallNumber(const std::string& value, int most) {
    return !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(value) <= most;
  }
  static constexpr int kMaxLevel = 65535;

  // LOCAL DESCRIPTION <text>, LOCAL LEVEL <n>, LOCAL GROUP <letter>,
  // LOCAL MANDATORY ON|OFF: what the area manager offers to whom.
  void AreaManagerLine(const CfgLine& line, const std::string& what, const std::string& rest) {
    AreaEntry& area = config_.areas.back();
    const std::string value = Upper(rest);
    if (what == "DESCRIPTION") {
      area.description = rest;
    } else if (what == "LEVEL" && SmallNumber(value, kMaxLevel)) {
      area.level = std::stoi(value);
    } else if (what == "GROUP" && value.size() == 1 && value[0] >= 'A' && value[0] <= 'Z') {
      area.group = value[0];
    } else if (what == "MANDATORY" && (value == "ON" || value == "OFF")) {
      area.mandatory = value == "ON";
    } else {
      // LOCAL lines of unknown meaning never stopped a run; the check
      // still tells the sysop the value is taken for nothing.
      (void)line;
      Note("LOCAL " + what + " needs a value (LOCAL LEVEL 0..65535, LOCAL GROUP <letter>, LOCAL MANDATORY ON|OFF)");
    }
  }

  // LINK lines may come before ORIGZONE, as AKAs may: once the global
  // lines are read, an address written without its zone gets the own one.
  void LinkAddressesInFull() {
    std::vector<LinkLine>& links = config_.links;
    for (std::size_t i = 0; i < links.size() && i < linkAddressWords_.size(); ++i)
      if (std::optional<FidoAddress> a = ParseAddress(linkAddressWords_[i], ZoneForAddresses()))
        links[i].address = a->Text();
  }

  // A LINK line whose address no node line names links nothing.
  void CheckLinksUsed() {
    for (const LinkLine& link : config_.links) {
      const bool used = usedLinks_.count(link.line) != 0;
      // A link that creates its areas has none before its first TIC.
      if (!used && !(link.mayCreate && !config_.autoCreateDir.Empty()))
        findings_->Add(kConfigName, std::to_string(link.line),
                       "the link " + link.address.Str() + " is on no area", LinkShownAt(link.line));
    }
  }

  std::string LinkShownAt(long line) const {
    for (const auto& [number, text] : linkTexts_)
      if (number == line) return text;
    return {};
  }

  // A LINK line as shown and logged: its TIC password and its FILEFIX
  // password are put on no screen and in no log.
  static std::string MaskedLinkLine(const CfgLine& line, const std::string& text) {
    std::vector<std::string> words = Words(text);
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
      bool secret = i == 2 || (i > 4 && Upper(words[i - 1]) == "FILEFIX");
      out += (i ? " " : "") + (secret ? std::string("********") : words[i]);
    }
    (void)line;
    return out;
  }

  // ------------------------------------------------------------------
  // Addresses, flags and the announcement keywords.

  // The zone for addresses written without one. Before ORIGZONE is read
  // (or when it is no zone, an error of its own) zone 1 stands in, so the
  // form of the address is still checked; a missing ORIGZONE stops the run
  // at the end of the file anyway.
  std::uint16_t ZoneForAddresses() const {
    std::uint16_t zone = OwnZone(config_);
    return zone == 0 ? 1 : zone;
  }

  // The address `word` stands for, or a configuration error naming `what`
  // and the line at fault (shown as `lineShown`).
  FidoAddress CheckedAddress(const std::string& word, const std::string& what,
                             const std::string& lineShown) {
    std::optional<FidoAddress> address = ParseAddress(word, ZoneForAddresses());
    if (!address) {
      FailWithLine("The " + what + " address " + word + " is not a FidoNet address",
                   "An address is zone:net/node[.point][@domain], numbers 0 to 65535",
                   lineShown);
      return FidoAddress{};  // the check goes on; a run has stopped
    }
    return *address;
  }

  void CheckOrigZone(const CfgLine& line) {
    if (!ParseZone(line.Word(2)))
      FailWithLine("ORIGZONE " + line.Word(2) + " is not a zone number",
                   "ORIGZONE is the own zone, a number from 1 to 65535", line.upper);
  }

  void CheckNetNode(const CfgLine& line) {
    const std::string word = line.Word(2);
    if (word.find(':') != std::string::npos || !ParseAddress(word, 1))
      FailWithLine("NETNODE " + word + " is not a net/node address",
                   "NETNODE is the own net/node[.point], numbers 0 to 65535; the zone is ORIGZONE",
                   line.upper);
  }

  void CheckFlags(const std::string& flags, const std::string& lineShown) {
    std::string fault = FlagsFault(flags);
    if (!fault.empty()) FailWithLine("The flags " + flags + " of a node line are not flags", fault, lineShown);
  }

  // AKAs may come before ORIGZONE; once the file is read they are put in
  // the written form with the own zone, as control files carry them.
  void WriteAkasInFull() {
    Configuration& c = config_;
    for (int n = 1; n <= c.akaCount && n <= kAkaCount; ++n)
      if (std::optional<FidoAddress> aka = OwnAka(c, n)) c.akaTable[n - 1] = aka->Text();
  }

  // Every LOCAL POSTTOAREA line of an area counts: the file is announced in
  // each of its message areas, once.
  void AddPostToArea(const std::string& area) {
    if (area_.postToArea.Empty()) {
      area_.postToArea = area;
      return;
    }
    if (area_.postToArea.View() == area) return;
    for (const Text<30>& more : area_.morePostToAreas)
      if (more.View() == area) return;
    area_.morePostToAreas.emplace_back(area);
  }

  // The announcements' own global keywords; false for any other line.
  // The area manager's netmail keywords (FILEFIXMAIL is a directory
  // keyword).
  bool RobotGlobalLine(const CfgLine& line) {
    Configuration& c = config_;
    const std::string key = line.Word(1);
    if (key == "FILEFIXNAMES") {
      // As written: the replies come from the name in this spelling.
      std::vector<std::string> names = Words(RestAfterWord(line.text, 1));
      if (names.empty())
        FailWithLine("FILEFIXNAMES needs at least one name", "FILEFIXNAMES <name> [<name>...]", line.upper);
      else
        c.robotNames = std::move(names);
    } else if (key == "FILEFIXROBOT") {
      const std::string value = line.Word(2);
      if (value == "ON" || value == "OFF")
        c.robotOn = value == "ON";
      else
        FailWithLine("FILEFIXROBOT needs ON or OFF", "FILEFIXROBOT ON|OFF", line.upper);
    } else if (key == "AUTOCREATEAREA") {
      const std::string value = line.Word(2);
      if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos)
        FailWithLine("AUTOCREATEAREA needs a file area number", "AUTOCREATEAREA <WC area number>", line.upper);
      else
        c.autoCreateArea = value;
    } else if (key == "AUTOCREATEREFUSE") {
      for (const std::string& mask : Words(RestAfterWord(line.upper, 1))) c.autoCreateRefuse.push_back(mask);
    } else if (key == "FILEFIXKEEP") {
      const std::string value = line.Word(2);
      if (value.empty() || value == "ON" || value == "OFF")
        c.keepRequests = value != "OFF";
      else
        FailWithLine("FILEFIXKEEP needs ON or OFF", "FILEFIXKEEP [ON|OFF]", line.upper);
    } else {
      return false;
    }
    return true;
  }

  bool AnnounceGlobalLine(const CfgLine& line) {
    Configuration& c = config_;
    const std::string key = line.Word(1);
    if (key == "POSTFROMORIGIN") {
      c.postFromOrigin = true;
    } else if (key == "PKTPASSWORD") {
      // The password as written: tossers compare it without regard to
      // case, but some not, and the sysop copies it from their setup.
      std::string password = Trim(quil::Word(line.text, 2));
      if (password.empty() || password.size() > kPacketPasswordLength)
        FailWithLine("PKTPASSWORD needs a password of 1 to 8 characters",
                     "PKTPASSWORD <password>  (the announcement packets' password)",
                     "PKTPASSWORD ********");
      c.packetPassword = password;
    } else {
      return false;
    }
    return true;
  }

  // The message area a POSTSTATS line names (word `n`), upper case; ""
  // when it names none. A name too long for a message area is an error.
  std::string StatsAreaWord(const CfgLine& line, std::size_t n, const std::string& keyword) {
    const std::string area = line.Word(n);
    if (area.size() > decltype(AreaEntry::statsArea)::kCapacity || line.words.size() > n)
      FailWithLine(keyword + " takes at most one message area name of up to 30 characters",
                   keyword + " [message area]", line.upper);
    return area;
  }

  // The intake's own global keywords, whole numbers of days; false for any
  // other line.
  bool IntakeGlobalLine(const CfgLine& line) {
    Configuration& c = config_;
    const std::string key = line.Word(1);
    int* days = key == "HOLDDAYS"   ? &c.holdDays
                : key == "DUPEDAYS" ? &c.dupeDays
                : key == "DEADDAYS" ? &c.deadDays
                                    : nullptr;
    if (days == nullptr) return false;
    const std::string value = line.Word(2);
    const bool digits = !value.empty() && value.size() <= 4 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(value) > kMaxDays) {
      FailWithLine(key + " needs a whole number of days from 0 to " + std::to_string(kMaxDays),
                   key + " <days>", line.upper);
      return true;
    }
    *days = std::stoi(value);
    return true;
  }
  static constexpr int kMaxDays = 3650;

  // A line as the check reports it: as written, but a node line's password
  // replaced (it is on no screen, in no log and in no report).
  std::string MaskedText(const CfgLine& line) const {
    if (line.Word(1) == "LINK") return MaskedLinkLine(line, line.text);
    bool nodeLine = inAreas_ && line.Word(1) != "AREA" && line.Word(1) != "LOCAL";
    if (!nodeLine || line.words.size() < 2) return line.text;
    // <address> <flags> of a known link holds no password.
    if (line.words.size() == 2 && config_.FindLink(line.Word(1)) != nullptr) return line.text;
    std::vector<std::string> written = Words(line.text);
    std::string out = written[0] + " ********";
    for (std::size_t i = 2; i < written.size(); ++i) out += " " + written[i];
    return out;
  }

  std::string Place() const { return number_ > 0 ? std::to_string(number_) : std::string(); }

  // The line at fault of a short node line, as shown and logged: its second
  // word is the node's password, which is put on no screen and in no log.
  static std::string WithoutPassword(const CfgLine& line) {
    if (line.words.size() < 2) return line.upper;
    std::size_t start = line.upper.find_first_not_of(' ', line.words[0].size());
    return line.upper.substr(0, start) + "********";
  }

  // One message: "* ERROR * " and the message on row 14, and in the log
  // with its detail (the host path tried). In the check: a finding, and
  // the reading goes on.
  void Fail(const std::string& message, const std::string& detail = "") {
    if (findings_) {
      findings_->Add(kConfigName, Place(), message + detail, written_);
      return;
    }
    if (failure_.ok()) failure_ = ConfigFailure{kExitConfig, 14, message, detail, {}, true};
  }

  // Two messages and the line at fault, on rows 14 to 16 and in the log.
  void FailWithLine(const std::string& first, const std::string& second,
                    const std::string& lineAtFault) {
    if (findings_) {
      findings_->Add(kConfigName, Place(), first + " (" + second + ")", written_);
      return;
    }
    const std::string fault = "This is the line at fault: " + lineAtFault;
    if (failure_.ok()) failure_ = ConfigFailure{kExitConfig, 14, first, "", {second, fault}, true};
  }

  struct SubjectDir {
    long number;
    std::string written;
    std::string dir;
  };

  struct SeenArea {
    std::string name;
    long line;
    std::string written;
  };
  struct SeenNode {
    std::string area, address, password;
    long line;
  };
  struct AkaLine {
    long line;
    std::string written;
    int index;  // in the AKA table, from 1
  };

  const platform::FileSystem& fs_;
  Configuration& config_;
  NodeLinkList& nodeLinks_;
  const AreaNumberNoticeWriter& notice_;
  Findings* findings_;
  ConfigFailure failure_;
  long number_ = 0;       // of the line being read; 0 at the end
  std::string written_;   // the line being read, as the check reports it
  bool inAreas_ = false;
  bool areaUsesCrcDefault_ = false;  // a node line took the global CRC setting
  AreaSettings area_;
  std::shared_ptr<LinkedArea> shared_;  // area_ for the node lines, once made
  std::unordered_map<std::uint64_t, std::size_t> linkIndex_;  // LINK line of an address's numbers
  std::uint16_t linkIndexZone_ = 0;                            // the own zone it was made for
  std::size_t linkIndexSize_ = 0;                              // and the LINK lines it holds
  std::vector<SubjectDir> subjectDirs_;
  long areaLine_ = 0;        // the AREA line of the block being read
  std::string areaWritten_;
  // The check's memory of what was read, for its notes.
  std::vector<SeenArea> seenAreas_;
  std::unordered_map<std::string, std::vector<SeenNode>> seenNodes_;  // by area and address
  std::vector<AkaLine> akaLines_;
  std::set<long> usedLinks_;  // LINK lines a node line named, by number
  std::vector<std::string> linkAddressWords_;  // each LINK line's address as written
  std::vector<std::pair<long, std::string>> linkTexts_;  // masked, for the check
};

ConfigFailure CannotOpen(const platform::FileSystem& fs) {
  return ConfigFailure{kExitNoConfig, 21, "Can't open QUIL.CFG file - aborting.", HostPathNote(fs, kConfigName), {},
                       false};
}

}  // namespace

ConfigFailure ReadConfiguration(const platform::FileSystem& fs, Configuration& config, NodeLinkList& nodeLinks,
                                const AreaNumberNoticeWriter& notice) {
  platform::File file;
  if (!file.Open(fs, kConfigName, platform::OpenMode::kRead).ok()) return CannotOpen(fs);
  LineSource lines(file);
  Reader reader(fs, config, nodeLinks, notice);
  std::string raw;
  while (reader.Failure().ok() && lines.Next(raw)) reader.Line(raw, lines.LineNumber(), lines.TooLong());
  if (!reader.Failure().ok()) return reader.Failure();
  // A file that opens but cannot be read (a directory of that name, an I/O
  // error) is as good as one that cannot be opened.
  if (lines.Failed()) return CannotOpen(fs);
  file.CloseAfterReading();
  reader.Finish();
  return reader.Failure();
}

void ShowConfigFailure(Reporter& report, const ConfigFailure& failure) {
  ScreenError(report, failure.row, 3, failure.message);
  AddErrorDetail(report, failure.detail);
  for (std::size_t i = 0; i < failure.more.size(); ++i)
    report.Screen().Write(15 + static_cast<int>(i), 13, failure.more[i], kMessageAttr);
  if (!failure.more.empty()) report.Screen().Refresh();
  if (!failure.logged) return;
  LogLine(report, failure.message + failure.detail);
  for (const std::string& line : failure.more) LogLine(report, line);
}

void CollectConfiguration(const platform::FileSystem& fs, Configuration& config, NodeLinkList& nodeLinks,
                          Findings& findings) {
  platform::File file;
  std::string host = fs.Resolve(kConfigName).value_or(kConfigName);
  if (!file.Open(fs, kConfigName, platform::OpenMode::kRead).ok()) {
    findings.Add(kConfigName, "", fs.DirectoryExists(kConfigName) ? "is a directory (" + host + ")"
                                                                       : "cannot be opened (" + host + ")");
    return;
  }
  LineSource lines(file);
  // The check writes nothing: no sysop notice for an area without a number.
  const AreaNumberNoticeWriter noNotice;
  Reader reader(fs, config, nodeLinks, noNotice, &findings);
  std::string raw;
  while (lines.Next(raw)) reader.Line(raw, lines.LineNumber(), lines.TooLong());
  file.CloseAfterReading();
  if (lines.Failed()) {
    findings.Add(kConfigName, "", "cannot be read (" + host + "; a directory?)");
    return;
  }
  reader.Finish();
  findings.configRead = true;
}

}  // namespace quil
