// The hatch form's look-up of its file in the file database and of the
// file area's directory: see hatch_form.h.
#include <string>

#include "hatch/hatch_form.h"
#include "inbound/file_db_stop.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/strings.h"
#include "wildcat/file_area.h"
#include "wildcat/file_database.h"

namespace quil {
namespace {

// What the form's 50-character message line says of a FILEAREA.DAT failure.
std::string FileAreaFaultText(const platform::Status& failure, long number) {
  if (failure.What() == std::string_view(kFileAreaMissing)) return "FILEAREA.DAT not found in the WILDCAT! directory!";
  if (failure.What() == kCannotPositionMessage) return "There is no file area " + std::to_string(number) + " in FILEAREA.DAT!";
  return "File area " + std::to_string(number) + " cannot be read from FILEAREA.DAT!";
}

}  // namespace

screen::FieldExit LookUpHatchFile(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                  RunFlags& flags, HatchValues& hatch, WildcatState& wildcat, screen::Form& form) {
  std::string fileName = Upper(form.Value(kHatchFileField)).substr(0, 12);
  std::int32_t recNo = 0;
  screen::FieldExit exit = screen::FieldExit::Accept();
  if (FoundOrStop(report, wildcat, LookUpFileName(report, wildcat, fileName, recNo))) {
    FileDbRecord record;
    if (!FetchFileRecord(wildcat, recNo, record).ok()) {
      report.Screen().Write(18, 3, "Unable to read record from File database", kMessageAttr);
      NoteError(report, "Unable to read record from File database");
      FatalStop(report, kExitDatabase);
    }
    form.SetValue(kHatchDescriptionField, record.description.View());
    flags.fromDatabase = true;
    flags.hatchScreen = false;
    form.SetMessage("");
  } else {
    form.SetValue(kHatchDescriptionField, "");
    form.SetMessage("File does not exist in the WILDCAT! database!");
    report.Screen().Tone(500, 200);
    exit = screen::FieldExit::GoTo(kHatchFileField);
  }
  FileAreaRecord area;
  const long number = AreaNumberOf(form.Value(kHatchAreaNumberField));
  if (platform::Status read = wildcat.fileArea.Read(fs, config, number, area); !read.ok()) {
    // The sysop chose an area the BBS cannot place, or FILEAREA.DAT is
    // missing: the form says so and goes back to the area, where the sysop
    // may give another one or leave; no directory goes with the hatch.
    flags.fromDatabase = false;
    flags.hatchScreen = true;
    hatch.directory.Clear();
    form.SetMessage(FileAreaFaultText(read, number));
    report.Screen().Tone(500, 200);
    std::string line = "    * Hatch form, file area " + std::to_string(number) + ": " + Trim(read.What());
    if (!read.Path().empty()) line += " (" + read.Path() + HostPathNote(fs, read.Path()) + ")";
    LogLine(report, line);
    return screen::FieldExit::GoTo(kHatchAreaNumberField);
  }
  hatch.directory = area.AreaPath();
  return exit;
}

}  // namespace quil
