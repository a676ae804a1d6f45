// Tossing a received file: see toss_file.h.
//
// The steps, in order; a step that refuses the file sets rejected and ends
// the toss (the file stays where it is, the caller renames its control
// file):
//   1 area       FILEAREA.DAT record n (not for "P"); errors: code 1
//   2 database   the name known in another area: compare with the copy there
//   3 area copy  the name at the destination: compare (not for files
//                already in the database's area, nor for "P")
//   4 passthru   the name in the passthrough directory: compare ("P" only)
//   5 place      free space, then move into destinationDirectory
//   6 record     the FileDbRecord, shown in the ActivityWindow
//   7 report     add or update the record (code 5 when refused), log lines,
//                NEWFILESLIST
//   8 forward    ForwardFile
//   9 announce   an AnnounceRecord when the area posts announcements
// A copy found in steps 2 to 4 that is older than the received file goes
// to OLDFILES under a free name; an equal or newer one refuses the file
// with the duplicate report.
#include "inbound/toss_file.h"

#include <optional>

#include "run/fatal_stop.h"
#include "inbound/toss_dates.h"
#include "inbound/toss_move.h"
#include "inbound/toss_names.h"
#include "inbound/toss_paths.h"
#include "outbound/forward_file.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/pictures.h"
#include "text/strings.h"
#include "wildcat/file_area.h"
#include "wildcat/file_database.h"
#include "wildcat/file_db_record.h"

namespace quil {
namespace {

constexpr std::uint8_t kLabelAttr = 0x1E;  // yellow on blue
constexpr std::uint8_t kValueAttr = 0x1F;  // white on blue
constexpr std::uint8_t kTagAttr = 0x1C;    // light red on blue

struct Toss {
  Toss(Run& r, Intake& in, TicRecord& ticRecord, const NodeLink& link)
      : run(r), intake(in), tic(ticRecord), accepted(link) {}

  Run& run;
  Intake& intake;
  TicRecord& tic;
  const NodeLink& accepted;
  bool passthrough = false;
  long areaNumber = 0;   // n, for a BBS area
  FileAreaRecord area;   // its FILEAREA.DAT record
  std::string fileName;  // as the control file gives it (upper case)
  std::string source;    // INFILES + fileName, full form (for the log)
  // The received file's host path, looked up once: every name looked up
  // case-blind costs a pass over its directory, and INFILES may be large.
  std::string sourceHost;
  // A copy at the destination that is still there (its entry could not be
  // read, so it was not compared): the file replaces it.
  std::optional<std::string> occupied;

  const platform::FileSystem& Fs() const { return run.fs; }

