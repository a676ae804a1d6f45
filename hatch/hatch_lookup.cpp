// The hatch form's look-up of its file in the file database and of the
// file area's directory: see hatch_form.h.
#include <string>

#include "hatch/hatch_form.h"
#include "inbound/file_db_stop.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/windows.h"
#include "text/strings.h"
#include "wildcat/file_area.h"
#include "wildcat/file_database.h"

namespace quil {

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
  if (platform::Status read = wildcat.fileArea.Read(fs, config, AreaNumberOf(form.Value(kHatchAreaNumberField)), area);
      !read.ok()) {
    ShowFileAreaFailure(report, fs, read, 21);
    FatalStop(report, kExitEngineOrArea);
  }
  hatch.directory = area.AreaPath();
  return exit;
}

}  // namespace quil
