// Processing the received TIC files: see process_tics.h.
//
// The steps of one TIC, with what each logs (L) and shows (W, row/column of
// the ActivityWindow, colour):
//   start      L blank line, " Start Processing : " name
//              W cleared; "Processing : " 3/2 0x1E, name 3/15 0x1F
//   open       L "    * Unable to open " name;  W "Unable TO open " name 8/30
//   read       per FILE line: a value that climbs out of INFILES or comes
//              on a line too long to hold it whole (L "    * FILE " value
//              " is " why " - refused"), a value with a path part whose file
//              is not here (L "    * FILE " value " has a path part, and no
//              such file is here - refused"), a value that names no file, a name
//              with a control character (L "    * FILE name holds a control
//              character: " name, blanked), a name no control file may claim
//              (L "    * FILE " name " is " why ", not a data file - refused",
//              claim_check.h), or (not WI...) a directory or special file
//              under the name refuses the TIC; the rest is read but no
//              longer applied. An LFILE (FULLNAME) value is checked the same
//              way ("    * LFILE ..."); when the file lies in INFILES under
//              it, that is the file's name from then on, checked as a
//              claimed name too. A Size line is read here (not a number:
//              L "    * Size " value " is not a number - ignored")
//   loop       a Path line naming one of the own addresses:
//              L "    * Path holds our own address " a " - a loop, refused" (W 8/5)
//   to         a To line naming a system that is not one of the own
//              addresses (the last To line counts):
//              L "    * TIC addressed to " a ", not to us - refused" (W 8/5),
//              also on standard error with the area and the file
//   sender     the security check (sender_check.h), rows 5-8 / 8, column 5
//   missing    (not WI...) no file under the name: one a mailer renamed is
//              taken (hold.h), else the TIC is held
//              (L "    * Held : waiting for " file ", day " n " of " d) or,
//              past HOLDDAYS (L "    * " tic " waited " n " days for " file)
//              or with HOLDDAYS 0, refused:
//              L "    *  " file " does not exist in INBOUND file area!" (W 8/5)
//   size       a file shorter than Size is held the same way; longer (or
//              shorter past HOLDDAYS): L "    * " file " has " n " bytes of "
//              m " its TIC gives - refused"; a wrong size or CRC first looks
//              for a renamed file
//   file       opened once, without following a link (received_file.h):
//              L "    * " file " is a link, not a received file - refused" or
//              L "    * Unable TO open " file (W 8/5), else
//              L "    * Working WITH : " file; the CRC is always computed and,
//              when the node line asks, compared as a number:
//              L "    * File fails CRC check!  Calculated CRC is " crc (W 8/15 0x0E)
//   toss       with size, date, short description, uploader and area number
//   finish     L " Finished processing : " name; a TIC that cannot be closed
//              (or was never opened) L "    * Unable to close " name, W 8/30
//   dispose    refused: L "    * Renamed : " INFILES name " to " bffName
//              (a free name when the BFF name is taken, with a line saying so);
//              accepted: L "    * Deleted : " name (not in a hatch run), erased
// A TIC (or FLE) that is a link: L " " name " is a link, not a control file -
// left unread", and nothing else happens to it.
#include "inbound/process_tics.h"

#include <optional>
#include <string>

#include "formats/control_lines.h"
#include "formats/dos_name.h"
#include "formats/tic_parse.h"
#include "formats/tic_pass_on.h"
#include "inbound/area_create.h"
#include "inbound/claim_check.h"
#include "inbound/dispose.h"
#include "inbound/duplicate_check.h"
#include "inbound/file_crc.h"
#include "inbound/free_name.h"
#include "inbound/held_log.h"
#include "inbound/hold.h"
#include "inbound/inbox.h"
#include "inbound/sender_check.h"
#include "inbound/short_description.h"
#include "inbound/toss_file.h"
#include "inbound/toss_group.h"
#include "inbound/toss_journal.h"
#include "inbound/traffic.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/open_regular.h"
#include "run/error_report.h"
#include "run/log.h"
#include "run/stop_signals.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::uint8_t kLabelAttr = 0x1E;  // yellow on blue
constexpr std::uint8_t kValueAttr = 0x1F;  // white on blue
constexpr std::uint8_t kCrcAttr = 0x0E;    // yellow on black

