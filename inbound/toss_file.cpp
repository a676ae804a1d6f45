// Tossing a received file: see toss_file.h.
//
// The steps, in order; a step that refuses the file sets rejected and ends
// the toss (the file stays where it is, the caller renames its control
// file):
//   area       FILEAREA.DAT record n (not for "P"); errors: code 1
//   database   the name known in another area: compare with the copy there
//   area copy  the name at the destination: compare (not for files
//              already in the database's area, nor for "P")
//   passthru   the name in the passthrough directory: compare ("P" only)
//   place      free space, then move into destinationDirectory; then,
//              in a BBS area that allows it, the files the TIC's
//              Replaces masks match go to OLDFILES and their records
//              out of the database (replaces.h; its own log lines)
//   record     the FileDbRecord, shown in the ActivityWindow; a file
//              without a description takes the first line of its long
//              description (the TIC's, else FILE_ID.DIZ) as one, also
//              for its announcement and the control files sent on
//   report     add or update the record (code 5 when refused), log lines,
//              NEWFILESLIST
//   forward    ForwardFile
//   announce   an AnnounceRecord when the area posts announcements
// A copy found by the database, area copy or passthru step that is older
// than the received file goes to OLDFILES under a free name; an equal or
// newer one refuses the file with the duplicate report. The steps up to
// the report only decide and act; what they come to is a TossOutcome, and
// the report of it (toss_report.h) is written before the file is
// forwarded and announced.
#include "inbound/toss_file.h"

#include <optional>

#include "formats/dos_name.h"
#include "formats/tic_parse.h"
#include "inbound/file_db_stop.h"
#include "inbound/hold.h"
#include "inbound/long_description_source.h"
#include "inbound/new_version.h"
#include "inbound/replaces.h"
#include "inbound/short_description.h"
#include "inbound/toss_dates.h"
#include "inbound/toss_journal.h"
#include "inbound/toss_move.h"
#include "inbound/toss_names.h"
#include "inbound/toss_paths.h"
#include "inbound/toss_report.h"
#include "inbound/traffic.h"
#include "outbound/flow_queue.h"
#include "outbound/flow_sync.h"
#include "outbound/forward_file.h"
#include "outbound/forward_targets.h"
#include "platform/open_regular.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/pictures.h"
#include "text/strings.h"
#include "wildcat/file_area.h"
#include "wildcat/file_database.h"
#include "wildcat/file_db_record.h"

namespace quil {
namespace {

// Why a kind that is not placed refused the file, for the traffic record.
std::string_view RefusalText(TossKind kind) {
  switch (kind) {
    case TossKind::kTooLarge: return "larger than the file database holds";
    case TossKind::kNoDosName: return "no free DOS name in its area";
    case TossKind::kDuplicate: return "duplicate";
    case TossKind::kNoOldFilesName: return "no free name in OLDFILES";
    case TossKind::kNoRoomForOldCopy: return "no room for the older copy";
    case TossKind::kNoRoom: return "no room at its destination";
    case TossKind::kNameInTheWay: return "a name in its way";
    case TossKind::kChanged: return "changed after its check";
    case TossKind::kMoveFailed: return "the move failed";
    case TossKind::kRecordFailed: return "the file database refused its record";
    default: return "refused";
  }
}

constexpr std::uint8_t kValueAttr = 0x1F;  // white on blue

struct Toss {
  Toss(Run& r, Intake& in, TicRecord& ticRecord, const NodeLink& link, ReceivedFile& file)
      : run(r), intake(in), tic(ticRecord), accepted(link), received(file) {}

