// The full-screen hatch form (HATCH on the command line).
//
// The sysop names a file, optionally the BBS file area it lies in, a
// description and the echo area. Leaving the file-area field looks the file
// up in the file database (or, with no area given, in INFILES). F10 stores
// the hatch values and sets HatchCommandLine and HatchFormSaved; ESC leaves
// without hatching. The screen is saved before and restored after.
#pragma once

#include "run/run.h"
#include "screen/form.h"
#include "wildcat/wildcat_state.h"

namespace quil {

// Field indexes of the form (0-based).
enum HatchField : int {
  kHatchFileField = 0,
  kHatchAreaNumberField = 1,
  kHatchDescriptionField = 2,
  kHatchAreaNameField = 3,
};

// Looks the file of field 1 up in the file database and reads the file
// area of field 2 (its directory becomes the hatch directory). Found: the
// description field is filled from the record, FromDatabase is set and
// HatchScreen cleared. Not found: the form goes back to field 1 with a
// message. An area FILEAREA.DAT cannot give (none such, or no FILEAREA.DAT)
// sends the form back to field 2 with the reason, logged, and nothing found;
// the run goes on. Supplied by the file-database room.
screen::FieldExit LookUpHatchFile(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                  RunFlags& flags, HatchValues& hatch, WildcatState& wildcat, screen::Form& form);

// What fields 1 and 2 held when the file database last found the file, so
// that a change of either makes F10 look again.
struct HatchLookupMemo {
  bool found = false;
  // The area of fields 1 and 2 could not be read (the form said why): F10
  // saves nothing until another area is given or field 2 is emptied.
  bool areaFailed = false;
  std::string file, area;
};

// The form's fields with their routines (window and prompts not included).
screen::Form BuildHatchForm(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                            RunFlags& flags, HatchValues& hatch, WildcatState& wildcat, HatchLookupMemo& memo);

void RunHatchForm(Run& run, WildcatState& wildcat);

}  // namespace quil