// While a TIC named WI... is checked and tossed, INFILES stands for the
// hatch directory, where its file already lies. The configured value comes
// back when the TIC is done, also when a fatal stop unwinds through here.
class InfilesOverride {
 public:
  explicit InfilesOverride(Configuration& config) : config_(config), saved_(config.infiles) {}
  ~InfilesOverride() { Restore(); }
  InfilesOverride(const InfilesOverride&) = delete;
  InfilesOverride& operator=(const InfilesOverride&) = delete;

  void Use(std::string_view directory) {
    config_.infiles = directory;
    active_ = true;
  }
  void Restore() {
    if (active_) config_.infiles = saved_;
    active_ = false;
  }

 private:
  Configuration& config_;
  Text<255> saved_;
  bool active_ = false;
};

// Logs `line`, shows it and refuses the TIC (RefuseControlFile, which
// also puts it on standard error).
void Refuse(Reporter& report, TicRecord& tic, std::string_view line, int row, int col,
            std::uint8_t attr = kValueAttr) {
  RefuseControlFile(report, tic, line, row, col, attr);
}

// The value of a keyword line: what follows the keyword's blank, trimmed.
std::string KeywordValue(std::string_view line) {
  const std::size_t blank = line.find(' ');
  return blank == std::string_view::npos ? std::string() : Trim(line.substr(blank + 1));
}

// An LFILE (or FULLNAME) value this system cannot use refuses the TIC as
// a FILE value would.
void CheckLongName(Reporter& report, TicRecord& tic, std::string_view line) {
  const std::string value = KeywordValue(line);
  if (auto fault = FileNameFault(value, line.size())) {
    Refuse(report, tic, "    * LFILE " + BlankControlChars(value) + " is " + *fault + " - refused", 8, 5);
  } else if (NameHasControlChar(tic.longName.View())) {
    Refuse(report, tic, "    * LFILE name holds a control character: " + BlankControlChars(value), 8, 5);
  } else if (!tic.longName.Empty() && !IsUsableFileName(tic.longName.View())) {
    Refuse(report, tic, "    * LFILE names no file: " + value, 8, 5);
  }
}

// A file sent under its long name lies in INFILES under that name, while
// FILE gives the sender's short one: the file is then known by its long
// name, the short one kept for the BBS. The long name is checked as a
// FILE name is: it may claim no control file and none of the run's own.
void TakeLongName(Reporter& report, const platform::FileSystem& fs, const Configuration& config, const RunFlags& flags,
                  std::string_view logName, TicRecord& tic, std::string_view controlName, bool& missing) {
  if (tic.longName.Empty() || tic.longName == tic.fileName.View() || flags.fromDatabase || !tic.placedAt.empty())
    return;
  if (!fs.FileExists(Infiles(config) + tic.longName.Str())) return;
  if (IsDosName(tic.fileName.View())) tic.shortName = tic.fileName.View();
  tic.fileName = tic.longName.View();
  missing = false;
  // A refusal says so.
  static_cast<void>(
      CheckClaimedName(report, fs, Infiles(config), logName, tic, controlName, 8, 5));
}

// Applies every line until the TIC is refused; the rest is read unapplied.
// A file missing from INFILES sets `missing`; the File line that named it
// stays the one that counts.
void ReadTic(Reporter& report, const platform::FileSystem& fs, const Configuration& config, const RunFlags& flags,
             std::string_view logName, ControlLineReader& reader, TicRecord& tic, std::string_view name,
             bool& missing) {
  std::string line;
  while (reader.Next(line)) {
    if (tic.rejected) continue;
    if (StartsWithIgnoreCase(line, "SIZE ")) {
      tic.claimedSize = ReadSizeValue(report, std::string_view(line).substr(5));
      continue;
    }
    if (missing && StartsWithIgnoreCase(line, "FILE ")) continue;
    TicKeyword keyword = ParseTicLine(line, tic, config.origZone.View());
    KeepForPassingOn(line, keyword != TicKeyword::kNone, tic);
    if (keyword == TicKeyword::kLfile) {
      CheckLongName(report, tic, line);
      continue;
    }
    if (keyword != TicKeyword::kFile) continue;
    if (auto fault = FileNameFault(KeywordValue(line), line.size())) {
      Refuse(report, tic,
                        "    * FILE " + BlankControlChars(KeywordValue(line)) + " is " + *fault + " - refused", 8, 5);
    } else if (!IsUsableFileName(tic.fileName.View())) {
      Refuse(report, tic, "    * FILE names no file: " + Trim(std::string_view(line).substr(5)), 8, 5);
    } else if (!CheckClaimedName(report, fs, Infiles(config), logName, tic, name, 8, 5)) {
      // refused, said so
    } else if (!flags.fromDatabase && tic.placedAt.empty() && !fs.FileExists(Infiles(config) + tic.fileName.Str())) {
      // Only a name with nothing under it may still be coming; a directory
      // or a special file under it is refused at once.
      // A name given with a path part (as the file lay with its sender) is
      // taken when the file is here; waiting for one that is not would
      // only fill the log for days.
      const std::string value = KeywordValue(line);
      if (platform::KindOfName(fs, Infiles(config) + tic.fileName.Str()) != platform::NameKind::kMissing)
        Refuse(report, tic, "    *  " + tic.fileName.Str() + " does not exist in INBOUND file area!", 8, 5);
      else if (value.find_first_of(":\\/") != std::string::npos)
        Refuse(report, tic, "    * FILE " + BlankControlChars(value) + " has a path part, and no such file is here - refused",
               8, 5);
      else
        missing = true;
    }
  }
  if (!tic.rejected) TakeLongName(report, fs, config, flags, logName, tic, name, missing);
  if (reader.Error() != 0) {
    LogLine(report, "    * Unable to read " + std::string(name) + " - IOResult = " + std::to_string(reader.Error()));
    ReportToStandardError(report, "Unable to read " + std::string(name) + " - IOResult = " + std::to_string(reader.Error()));
    ActivityWrite(report, 8, 30, "Unable to read " + std::string(name), kValueAttr);
    tic.rejected = true;
  }
}