  Run& run;
  Intake& intake;
  TicRecord& tic;
  const NodeLink& accepted;
  ReceivedFile& received;  // open since its check: its facts are the ones compared
  bool passthrough = false;
  long areaNumber = 0;   // n, for a BBS area
  FileAreaRecord area;   // its FILEAREA.DAT record
  std::string fileName;  // as the control file gives it: its name in INFILES
  // The name the file gets at its destination: in a BBS area a DOS name
  // (fileName when it is one), in a passthrough area its own name.
  std::string placedName;
  std::string source;    // INFILES + fileName, full form (for the log)
  // The received file's host path, looked up once: every name looked up
  // case-blind costs a pass over its directory, and INFILES may be large.
  std::string sourceHost;
  // A copy at the destination that is still there (its entry could not be
  // read, so it was not compared): the file replaces it.
  std::optional<std::string> occupied;
  // Where an older copy went in OLDFILES, when one did, and where it was.
  std::string keptOldCopy;
  std::string keptOldCopyFrom;
  // Log lines of the steps, written after the report of the toss.
  std::vector<std::string> notes;
  // The links the file goes to, chosen once for the intent and the copies.
  ForwardTable targets;

  const platform::FileSystem& Fs() const { return run.fs; }
  // Finishing a killed run's toss: the file is at its destination already.
  bool Resuming() const { return !tic.placedAt.empty(); }