  bool Refuse() {
    tic.rejected = true;
    return false;
  }
};

// ---------------------------------------------------------------- copies

void DuplicateReport(Toss& t, CopyAge age) {
  LogLine(t.run, "    * " + t.fileName + " already exists - add NOT done.");
  switch (age) {
    case CopyAge::kOlderDate:
      LogLine(t.run, "    * The date on this file is older than the one in the database.");
      break;
    case CopyAge::kOlderTime:
      LogLine(t.run, "    * The date on this file is identical to the one in the database,");
      LogLine(t.run, "    * but the time on this file is older than the one in the database.");
      break;
    default:
      LogLine(t.run, "    * This is an identical file - date/time is the same.");
      break;
  }
  ActivityWrite(t.run, 8, 3, kErrorTag, kTagAttr);
  ActivityWrite(t.run, 8, 13, "FILE: ", kLabelAttr);
  ActivityWrite(t.run, 8, 19, t.fileName, kValueAttr);
  ActivityWrite(t.run, 8, 31, " already exists, add can NOT be completed!!", kLabelAttr);
}

// The copy and erase failures of a move end the run with code 3; `show`
// puts the two lines where the step's rules want them.
template <typename Show>
void StopOnMoveFailure(Toss& t, const MoveResult& result, std::string_view from, std::string_view to,
                       Show show) {
  std::string first, second;
  if (result.kind == MoveResult::kCopyFailed) {
    first = "* ERROR *  Can't copy file " + std::string(from) + " to " + std::string(to);
    second = "* ERROR *  Status = " + std::to_string(result.copyStatus);
  } else if (result.kind == MoveResult::kEraseFailed) {
    first = "* ERROR *  Can't erase file " + std::string(from);
    second = "* ERROR *  IOResult = " + std::to_string(result.eraseError);
  } else {
    return;
  }
  LogLine(t.run, first);
  LogLine(t.run, second);
  show(first, second);
  FatalStop(t.run, kExitConfig);
}

// Moves the older copy at `oldCopy` (shown as `shown`) to OLDFILES; false
// when the received file is refused instead (no free name, no room).
bool MoveToOldFiles(Toss& t, const std::string& oldCopy, const std::string& shown, bool sameDate) {
  const std::string oldFiles = FullDirectoryText(t.Fs(), t.run.config.oldfiles.View());
  std::optional<std::string> name = FreeOldFilesName(t.Fs(), oldFiles, t.fileName);
  if (!name) {
    LogLine(t.run, "    * No free name for " + t.fileName + " left in " + oldFiles + " - add NOT done.");
    return t.Refuse();
  }
  const std::string newPath = oldFiles + *name;

  // The room needed is that of the copy being moved.
  auto oldInfo = t.Fs().Stat(oldCopy);
  auto free = t.Fs().FreeSpace(oldFiles);
  if (oldInfo && free && *free < oldInfo->size) {
    LogLine(t.run, "    * Unable to copy " + shown + " to " + newPath);
    LogLine(t.run, sameDate ? "    * Not enough space for this file on the destination drive."
                            : "    * Not enough space for this file on the destination drive");
    return t.Refuse();
  }
  // The name is free, so the two paths are never one file.
  MoveResult moved = MoveFile(t.Fs(), oldCopy, newPath);
  StopOnMoveFailure(t, moved, shown, newPath, [&](const std::string& a, const std::string& b) {
    ActivityWrite(t.run, 10, 3, a.substr(0, 66), kValueAttr);
    ActivityWrite(t.run, 11, 3, b.substr(0, 66), kValueAttr);
  });
  return true;
}

// A copy of the received file's name lies at `existing` (a host path;
// `shown` is its path as the log names it): an older one goes to OLDFILES,
// an equal or newer one refuses the received file. False when refused.
bool CompareWithCopy(Toss& t, const std::string& existing, const std::string& shown, bool atDestination) {
  auto received = t.Fs().Stat(t.sourceHost);
  auto copy = t.Fs().Stat(existing);
  if (!received || !copy) {  // nothing to compare: tossing goes on
    if (atDestination) t.occupied = existing;
    return true;
  }
  CopyAge age = CompareCopies(received->dosTime, copy->dosTime);
  if (age == CopyAge::kReceivedNewer)
    return MoveToOldFiles(t, existing, shown, (received->dosTime >> 16) == (copy->dosTime >> 16));
  DuplicateReport(t, age);
  return t.Refuse();
}

// The file's name in `directory` (the destination, or the area the
// database names): compared when a file of that name, in any case, is
// there. Returns false when the received file is refused.
bool CompareInDirectory(Toss& t, std::string_view directory, bool atDestination) {
  const std::string shown = FullDirectoryText(t.Fs(), directory) + t.fileName;
  std::optional<std::string> existing = t.Fs().ResolveExisting(shown);
  if (!existing) return true;
  auto info = t.Fs().Stat(*existing);
  if (!info || info->isDirectory) return true;
  return CompareWithCopy(t, *existing, shown, atDestination);
}

// Step 2: the file database knows the name, perhaps in another area.
bool CheckDatabase(Toss& t) {
  t.tic.updateRecord = false;
  if (t.run.flags.hatchFormSaved) return true;
  std::int32_t recNo = 0;
  if (!LookUpFileName(t.run, t.intake.wildcat, t.fileName, recNo)) return true;
  t.tic.updateRecord = true;
  FileDbRecord stored;
  if (!FetchFileRecord(t.run, t.intake.wildcat, recNo, stored)) {
    ActivityWrite(t.run, 8, 3, "Unable to read old record from File database", kValueAttr);
    FatalStop(t.run, kExitDatabase);
  }
  if (stored.areaNumber == t.areaNumber) return true;
  FileAreaRecord other = ReadFileAreaOrStop(t.run, stored.areaNumber, 11);
  return CompareInDirectory(t, other.AreaPath().View(), false);
}

// ---------------------------------------------------------------- placing

// Step 5. False when the file is refused for want of room.
bool PlaceFile(Toss& t) {
  const std::string destination =
      FullDirectoryText(t.Fs(), t.passthrough ? t.accepted.areaDirectory.View() : t.area.AreaPath().View());
  t.tic.destinationDirectory = destination;
  if (t.run.flags.fromDatabase && !t.passthrough) return true;  // already in its area

  // The room needed is that of the file being written: the received file.
  auto info = t.Fs().Stat(t.sourceHost);
  std::uint64_t size = info ? info->size : static_cast<std::uint64_t>(t.tic.fileSize);
  auto free = t.Fs().FreeSpace(destination);
  if (free && *free < size) {
    LogLine(t.run, "    * Unable to copy " + t.fileName + " to " + destination);
    LogLine(t.run, "    * Not enough space for this file on the destination drive");
    t.tic.copyFailed = true;
    return t.Refuse();
  }
  // The steps before have cleared the name at the destination (a copy left
  // there is replaced), so the file gets its name as the program spells it.
  const std::string shown = destination + t.fileName;
  std::string target = t.occupied.value_or(t.Fs().Resolve(destination).value_or(destination) + t.fileName);
  if (t.occupied && t.Fs().SameFile(t.sourceHost, target)) return true;
  MoveResult moved = MoveFile(t.Fs(), t.sourceHost, target);
  StopOnMoveFailure(t, moved, t.source, shown, [&](const std::string& a, const std::string& b) {
    t.run.screen.Write(20, 3, a.substr(0, 78), kValueAttr);
    t.run.screen.Write(21, 3, b.substr(0, 78), kValueAttr);
    t.run.screen.Refresh();
  });
  return true;
}

// ---------------------------------------------------------------- record

bool RecordsInDatabase(const Toss& t) { return !t.passthrough && !t.run.flags.fromDatabase; }

FileDbRecord BuildRecord(Toss& t, std::string_view filePassword) {
  FileDbRecord record;
  record.fileName = Upper(t.fileName).substr(0, 12);
  std::int32_t recNo = 0;
  if (RecordsInDatabase(t) && LookUpFileName(t.run, t.intake.wildcat, record.fileName.View(), recNo))
    t.tic.updateRecord = true;
  record.filePassword = Upper(filePassword);
  record.recordPrefix = 0;
  record.fileSize = t.tic.fileSize;
  DateTime now = t.run.clock.Now();
  record.firstDate = record.secondDate = DayNumber(now.year, now.month, now.day);
  record.firstTime = record.secondTime = SecondsOfDay(now.hour, now.minute, now.second);
  record.uploader = t.tic.uploader.View();
  record.description = t.tic.shortDescription.View();
  record.areaNumber = static_cast<std::uint16_t>(t.areaNumber);

  ActivityWrite(t.run, 6, 7, "File  : ", kLabelAttr);
  ActivityWrite(t.run, 6, 15, t.fileName, kValueAttr);
  ActivityWrite(t.run, 7, 7, "Desc. : ", kLabelAttr);
  ActivityWrite(t.run, 7, 15, t.tic.shortDescription.View(), kValueAttr);
  ActivityWrite(t.run, 8, 7, "From  : ", kLabelAttr);
  ActivityWrite(t.run, 8, 15, t.tic.from.View(), kValueAttr);
  return record;
}

void ReportLines(Toss& t, const std::string& sizeText, const std::string& dateText) {
  LogLine(t.run, "      Desc : " + t.tic.description.Str());
  LogLine(t.run, "      Size : " + TrimLeft(sizeText));
  LogLine(t.run, "      Date : " + dateText);
}

void RecordAndReport(Toss& t, const FileDbRecord& record, const std::string& sizeText,
                     const std::string& dateText) {
  const std::string quotedArea = "\"" + t.tic.wcAreaNumber.Str() + "\"";
  if (t.passthrough) {
    LogLine(t.run, "    * " + t.tic.areaName.Str() + " FILE " + t.fileName +
                       " is a PASSTHROUGH and has been moved to \"" + t.accepted.areaDirectory.Str() + "\"");
    ReportLines(t, sizeText, dateText);
    return;
  }
  if (!RecordsInDatabase(t)) return;
  const bool update = t.tic.updateRecord;
  if (!(update ? UpdateFileRecord(t.run, t.intake.wildcat, record) : AddFileRecord(t.run, t.intake.wildcat, record))) {
    LogLine(t.run, update ? "    * ERROR updating database RECORD." : "    * ERROR adding database RECORD.");
    ActivityWrite(t.run, 8, 3, kErrorTag, kTagAttr);
    ActivityWrite(t.run, 8, 13, update ? "Error updating FILE on database" : "Error adding FILE to database",
                  kValueAttr);
    FatalStop(t.run, kExitDatabaseRecord);
  }
  LogLine(t.run, "    * " + t.tic.areaName.Str() + " FILE " + t.fileName + " has been tossed to area " +
                     quotedArea);
  ReportLines(t, sizeText, dateText);
  if (!t.run.config.newFilesList.Empty()) NewFilesLine(t.run, t.area.AreaPath().Str() + t.fileName);
}

void Announce(Toss& t, const FileDbRecord& record, const std::string& sizeText,
              const std::string& dateText) {
  if (t.accepted.postToArea.Empty()) return;
  AnnounceRecord a;
  a.postToFrom = t.accepted.postToFrom.View();
  a.postToSubject = t.accepted.postToSubject.View();
  a.postToNote = t.accepted.postToNote.View();
  a.postToOrigin = t.accepted.postToOrigin.View();
  a.areaName = t.accepted.areaName.View();
  a.origin = t.tic.origin.View();
  a.fileName = record.fileName.View();
  a.description = record.description.View();
  a.size = sizeText;
  a.date = dateText;
  // One record for each message area of the file's area.
  a.postToArea = t.accepted.postToArea.View();
  t.intake.announcements.push_back(a);
  for (const Text<30>& more : t.accepted.morePostToAreas) {
    a.postToArea = more;
    t.intake.announcements.push_back(a);
  }
}

}  // namespace

std::string TossUploader(const WildcatState& wildcat) { return wildcat.makeWild.UploaderName(); }

void TossFile(Run& run, Intake& intake, TicRecord& tic, const NodeLink& accepted,
              std::string_view filePassword) {
  Toss t{run, intake, tic, accepted};
  t.fileName = tic.fileName.Str();
  t.passthrough = tic.wcAreaNumber == std::string_view("P");
  t.source = FullDirectoryText(run.fs, run.config.infiles.View()) + t.fileName;
  t.sourceHost = run.fs.ResolveExisting(t.source).value_or(run.fs.Resolve(t.source).value_or(t.source));

  if (!t.passthrough) {
    t.areaNumber = AreaNumberOf(tic.wcAreaNumber.View());
    t.area = ReadFileAreaOrStop(run, t.areaNumber, 11);
    if (!CheckDatabase(t)) return;
    if (!run.flags.fromDatabase && !CompareInDirectory(t, t.area.AreaPath().View(), true)) return;
  } else if (!CompareInDirectory(t, accepted.areaDirectory.View(), true)) {
    return;
  }
  if (!PlaceFile(t)) return;

  FileDbRecord record = BuildRecord(t, filePassword);
  const std::string sizeText = NumberPicture(tic.fileSize);
  const std::string dateText = ShortDatePicture(UnpackDosDateTime(tic.fileTime));
  RecordAndReport(t, record, sizeText, dateText);
  ForwardFile(run, intake.outbound, tic, accepted.areaName.View());
  Announce(t, record, sizeText, dateText);
}

}  // namespace quil