// A TIC whose To names another system was sent through this one to be
// routed on, which QUIL does not do; tossing it would put that system's
// file into the areas here and pass it on as if it were sent to us.
void RefuseIfAddressedElsewhere(Reporter& report, const Configuration& config, TicRecord& tic) {
  if (tic.to.Empty() || !tic.addressFault.Empty()) return;  // no To, or the sender check names the fault
  std::optional<FidoAddress> to = ParseAddress(tic.to.View(), 0);
  if (!to || IsOwnAddress(config, *to)) return;
  const std::string line = "    * TIC addressed to " + tic.to.Str() + ", not to us - refused";
  Refuse(report, tic, line, 8, 5);
}

// The file itself, for an accepted TIC: its place, its record and its report.
void CheckAndToss(Run& run, Intake* pass, std::string_view name, TicRecord& tic, const NodeLink& accepted,
                  const TossOperation& toss) {
  InfilesOverride infiles(run.config);
  if (run.flags.fromDatabase) infiles.Use(run.hatch.directory.View());

  const std::string path = tic.placedAt.empty() ? Infiles(run.config) + tic.fileName.Str() : tic.placedAt;
  ReceivedFile received;
  if (!OpenForChecks(run, run.fs, run.flags.fromDatabase, tic, path, received, 8, 5, !run.flags.fromDatabase)) return;
  LogLine(run, "    * Working WITH : " + tic.fileName.Str());

  // A file of the wrong size or CRC under the name may be another's: the
  // TIC's own may lie under a mailer's name (hold.h). Only then is INFILES
  // searched; a complete file costs nothing more.
  CommitBeforeReading(run, run.fs, run.env, run.clock, pass, received.checked.size);
  const bool sizeWrong = tic.claimedSize && received.checked.size != *tic.claimedSize;
  auto crc = sizeWrong ? std::optional<std::uint32_t>() : ComputeReceivedCrc32(received);
  const bool crcWrong = crc && !tic.crcText.Empty() && !CrcMatches(tic.crcText.View(), CrcText(*crc));
  if ((sizeWrong || crcWrong) && !run.flags.fromDatabase && TakeMailerRenamedFile(run, run.fs, run.config, tic)) {
    if (!OpenForChecks(run, run.fs, run.flags.fromDatabase, tic, path, received, 8, 5, true)) return;
    crc = ComputeReceivedCrc32(received);
  } else if (sizeWrong) {
    const std::string sizes = std::to_string(received.checked.size) + " bytes of " +
                              std::to_string(*tic.claimedSize);
    if (received.checked.size < *tic.claimedSize && !run.flags.fromDatabase &&
        HoldTic(run, run.fs, run.clock, run.config, tic, name, sizes))
      return;
    Refuse(run, tic, "    * " + tic.fileName.Str() + " has " + sizes + " its TIC gives - refused", 8, 5);
    return;
  }
  if (!crc) {  // it could be opened, but not read through
    // An I/O error may pass, as it may at the open: the next run tries again.
    if (!run.flags.fromDatabase && platform::IsTransientFailure(received.failure)) {
      HoldForFailure(run, tic, "cannot be read", received.failure);
      return;
    }
    Refuse(run, tic, "    * Unable TO open " + tic.fileName.Str(), 8, 5);
    return;
  }
  tic.computedCrc = CrcText(*crc);
  // Without it nothing tells this file from another link's of that name.
  if (accepted.Area().crcCheck && tic.crcText.Empty()) {
    Refuse(run, tic, "    * " + tic.fileName.Str() + " comes without a Crc line, and its area checks the CRC - refused",
                      8, 5);
    return;
  }
  if (accepted.Area().crcCheck && !CrcMatches(tic.crcText.View(), tic.computedCrc.View())) {
    Refuse(run, tic, "    * File fails CRC check!  Calculated CRC is " + tic.computedCrc.Str(), 8, 15,
                      kCrcAttr);
    return;
  }

  tic.fileSize = received.checked.size;
  tic.fileTime = received.checked.dosTime;
  tic.shortDescription = MakeShortDescription(tic.description.View());
  tic.wcAreaNumber = accepted.Area().wcAreaNumber;
  toss(run, tic, accepted, "", received);
}