  // An outcome of `kind` with the facts of this file.
  TossOutcome Outcome(TossKind kind) const {
    TossOutcome o;
    o.kind = kind;
    o.file.fileName = placedName.empty() ? fileName : placedName;
    if (std::string own = tic.LongName(); own != o.file.fileName) o.file.longName = own;
    o.file.areaName = tic.areaName.Str();
    o.file.areaNumber = tic.wcAreaNumber.Str();
    o.file.description = tic.description.Str();
    o.file.shortDescription = tic.shortDescription.Str();
    o.file.from = tic.from.Str();
    o.updateRecord = tic.updateRecord;
    o.keptOldCopy = keptOldCopy;
    return o;
  }
};

// A step either lets tossing go on (nothing) or ends it with an outcome.
using Step = std::optional<TossOutcome>;

// ---------------------------------------------------------------- copies

// A failed move ends the toss; the caller stops the run.
Step MoveFailure(const Toss& t, const MoveResult& result, std::string_view from, std::string_view to,
                 bool oldCopy) {
  if (result.kind != MoveResult::kCopyFailed && result.kind != MoveResult::kEraseFailed) return std::nullopt;
  TossOutcome o = t.Outcome(TossKind::kMoveFailed);
  o.move = result;
  o.from = from;
  o.to = to;
  o.oldCopy = oldCopy;
  return o;
}

// The failure of an outcome that may pass by the next run (no room, an
// I/O error, a file not readable yet): the file is held, not refused, and
// the run goes on. Nothing for every other outcome. An erase that failed
// after the copy was placed is no such failure: the file is in its area.
std::optional<platform::Status> PassingFailure(const TossOutcome& o) {
  switch (o.kind) {
    case TossKind::kNoRoom: return platform::NoSpaceFailure("free space", o.directory);
    case TossKind::kNoRoomForOldCopy: return platform::NoSpaceFailure("free space", o.to);
    case TossKind::kMoveFailed:
      if (o.move.kind == MoveResult::kCopyFailed && platform::IsTransientFailure(o.move.failure))
        return o.move.failure;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Moves the older copy at `oldCopy` (shown as `shown`) to OLDFILES; an
// outcome when the received file is refused instead (no free name, no room)
// or the move failed.
Step MoveToOldFiles(Toss& t, const std::string& oldCopy, const std::string& shown, bool sameDate) {
  const std::string oldFiles = FullDirectoryText(t.Fs(), t.run.config.oldfiles.View());
  std::optional<std::string> name = FreeOldFilesName(t.Fs(), oldFiles, t.placedName);
  if (!name) {
    TossOutcome o = t.Outcome(TossKind::kNoOldFilesName);
    o.directory = oldFiles;
    return o;
  }
  const std::string newPath = oldFiles + *name;

  // The room needed is that of the copy being moved.
  auto oldInfo = t.Fs().Stat(oldCopy);
  auto free = t.Fs().FreeSpace(oldFiles);
  if (oldInfo && free && *free < oldInfo->size) {
    TossOutcome o = t.Outcome(TossKind::kNoRoomForOldCopy);
    o.from = shown;
    o.to = newPath;
    o.sameDate = sameDate;
    return o;
  }
  // The name is free, so the two paths are never one file.
  MoveResult moved = MoveFile(t.Fs(), oldCopy, newPath);
  if (Step failed = MoveFailure(t, moved, shown, newPath, true)) return failed;
  t.keptOldCopy = newPath;
  t.keptOldCopyFrom = oldCopy;
  return std::nullopt;
}

// A copy of the received file's name lies at `existing` (a host path;
// `shown` is its path as the log names it): an older one goes to OLDFILES,
// an equal or newer one refuses the received file.
Step CompareWithCopy(Toss& t, const std::string& existing, const std::string& shown, bool atDestination) {
  const std::uint32_t received = t.received.checked.dosTime;
  auto copy = t.Fs().Stat(existing);
  if (!copy) {  // nothing to compare: tossing goes on
    if (atDestination) t.occupied = existing;
    return std::nullopt;
  }
  CopyAge age = CompareCopies(received, copy->dosTime);
  if (age == CopyAge::kIdentical && IsNewVersion(t.Fs(), t.received, t.tic.computedCrc.View(), existing, *copy))
    age = CopyAge::kReceivedNewer;
  if (age == CopyAge::kReceivedNewer)
    return MoveToOldFiles(t, existing, shown, (received >> 16) == (copy->dosTime >> 16));
  TossOutcome o = t.Outcome(TossKind::kDuplicate);
  o.age = age;
  return o;
}

// A directory, a link or a special file under the name refuses the file:
// it is neither a copy to compare nor one the file may replace.
Step NameInTheWay(const Toss& t, std::string_view directory, platform::NameKind kind) {
  TossOutcome o = t.Outcome(TossKind::kNameInTheWay);
  o.directory = directory;
  o.what = platform::NameKindText(kind);
  return o;
}

// The file's name in `directory` (the destination, or the area the
// database names): compared when a file of that name, in any case, is
// there.
Step CompareInDirectory(Toss& t, std::string_view directory, bool atDestination) {
  const std::string full = FullDirectoryText(t.Fs(), directory);
  const std::string shown = full + t.placedName;
  std::optional<std::string> existing = t.Fs().ResolveExisting(shown);
  if (!existing) return std::nullopt;
  platform::NameKind kind = platform::KindOfName(t.Fs(), *existing);
  if (kind == platform::NameKind::kMissing) return std::nullopt;
  if (kind != platform::NameKind::kRegular) return NameInTheWay(t, full, kind);
  return CompareWithCopy(t, *existing, shown, atDestination);
}

// The record of file area `n`; one that cannot be read ends the run (code
// 1), its message shown in row 11 of the ActivityWindow and logged.
FileAreaRecord ReadFileAreaOrStop(Toss& t, long n) {
  FileAreaRecord record;
  platform::Status read = t.intake.wildcat.fileArea.Read(t.run.fs, t.run.config, n, record);
  if (read.ok()) return record;
  ShowFileAreaFailure(t.run, t.run.fs, read, 11);
  FatalStop(t.run, kExitEngineOrArea);
}

// Whether `address` has an accepting node line in an area with the BBS
// file area number `areaNumber`.
bool SendsToArea(const NodeLinkList& links, std::string_view address, long areaNumber) {
  for (const NodeLink& link : links)
    if (FlagAccepts(link.flags.View()) && AreaNumberOf(link.Area().wcAreaNumber.View()) == areaNumber &&
        SameAddress(link.address.View(), address, 0))
      return true;
  return false;
}

// The database step: the file database knows the name, perhaps in
// another area.
Step CheckDatabase(Toss& t) {
  t.tic.updateRecord = false;
  if (t.run.flags.hatchFormSaved) return std::nullopt;
  std::int32_t recNo = 0;
  if (!FoundOrStop(t.run, t.intake.wildcat, LookUpFileName(t.run, t.intake.wildcat, t.placedName, recNo)))
    return std::nullopt;
  t.tic.updateRecord = true;
  FileDbRecord stored;
  if (!FetchFileRecord(t.intake.wildcat, recNo, stored).ok()) {
    ActivityWrite(t.run, 8, 3, "Unable to read old record from File database", kValueAttr);
    NoteError(t.run, "Unable to read old record from File database");
    FatalStop(t.run, kExitDatabase);
  }
  if (stored.areaNumber == t.areaNumber) return std::nullopt;
  // The BBS holds a name once: the file would move that area's copy to
  // OLDFILES and its record here. Only a link that sends files to that
  // area may do that; for any other it is another echo's file.
  // The sysop's own hatched files may.
  const auto sender = ParseAddress(t.accepted.address.View(), OwnZone(t.run.config));
  const bool own = sender && IsOwnAddress(t.run.config, *sender);
  if (!own && !SendsToArea(t.run.nodeLinks, t.accepted.address.View(), stored.areaNumber)) {
    TossOutcome o = t.Outcome(TossKind::kOtherAreasName);
    o.what = std::to_string(stored.areaNumber);
    return o;
  }
  FileAreaRecord other = ReadFileAreaOrStop(t, stored.areaNumber);
  return CompareInDirectory(t, other.AreaPath().View(), false);
}

// ---------------------------------------------------------------- names

// The database keeps a file's size in a signed 32-bit field: a larger file
// cannot be recorded truly, so a BBS area refuses it (a passthrough area
// takes it, as nothing records it there).
Step FitsTheDatabase(const Toss& t) {
  if (t.tic.fileSize <= static_cast<std::uint64_t>(kMaxRecordedFileSize)) return std::nullopt;
  TossOutcome o = t.Outcome(TossKind::kTooLarge);
  o.file.sizeText = NumberPicture(static_cast<std::int64_t>(t.tic.fileSize));
  return o;
}

// The first line of a record's long description.
std::string FirstLongDescriptionLine(const FileDbRecord& record) {
  const std::size_t length = std::min<std::size_t>(record.longDescLength, sizeof record.longDescription);
  const std::string_view text(reinterpret_cast<const char*>(record.longDescription), length);
  return std::string(text.substr(0, text.find("\r\n")));
}

// The file's name in the BBS area: its own when that is a DOS name, else
// the short name its sender gave with it, else one made from it that
// neither the area nor the database holds (dos_name.h), or the one the
// database gave an earlier copy of it (its record's long description
// begins with its own name), so a new version meets the old one as a file
// known by a DOS name does. A file a killed run placed keeps the name it
// was placed under (in upper case when a DOS name, as the record has it);
// a hatched file lies in its area under its name already.
Step PlacedNameInArea(Toss& t) {
  if (t.Resuming()) {
    t.placedName = ReceivedFileName(JustFileName(t.tic.placedAt));
    return std::nullopt;
  }
  if (t.run.flags.fromDatabase || IsDosName(t.fileName)) {
    t.placedName = t.fileName;
    return std::nullopt;
  }
  if (!t.tic.shortName.Empty()) {
    t.placedName = t.tic.shortName.Str();
    return std::nullopt;
  }
  const std::string directory = FullDirectoryText(t.Fs(), t.area.AreaPath().View());
  const std::string ownLine = std::string(kLongNameLabel) + BlankControlChars(t.tic.LongName());
  std::optional<std::string> made = FreeDosName(t.fileName, [&](const std::string& name) {
    std::int32_t recNo = 0;
    if (FoundOrStop(t.run, t.intake.wildcat, LookUpFileName(t.run, t.intake.wildcat, name, recNo))) {
      FileDbRecord stored;
      return FetchFileRecord(t.intake.wildcat, recNo, stored).ok() && FirstLongDescriptionLine(stored) == ownLine
                 ? DosNameUse::kThisFile
                 : DosNameUse::kTaken;
    }
    // A file without a record holds its name as much.
    const std::string path = t.Fs().ResolveExisting(directory + name).value_or(directory + name);
    return platform::KindOfName(t.Fs(), path) == platform::NameKind::kMissing ? DosNameUse::kFree
                                                                              : DosNameUse::kTaken;
  });
  if (!made) {
    TossOutcome o = t.Outcome(TossKind::kNoDosName);
    o.directory = directory;
    return o;
  }
  t.placedName = *made;
  return std::nullopt;
}

// ---------------------------------------------------------------- placing

// The addresses the file will be queued to, for the journal's intent.
std::vector<std::string> ForwardLinks(const Toss& t) {
  std::vector<std::string> links;
  for (const ForwardTarget& target : t.targets) links.push_back(target.address.Str());
  return links;
}

// The place step: room, then the move.
Step PlaceFile(Toss& t) {
  const std::string destination =
      FullDirectoryText(t.Fs(), t.passthrough ? t.accepted.Area().areaDirectory.View() : t.area.AreaPath().View());
  t.tic.destinationDirectory = destination;
  if (t.run.flags.fromDatabase && !t.passthrough) return std::nullopt;  // already in its area
  if (t.Resuming()) return std::nullopt;  // a killed run moved it (resume.h)

  // The room needed is that of the file being written: the received file.
  const std::uint64_t size = t.received.checked.size;
  auto free = t.Fs().FreeSpace(destination);
  if (free && *free < size) {
    t.tic.copyFailed = true;
    TossOutcome o = t.Outcome(TossKind::kNoRoom);
    o.directory = destination;
    return o;
  }
  // The steps before have cleared the name at the destination (a copy left
  // there is replaced), so the file gets its name as the program spells it.
  const std::string shown = destination + t.placedName;
  std::string target = t.occupied.value_or(t.Fs().Resolve(destination).value_or(destination) + t.placedName);
  if (t.occupied && t.Fs().SameFile(t.sourceHost, target)) return std::nullopt;
  platform::NameKind kind = platform::KindOfName(t.Fs(), target);
  if (kind != platform::NameKind::kMissing && kind != platform::NameKind::kRegular)
    return NameInTheWay(t, destination, kind);
  BeginIntent(t.run, t.run.config, t.intake, t.tic, target, ForwardLinks(t));
  MoveResult moved = MoveReceivedFile(t.Fs(), t.received, t.sourceHost, target);
  // The next run finds a moved file at its destination: the note may wait.
  if (moved.kind == MoveResult::kMoved) MarkIntentStep(t.run, t.intake, JournalStep::kMoved, "", JournalWrite::kWithNext);
  if (moved.kind == MoveResult::kChanged) return t.Outcome(TossKind::kChanged);
  if (moved.kind == MoveResult::kCopyFailed && moved.copyStatus == kCopyDestinationUncreatable) {
    // Something came to stand under the name meanwhile: that file is
    // refused, the run goes on.
    kind = platform::KindOfName(t.Fs(), target);
    if (kind != platform::NameKind::kMissing && kind != platform::NameKind::kRegular)
      return NameInTheWay(t, destination, kind);
  }
  return MoveFailure(t, moved, t.source, shown, false);
}

// ---------------------------------------------------------------- record

bool RecordsInDatabase(const Toss& t) { return !t.passthrough && !t.run.flags.fromDatabase; }

FileDbRecord BuildRecord(Toss& t, std::string_view filePassword) {
  FileDbRecord record;
  record.fileName = t.placedName;  // a DOS name (PlacedNameInArea)
  std::int32_t recNo = 0;
  if (RecordsInDatabase(t) &&
      FoundOrStop(t.run, t.intake.wildcat, LookUpFileName(t.run, t.intake.wildcat, record.fileName.View(), recNo)))
    t.tic.updateRecord = true;
  record.filePassword = Upper(filePassword);
  record.recordPrefix = 0;
  // The toss refused a file the field cannot hold (FitsTheDatabase).
  record.fileSize = static_cast<std::int32_t>(t.tic.fileSize);
  DateTime now = t.run.clock.Now();
  record.firstDate = record.secondDate = DayNumber(now.year, now.month, now.day);
  record.firstTime = record.secondTime = SecondsOfDay(now.hour, now.minute, now.second);
  record.uploader = t.tic.uploader.View();
  record.description = t.tic.shortDescription.View();
  record.areaNumber = static_cast<std::uint16_t>(t.areaNumber);
  // The placed file is the one checked (toss_move.h), so the head its
  // CRC read took is that of the placed file.
  const std::string placed = t.tic.destinationDirectory.Str() + t.placedName;
  LongDescription found;
  if (RecordsInDatabase(t)) {
    const std::string own = t.tic.LongName();
    found = PutLongDescription(t.Fs(), t.tic, placed, t.received.head, record, t.notes,
                               own != t.placedName ? own : std::string());
  }
  if (t.tic.description.Empty()) {
    // No Desc: the long description's first line stands for it, in the
    // record, the announcement and the forwarded control files.
    if (!RecordsInDatabase(t)) found = LongDescriptionOf(t.Fs(), t.tic, placed, t.received.head);
    t.tic.description = FirstLineOf(found.text);
    t.tic.shortDescription = MakeShortDescription(t.tic.description.View());
    record.description = t.tic.shortDescription.View();
  }
  return record;
}

// The record and report steps: the record added or updated, when the
// area keeps one.
TossOutcome Record(Toss& t, const FileDbRecord& record) {
  if (t.passthrough) {
    TossOutcome o = t.Outcome(TossKind::kPassedThrough);
    o.directory = t.accepted.Area().areaDirectory.Str();
    return o;
  }
  if (!RecordsInDatabase(t)) return t.Outcome(TossKind::kInPlace);
  const bool update = t.tic.updateRecord;
  const bool done = FoundOrStop(t.run, t.intake.wildcat,
                                update ? UpdateFileRecord(t.run, t.intake.wildcat, record)
                                       : AddFileRecord(t.run, t.intake.wildcat, record));
  return t.Outcome(done ? TossKind::kTossed : TossKind::kRecordFailed);
}

// The area step: the area's FILEAREA.DAT record. An area QUIL cannot place a
// file in (no number on its AREA line, a number FILEAREA.DAT has no record
// for, a directory that is not there) refuses the file with the reason;
// the run goes on with the next one.
Step ReadArea(Toss& t) {
  const std::string number = t.tic.wcAreaNumber.Str();
  const std::string area = t.tic.areaName.Str();
  const platform::Status read = t.intake.wildcat.fileArea.Read(t.Fs(), t.run.config, t.areaNumber, t.area);
  // Without FILEAREA.DAT no area can be placed: that ends the run.
  if (!read.ok() && read.What() == kFileAreaMissing) {
    ShowFileAreaFailure(t.run, t.Fs(), read, 11);
    FatalStop(t.run, kExitEngineOrArea);
  }
  std::string reason;
  if (number.empty()) {
    reason = "area " + area + " has no file area number on its AREA line";
  } else if (!read.ok()) {
    reason = "area " + area + " has file area number " + number + ", which FILEAREA.DAT does not have";
  } else if (!t.Resuming() && !t.run.flags.fromDatabase) {
    const std::string dir = FullDirectoryText(t.Fs(), t.area.AreaPath().View());
    if (dir.empty() || !t.Fs().DirectoryExists(dir))
      reason = "the directory of area " + area + " (file area " + number + ") does not exist: " + dir +
               HostPathNote(t.Fs(), dir);
  }
  if (reason.empty()) return std::nullopt;
  TossOutcome o = t.Outcome(TossKind::kNoArea);
  o.what = reason;
  return o;
}

// The steps from the area to the record, without a word to the log or the
// screen but the lines of the files the new one replaces.
TossOutcome Decide(Toss& t, std::string_view filePassword) {
  if (!t.passthrough) {
    if (Step s = FitsTheDatabase(t)) return *s;
    t.areaNumber = AreaNumberOf(t.tic.wcAreaNumber.View());
    if (Step s = ReadArea(t)) return *s;
    if (Step s = PlacedNameInArea(t)) return *s;
    if (Step s = CheckDatabase(t)) return *s;
    // A file a killed run already placed is not compared with itself.
    if (!t.run.flags.fromDatabase && !t.Resuming())
      if (Step s = CompareInDirectory(t, t.area.AreaPath().View(), true)) return *s;
  } else if (Step s = t.Resuming() ? std::nullopt
                                   : CompareInDirectory(t, t.accepted.Area().areaDirectory.View(), true)) {
    return *s;
  }
  if (Step s = PlaceFile(t)) return *s;
  std::vector<ReplacedFile> replaced;
  // Only once the new file is in place: a file refused on the way must not
  // have cost the area its older versions.
  if (!t.passthrough && !t.run.flags.fromDatabase && t.accepted.Area().replaces && !t.tic.replaces.empty()) {
    const std::string placed = t.tic.destinationDirectory.Str() + t.placedName;
    replaced = ApplyReplaces(t.run, t.run.fs, t.run.config, t.intake.wildcat, t.tic, t.tic.destinationDirectory.View(),
                             static_cast<std::uint16_t>(t.areaNumber), t.placedName,
                             t.Fs().ResolveExisting(placed).value_or(placed));
  }

  FileDbRecord record = BuildRecord(t, filePassword);
  TossOutcome o = Record(t, record);
  o.replaced = std::move(replaced);
  o.file.sizeText = NumberPicture(static_cast<std::int64_t>(t.tic.fileSize));
  o.file.dateText = ShortDatePicture(UnpackDosDateTime(t.tic.fileTime));
  return o;
}

// A received file refused after its older copy went to OLDFILES: the copy
// goes back, so a refused toss leaves the area as it found it.
// True when it went back.
bool TakeBackOldCopy(Toss& t) {
  if (t.keptOldCopy.empty()) return false;
  if (!t.Fs().Rename(t.keptOldCopy, t.keptOldCopyFrom).ok()) return false;
  t.keptOldCopy.clear();
  return true;
}

void QueueAnnouncement(Toss& t, const AnnounceRecord& a) {
  if (platform::Status added = t.intake.announcements.Add(a); !added.ok()) {
    // Noted as well as logged: the stop puts it on standard error too.
    const std::string message = "Unable to write " + std::string(kAnnounceQueueName) + " - IOResult = " +
                                std::to_string(added.Dos()) + SystemFailureNote(added);
    NoteError(t.run, message);
    LogLine(t.run, "    * " + message);
    FatalStop(t.run, kExitLogOrFlow);
  }
}

void Announce(Toss& t, const TossOutcome& o) {
  if (t.accepted.Area().postToArea.Empty()) return;
  AnnounceRecord a;
  a.postToFrom = t.accepted.Area().postToFrom.View();
  a.postToSubject = t.accepted.Area().postToSubject.View();
  a.postToNote = t.accepted.Area().postToNote.View();
  a.postToOrigin = t.accepted.Area().postToOrigin.View();
  a.areaName = t.accepted.Area().areaName.View();
  a.origin = t.tic.origin.View();
  a.fileName = o.file.fileName;
  a.description = o.file.shortDescription;
  a.size = o.file.sizeText;
  a.date = o.file.dateText;
  // One record for each message area of the file's area, each on disk
  // before the control file goes, so that a kill cannot lose it.
  a.postToArea = t.accepted.Area().postToArea.View();
  QueueAnnouncement(t, a);
  for (const Text<30>& more : t.accepted.Area().morePostToAreas) {
    a.postToArea = more;
    QueueAnnouncement(t, a);
  }
}

}  // namespace

// What points at the tossed file, durable before its control file goes:
// its flow entries and its announcement, one sync per file written.
void SyncTossed(Reporter& report, const platform::FileSystem& fs, Intake& intake) {
  SyncFlowFiles(report, fs, intake.outbound);
  platform::Status synced = intake.announcements.Sync();
  if (synced.ok()) return;
  const std::string message = "Unable to write " + std::string(kAnnounceQueueName) + " - IOResult = " +
                              std::to_string(synced.Dos()) + SystemFailureNote(synced);
  NoteError(report, message);
  LogLine(report, "    * " + message);
  FatalStop(report, kExitLogOrFlow);
}

std::string TossUploader(const WildcatState& wildcat) { return wildcat.makeWild.UploaderName(); }

TossOutcome TossFile(Run& run, Intake& intake, TicRecord& tic, const NodeLink& accepted,
                     std::string_view filePassword, ReceivedFile& received) {
  Toss t{run, intake, tic, accepted, received};
  t.fileName = tic.fileName.Str();
  t.passthrough = tic.wcAreaNumber == std::string_view("P");
  // A passthrough area keeps the file's own name; a BBS area's name is
  // chosen once its area is known (PlacedNameInArea).
  if (t.passthrough)
    t.placedName = t.Resuming()               ? ReceivedFileName(JustFileName(tic.placedAt))
                   : tic.LongName().empty() ? t.fileName
                                            : tic.LongName();
  t.targets = ChooseForwardTargets(run.nodeLinks, tic, accepted.Area().areaName.View(), OwnAddresses(run.config));
  t.source = FullDirectoryText(run.fs, run.config.infiles.View()) + t.fileName;
  // The name the checks opened, when they did: the one the move must take.
  t.sourceHost = received.file.IsOpen()
                     ? received.file.HostPath()
                     : run.fs.ResolveExisting(t.source).value_or(run.fs.Resolve(t.source).value_or(t.source));

  TossOutcome outcome = Decide(t, filePassword);
  const std::optional<platform::Status> passing = PassingFailure(outcome);
  outcome.held = passing.has_value();
  if (outcome.kind == TossKind::kChanged || outcome.kind == TossKind::kNameInTheWay || outcome.held) {
    if (TakeBackOldCopy(t)) outcome.keptOldCopy.clear();
  }
  tic.placedName = t.placedName;
  ReportToss(run, run.summary, outcome);
  if (outcome.kind == TossKind::kTossed)
    for (const std::string& note : t.notes) LogLine(run, note);
  if (passing) {
    // The received file and its TIC stay where they are for the next run.
    HoldForFailure(run, tic, "cannot be copied", *passing);
    return outcome;
  }
  if (int code = StopCode(outcome.kind)) FatalStop(run, code);
  if (!Placed(outcome.kind)) {
    tic.rejected = true;
    tic.duplicate = outcome.kind == TossKind::kDuplicate;
    NoteWhy(tic, RefusalText(outcome.kind));
    return outcome;
  }
  if (outcome.kind == TossKind::kTossed && !run.config.newFilesList.Empty())
    NewFilesLine(run, run.fs, run.config, t.area.AreaPath().Str() + t.placedName);
  // A resumed toss updates a record that is there already, and looks into
  // the flow files and their queue before it queues a link: these notes
  // go out with the announcement's. An attach message is looked for in
  // MAIL as well, but the mailer may take it away before a next run
  // looks, so its note is written at once.
  if (outcome.kind == TossKind::kTossed)
    MarkIntentStep(run, intake, JournalStep::kRecorded, "", JournalWrite::kWithNext);
  const JournalWrite queuedNote =
      run.config.outboundMode == OutboundMode::kBinkley ? JournalWrite::kWithNext : JournalWrite::kNow;
  LinkProgress links{!tic.placedAt.empty(), intake.intent.queued,
                     [&run, &intake, queuedNote](const std::vector<std::string>& addresses) {
                       MarkIntentQueued(run, intake, addresses, queuedNote);
                     }};
  ForwardFile(run, intake.outbound, tic, t.targets, links);
  if (!intake.intent.announced) {
    Announce(t, outcome);
    MarkIntentStep(run, intake, JournalStep::kAnnounced);
  }
  // Files tossed together are synced together, before their control files go.
  if (intake.commitTogether) return outcome;
  SyncTossed(run, run.fs, intake);
  if (FlowFlushDue(intake.outbound)) AppendPendingFlowEntries(run, run.fs, run.env, run.clock, intake.outbound);
  return outcome;
}

}  // namespace quil
