// Processing the received FLE files: see fle_process.h.
//
// What one FLE file may make QUIL touch: the FLE file itself, and the one
// file it names in INFILES, by its name alone (the directory part of line
// 2 is dropped), never by a path.
#include "inbound/fle_process.h"

#include <optional>
#include <string>

#include "formats/control_lines.h"
#include "formats/fle_parse.h"
#include "inbound/dispose.h"
#include "inbound/duplicate_check.h"
#include "inbound/free_name.h"
#include "inbound/inbox.h"
#include "inbound/process_tics.h"
#include "inbound/sender_check.h"
#include "inbound/short_description.h"
#include "inbound/toss_file.h"
#include "inbound/toss_journal.h"
#include "inbound/traffic.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::uint8_t kValueAttr = 0x1F;  // white on blue

// The FLE messages use row 5 of the window; each step blanks it for the
// next one.
constexpr int kMessageRow = 5;
constexpr int kMessageCol = 15;

void BlankMessageRow(Reporter& report) { ActivityWrite(report, kMessageRow, 1, std::string(79, ' '), kValueAttr); }

// Screen rows 15 to 22, columns 2 to 79, before the four lines of a failed
// security check.
void ClearCheckArea(Reporter& report) {
  for (int row = 15; row <= 22; ++row) report.Screen().Write(row, 2, std::string(78, ' '), kValueAttr);
  report.Screen().Refresh();
}

// The next line, or the empty text past the end of the file: a short FLE
// file reads as one whose missing lines are empty.
std::string NextOrEmpty(ControlLineReader& reader) {
  std::string line;
  if (!reader.Next(line)) line.clear();
  return line;
}

// Lines 1 to 6 and the rest; the named file is checked after line 2 and
// before the tail is read.
void ReadFle(Reporter& report, const platform::FileSystem& fs, const Configuration& config, std::string_view logName,
             ControlLineReader& reader, TicRecord& tic, std::string_view name, ReceivedFile& received) {
  const std::string_view zone = config.origZone.View();
  ApplyFleHeadLine(1, NextOrEmpty(reader), tic, zone);
  BlankMessageRow(report);

  ApplyFleHeadLine(2, NextOrEmpty(reader), tic, zone);
  const std::string path = tic.placedAt.empty() ? Infiles(config) + tic.fileName.Str() : tic.placedAt;
  if (!CheckClaimedName(report, fs, Infiles(config), logName, tic, name, kMessageRow,
                        kMessageCol))
    return;
  if (!fs.FileExists(path)) {
    RefuseControlFile(report, tic, "    * " + tic.fileName.Str() + " does NOT exist IN Inbound FILE area!", kMessageRow,
                      kMessageCol);
    return;
  }
  BlankMessageRow(report);

  for (int position = 3; position <= 6; ++position) {
    ApplyFleHeadLine(position, NextOrEmpty(reader), tic, zone);
    if (position == 5) BlankMessageRow(report);
  }

  if (!OpenForChecks(report, fs, false, tic, path, received, kMessageRow, kMessageCol)) {
    // refused, said so
  } else {
    BlankMessageRow(report);
    LogLine(report, "    * Working WITH : " + tic.fileName.Str());
  }

  // Taken whether or not the file was refused above.
  tic.seenBy.clear();
  std::string line;
  while (reader.Next(line)) ApplyFleTailLine(line, tic, zone);
}

void CheckReadError(Reporter& report, const ControlLineReader& reader, TicRecord& tic, std::string_view name) {
  if (reader.Error() == 0) return;
  LogLine(report, "    * Unable to read " + std::string(name) + " - IOResult = " + std::to_string(reader.Error()));
  ReportToStandardError(report, "Unable to read " + std::string(name) + " - IOResult = " + std::to_string(reader.Error()));
  ActivityWrite(report, 8, 30, "Unable to read " + std::string(name), kValueAttr);
  tic.rejected = true;
}

void Toss(Run& run, TicRecord& tic, const NodeLink& accepted, const TossOperation& toss,
          ReceivedFile& received) {
  LogLine(run, "    * Working WITH : " + tic.fileName.Str());
  tic.fileSize = received.checked.size;
  tic.fileTime = received.checked.dosTime;
  tic.shortDescription = MakeShortDescription(tic.description.View());
  tic.wcAreaNumber = accepted.wcAreaNumber;
  toss(run, tic, accepted, "", received);
}

}  // namespace

void ProcessInboundFle(Run& run, std::string_view name, TicRecord& tic, const TossOperation& toss,
                       std::string_view placedAt, Intake* pass) {
  // A file that comes with an FLE file is never in a file area yet.
  run.summary.underWay = true;  // counted received from here on
  StartControlFile(run, run.flags, tic, name, placedAt, false);

  ControlLineReader reader;
  if (reader.Open(run.fs, Infiles(run.config) + std::string(name)) != 0) {
    LogLine(run, "    * Unable to open " + std::string(name));
    ClearActivityWindow(run);
    ActivityWrite(run, 8, 30, "Unable TO open " + std::string(name), kValueAttr);
    run.summary.underWay = false;
    return;  // left in INFILES for the next run
  }
  ReceivedFile received;
  ReadFle(run, run.fs, run.config, run.logName, reader, tic, name, received);
  CheckReadError(run, reader, tic, name);

  if (!tic.rejected) {
    SenderCheckLayout layout;
    layout.refusedRow = 8;
    layout.refusedCol = 15;
    layout.linesRow = 5;
    layout.linesCol = 15;
    layout.beforeLines = ClearCheckArea;
    std::optional<NodeLink> accepted = CheckSender(run, run.nodeLinks, tic, layout);
    if (accepted) {
      if (auto why = BondRefusal(run.config, Infiles(run.config), accepted->address.View(), tic.fileName.View(), true)) {
        RefuseControlFile(run, tic, *why, kMessageRow, kMessageCol);
        accepted.reset();
      }
    }
    if (accepted) Toss(run, tic, *accepted, toss, received);
  }

  LogLine(run, " Finished processing : " + std::string(name));
  if (reader.Close() != 0) {
    LogLine(run, "    * Unable to close " + std::string(name));
    ReportToStandardError(run, "Unable to close " + std::string(name));
    ActivityWrite(run, 8, 30, "Unable to close " + std::string(name), kValueAttr);
    tic.rejected = true;
  }
  DisposeControlFile(run, run.fs, run.env, run.clock, run.summary, pass, tic, Infiles(run.config), name, true);
}

void ProcessInboundFles(Run& run, Intake& intake) {
  ForEachIntakeControlFile(run, intake, "*.FLE", [&](std::string_view name, TicRecord& tic, const TossOperation& toss) {
    ProcessInboundFle(run, name, tic, toss, {}, &intake);
  });
}

void ProcessInboundFles(Run& run, std::string_view uploader, const TossOperation& toss) {
  ForEachControlFile(run, "*.FLE", [&](std::string_view name, TicRecord& tic) {
    ProcessInboundFle(run, name, tic, WithUploader(uploader, toss));
  });
}

}  // namespace quil