// A control file whose own name holds a control character is refused
// unread: kept under the name with each such character made '_' and the
// extension BFF (or the next free name).
void RefuseControlFileName(Run& run, const platform::DirEntry& entry) {
  std::string safe = entry.name;
  for (char& ch : safe)
    if (IsControlChar(ch)) ch = '_';
  const std::string wanted = ForceExtension(Infiles(run.config) + safe, "BFF");
  const auto target = FreeControlFileName(run.fs, wanted);
  ++run.summary.received;
  ++run.summary.refused;
  const int error = target ? run.fs.RenameNoReplace(entry.hostPath, *target).Dos() : int{platform::kDosFileExists};
  LogLine(run, " " + BlankControlChars(entry.name) + " has a control character in its name - refused" +
                   (error == 0 ? ", kept as " + JustFileName(*target)
                               : ", unable to rename - IOResult = " + std::to_string(error)));
}

}  // namespace

bool InfilesIsRunDirectory(const platform::FileSystem& fs, std::string_view infiles, std::string_view logName) {
  std::string logDirectory = JustDirectory(logName);
  return fs.SameFile(infiles, logDirectory.empty() ? std::string(".") : logDirectory);
}

bool OpenForChecks(Reporter& report, const platform::FileSystem& fs, bool hatched, TicRecord& tic,
                   std::string_view path, ReceivedFile& received, int row, int col, bool mayHold) {
  switch (OpenReceivedFile(fs, path, received)) {
    case ReceivedOpen::kOpened:
      // Another name of the file may lie anywhere: moved, or truncated
      // once sent, it would change that file too. A hatched file lies in
      // its area already and is the sysop's; one a killed run placed has
      // its links' spool copies as further names.
      if (received.checked.linkCount > 1 && !hatched && tic.placedAt.empty()) {
        received.file.Close().Ignore();  // opened only to be read: closing loses nothing
        Refuse(report, tic,
                          "    * " + tic.fileName.Str() + " has more than one name (a hard link), not a received file - refused",
                          row, col);
        return false;
      }
      return true;
    case ReceivedOpen::kLink:
      Refuse(report, tic, "    * " + tic.fileName.Str() + " is a link, not a received file - refused", row,
                        col);
      return false;
    case ReceivedOpen::kUnreadable:
      // Not readable yet (a mailer still holds it to itself) or an I/O
      // error: the next run tries again.
      if (mayHold && platform::IsTransientFailure(received.failure)) {
        HoldForFailure(report, tic, "cannot be opened", received.failure);
        return false;
      }
      RefuseControlFile(report, tic, "    * Unable TO open " + tic.fileName.Str(), row, col);
      return false;
    default:
      Refuse(report, tic, "    * Unable TO open " + tic.fileName.Str(), row, col);
      return false;
  }
}

bool CheckClaimedName(Reporter& report, const platform::FileSystem& fs, std::string_view infiles,
                      std::string_view logName, TicRecord& tic, std::string_view controlName, int row, int col) {
  const std::string name = tic.fileName.Str();
  if (NameHasControlChar(name)) {
    Refuse(report, tic, "    * FILE name holds a control character: " + BlankControlChars(name), row, col);
    return false;
  }
  // Only a QUIL... name can be one of the run's own files.
  const bool ownNameHere = StartsWith(Upper(name), "QUIL") && InfilesIsRunDirectory(fs, infiles, logName);
  if (auto why = RefusedClaim(name, controlName, ownNameHere)) {
    Refuse(report, tic, "    * FILE " + name + " is " + *why + ", not a data file - refused", row, col);
    return false;
  }
  return true;
}

void StartControlFile(Reporter& report, RunFlags& flags, TicRecord& tic, std::string_view name,
                      std::string_view placedAt, bool fromDatabase) {
  tic.Clear();
  tic.controlFile = name;
  tic.placedAt = placedAt;
  flags.nothingProcessed = false;
  flags.fromDatabase = fromDatabase;
  LogLine(report, kBlankLogLine);
  LogLine(report, " Start Processing : " + std::string(name));
  ClearActivityWindow(report);
  ActivityWrite(report, 3, 2, "Processing : ", kLabelAttr);
  ActivityWrite(report, 3, 15, name, kValueAttr);
}

void RefuseControlFile(Reporter& report, TicRecord& tic, std::string_view line, int row, int col, std::uint8_t attr) {
  LogLine(report, line);
  ActivityWrite(report, row, col, line.substr(0, 79), attr);
  // A run under a mailer or a timer has no screen: the refusal, with the
  // echo and file it concerns, reaches its journal too.
  ReportToStandardError(report, std::string(line) + " (area " + tic.areaName.Str() + ", file " + tic.fileName.Str() + ")");
  tic.rejected = true;
  NoteWhy(tic, line);
}

void ClearActivityWindow(Reporter& report) {
  const std::string blanks(66, ' ');
  for (int row = 1; row <= 12; ++row) ActivityWrite(report, row, 1, blanks, kMessageAttr);
}

void ProcessInboundTic(Run& run, std::string_view name, TicRecord& tic, const TossOperation& toss,
                       std::string_view placedAt, Intake* pass) {
  // A WI... TIC names a file already in its file area; without a hatch
  // look-up in this run there is no such area, and the TIC is taken as an
  // ordinary one whose file lies in INFILES.
  run.summary.underWay = true;  // counted received from here on
  StartControlFile(run, run.flags, tic, name, placedAt, StartsWith(name, "WI") && !run.hatch.directory.Empty());

  ControlLineReader reader;
  bool missing = false;
  if (reader.Open(run.fs, Infiles(run.config) + std::string(name)) != 0) {
    LogLine(run, "    * Unable to open " + std::string(name));
    ActivityWrite(run, 8, 30, "Unable TO open " + std::string(name), kValueAttr);
    tic.rejected = true;
  } else {
    ReadTic(run, run.fs, run.config, run.flags, run.logName, reader, tic, name, missing);
  }

  if (!tic.rejected) {
    if (auto own = OwnAddressInPath(run.config, tic))
      Refuse(run, tic, "    * Path holds our own address " + *own + " - a loop, refused", 8, 5);
  }
  if (!tic.rejected) RefuseIfAddressedElsewhere(run, run.config, tic);
  // An unknown echo from a link that may create areas is one no longer;
  // only a TIC that may claim its file (its sender's inbox) creates one.
  if (!tic.rejected && !BondRefusal(run.config, Infiles(run.config), tic.from.View(), tic.fileName.View(), false))
    (void)CreateAreaForTic(run, run.fs, run.clock, run.tzText, run.config, run.nodeLinks, tic);
  if (!tic.rejected) {
    std::optional<NodeLink> accepted = CheckSender(run, run.nodeLinks, tic);
    if (accepted && !run.flags.fromDatabase) {
      if (auto why = BondRefusal(run.config, Infiles(run.config), accepted->address.View(), tic.fileName.View(), false)) {
        Refuse(run, tic, *why, 8, 5);
        accepted.reset();
      }
    }
    // Only a TIC its sender may send is waited for, or makes QUIL look
    // for its file under other names (hold.h).
    if (accepted && missing && !TakeMailerRenamedFile(run, run.fs, run.config, tic)) {
      if (!HoldTic(run, run.fs, run.clock, run.config, tic, name, ""))
        Refuse(run, tic, "    *  " + tic.fileName.Str() + " does not exist in INBOUND file area!", 8, 5);
    } else if (accepted) {
      CheckAndToss(run, pass, name, tic, *accepted, toss);
    }
  }

  LogLine(run, " Finished processing : " + std::string(name));
  if (reader.Close() != 0) {
    LogLine(run, "    * Unable to close " + std::string(name));
    ReportToStandardError(run, "Unable to close " + std::string(name));
    ActivityWrite(run, 8, 30, "Unable to close " + std::string(name), kValueAttr);
    tic.rejected = true;
  }
  if (tic.held && !tic.rejected) {
    ++run.summary.held;  // stays under its name for the next run
    run.summary.underWay = false;
    return;
  }
  DisposeControlFile(run, run.fs, run.env, run.clock, run.summary, pass, tic, Infiles(run.config), name,
                     !run.flags.hatchCommandLine);
}

TossOperation WithUploader(std::string_view uploader, const TossOperation& toss) {
  return [uploader = std::string(uploader), &toss](Run& run, TicRecord& tic, const NodeLink& accepted,
                                                   std::string_view filePassword, ReceivedFile& received) {
    tic.uploader = uploader;
    toss(run, tic, accepted, filePassword, received);
  };
}

TossOperation IntakeToss(Intake& intake) {
  return [&intake](Run& r, TicRecord& tic, const NodeLink& accepted, std::string_view pw,
                   ReceivedFile& received) {
    // The control file's record carries the refusal.
    static_cast<void>(TossFile(r, intake, tic, accepted, pw, received));
  };
}

void ForEachIntakeControlFile(Run& run, Intake& intake, std::string_view pattern, const IntakeStep& step) {
  // WithUploader keeps a reference to it.
  const TossOperation tossFile = WithDuplicateCheck(intake.duplicates, IntakeToss(intake));
  const TossOperation toss = WithUploader(TossUploader(intake.wildcat), tossFile);
  // The pass's tossed files are committed together (toss_group.h).
  CommitTogether together(intake);
  // A held TIC is logged when first held and once a day (held_log.h);
  // only TICs are held.
  const bool tics = pattern == "*.TIC";
  HeldLog heldLog = tics ? HeldLog::Read(run.fs, JustDirectory(run.logName) + std::string(kHeldLogName)) : HeldLog{};
  const std::int64_t today = run.clock.NowUnix() / (24 * 60 * 60);
  long unlogged = 0;
  ForEachControlFile(run, pattern, [&](std::string_view name, TicRecord& tic) {
    step(name, tic, toss);
    if (tic.held && !tic.rejected && !heldLog.LogHeld(Infiles(run.config) + std::string(name), today)) {
      DropLogBatch(run);
      BeginLogBatch(run);
      ++unlogged;
    }
    EndControlFileOfPass(run, run.fs, run.env, run.clock, intake, Infiles(run.config), name, tic);
  });
  CommitTossed(run, run.fs, run.env, run.clock, intake);
  if (unlogged > 0) LogLine(run, "    * " + std::to_string(unlogged) + " held TICs still waiting, logged once a day");
  if (platform::Status written = tics ? heldLog.EndPass(Infiles(run.config)) : platform::Status(); !written.ok())
    LogLine(run, "    * Unable to write " + std::string(kHeldLogName) + " - IOResult = " + std::to_string(written.Dos()));
}

void ProcessInboundTics(Run& run, Intake& intake) {
  ForEachIntakeControlFile(run, intake, "*.TIC", [&](std::string_view name, TicRecord& tic, const TossOperation& toss) {
    ProcessInboundTic(run, name, tic, toss, {}, &intake);
  });
}

void ForEachControlFile(Run& run, std::string_view pattern, const ControlFileStep& step) {
  auto found = run.fs.Find(run.config.infiles.View(), pattern);
  TicRecord tic;
  for (const platform::DirEntry& entry : found) {
    if (StopRequested(run)) break;
    // A link named like a control file would have QUIL read (and rename)
    // whatever it points at: it stays as it is, unread. (One made since the
    // listing is refused by the reader, which never follows a link.)
    if (entry.link) {
      LogLine(run, " " + entry.name + " is a link, not a control file - left unread");
      continue;
    }
    // Nothing that names it (the log, the journal's fields) could keep
    // such a name as it is.
    if (NameHasControlChar(entry.name)) {
      RefuseControlFileName(run, entry);
      continue;
    }
    // The control file's lines go to the log in one append when it is done.
    BeginLogBatch(run);
    step(entry.name, tic);
    EndLogBatch(run);
  }
}

void ProcessInboundTics(Run& run, std::string_view uploader, const TossOperation& toss) {
  ForEachControlFile(run, "*.TIC", [&](std::string_view name, TicRecord& tic) {
    ProcessInboundTic(run, name, tic, WithUploader(uploader, toss));
  });
}

}  // namespace quil
