// The hatch form: see hatch_form.h.
//
// The form window's text area is columns 2 to 79, rows 5 to 15 of the
// screen, framed just outside it; rows and columns of prompts and fields
// count inside it:
//   1  "Filename to hatch: "  row 3, col 3; field row 3, col 22, 12 "!"
//   2  "WILDCAT! File Area: " row 3, col 44; field row 3, col 65, 3 "9"
//   3  "Description :"        row 5, col 3; field row 5, col 17, 60 "X"
//   4  "Area Name   :"        row 7, col 3; field row 7, col 17, 15 "X"
//   5  the message line       row 10, col 17, 50 wide, never entered
// Fields 1, 3 and 4 are required: F10 with one of them empty does not save
// but names the field, puts the cursor there and sounds the tone.
#include "hatch/hatch_form.h"

#include <string>

#include "hatch/command_line_hatch.h"
#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

using screen::Attr;
using screen::FieldExit;
using screen::Form;

constexpr int kTextLeft = 2, kTextTop = 5;  // the window's text area
constexpr std::uint8_t kFormAttr = Attr(screen::kWhite, screen::kBlue);
constexpr std::uint8_t kFieldAttr = Attr(screen::kBlack, screen::kLightGray);

int ScreenRow(int row) { return kTextTop - 1 + row; }
int ScreenCol(int col) { return kTextLeft - 1 + col; }

screen::WindowSpec FormWindow() {
  screen::WindowSpec w;
  w.left = kTextLeft; w.top = kTextTop; w.right = 79; w.bottom = 15;
  w.framed = true;
  w.title = " Quilroad Hatch v3.51 ";
  w.footerLeft = " ESC -> EXIT (do not hatch) ";
  w.footerRight = " F10 -> SAVE (hatch file) ";
  w.attr = kFormAttr;
  w.frameAttr = kFormAttr;
  return w;
}

screen::Field MakeField(int row, int col, int width, std::string picture, bool required) {
  screen::Field f;
  f.row = ScreenRow(row);
  f.col = ScreenCol(col);
  f.width = width;
  f.picture = std::move(picture);
  f.required = required;
  f.attr = kFieldAttr;
  return f;
}

void Tone(screen::Screen& screen) { screen.Tone(500, 200); }

// Field 2 empty: the file must lie in INFILES.
FieldExit CheckInfiles(Reporter& report, const platform::FileSystem& fs, const Configuration& config, Form& form) {
  if (fs.FileExists(config.infiles.Str() + Upper(form.Value(kHatchFileField)))) {
    form.SetMessage("");
    return FieldExit::Accept();
  }
  form.SetMessage("File is not found in the INFILES directory!");
  Tone(report.Screen());
  return FieldExit::GoTo(kHatchFileField);
}

FieldExit LeaveAreaNumber(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                          RunFlags& flags, HatchValues& hatch, WildcatState& wildcat, Form& form,
                          HatchLookupMemo& memo) {
  if (form.Value(kHatchAreaNumberField).empty()) return CheckInfiles(report, fs, config, form);
  // Said already (F10 leaves the field once more): its message stands.
  if (memo.areaFailed && memo.file == form.Value(kHatchFileField) && memo.area == form.Value(kHatchAreaNumberField)) {
    Tone(report.Screen());
    return FieldExit::GoTo(kHatchAreaNumberField);
  }
  FieldExit exit = LookUpHatchFile(report, fs, config, flags, hatch, wildcat, form);
  memo.found = flags.fromDatabase;
  memo.areaFailed = exit.kind == FieldExit::kGoTo && exit.field == kHatchAreaNumberField;
  memo.file = form.Value(kHatchFileField);
  memo.area = form.Value(kHatchAreaNumberField);
  return exit;
}

// A look-up that found the file belongs to the file and area it was made
// for. When the sysop changed either since, look again (or forget it when
// the area is now empty), so FromDatabase and the hatch directory always
// go with what is saved.
void RefreshLookup(Reporter& report, const platform::FileSystem& fs, const Configuration& config, RunFlags& flags,
                   HatchValues& hatch, WildcatState& wildcat, Form& form, HatchLookupMemo& memo) {
  if (!memo.found) return;
  if (memo.file == form.Value(kHatchFileField) && memo.area == form.Value(kHatchAreaNumberField))
    return;
  flags.fromDatabase = false;
  flags.hatchScreen = true;
  hatch.directory.Clear();
  memo.found = false;
  if (!form.Value(kHatchAreaNumberField).empty())
    LeaveAreaNumber(report, fs, config, flags, hatch, wildcat, form, memo);
}

const char* RequiredName(int field) {
  switch (field) {
    case kHatchFileField: return "Filename to hatch";
    case kHatchDescriptionField: return "Description";
    default: return "Area Name";
  }
}

void WritePrompts(screen::Screen& screen) {
  auto prompt = [&](int row, int col, const char* text) {
    screen.Write(ScreenRow(row), ScreenCol(col), text, kFormAttr);
  };
  prompt(3, 3, "Filename to hatch: ");
  prompt(3, 44, "WILDCAT! File Area: ");
  prompt(5, 3, "Description :");
  prompt(7, 3, "Area Name   :");
}

// F10 with a required field empty: name it, go there, sound the tone.
int CheckBeforeSave(Reporter& report, const platform::FileSystem& fs, const Configuration& config, RunFlags& flags,
                    HatchValues& hatch, WildcatState& wildcat, Form& form, HatchLookupMemo& memo) {
  int missing = form.FirstMissingRequired();
  if (missing >= 0) {
    form.SetMessage(std::string(RequiredName(missing)) + " must be filled in!");
    Tone(report.Screen());
    return missing;
  }
  // The area could not be read: the message line still gives the reason,
  // and the field's own routine has sounded the tone.
  if (memo.areaFailed && memo.area == form.Value(kHatchAreaNumberField)) return kHatchAreaNumberField;
  RefreshLookup(report, fs, config, flags, hatch, wildcat, form, memo);
  return -1;
}

void StoreHatchValues(HatchValues& hatch, RunFlags& flags, const Form& form) {
  hatch.areaName = Upper(form.Value(kHatchAreaNameField));
  hatch.fileName = Upper(form.Value(kHatchFileField));
  hatch.description = form.Value(kHatchDescriptionField);
  flags.hatchCommandLine = true;
  flags.hatchFormSaved = true;
}

}  // namespace

Form BuildHatchForm(Reporter& report, const platform::FileSystem& fs, const Configuration& config, RunFlags& flags,
                    HatchValues& hatch, WildcatState& wildcat, HatchLookupMemo& memo) {
  Form form;
  auto clearMessage = [](Form& f, int) {
    f.SetMessage("");
    return FieldExit::Accept();
  };
  screen::Field file = MakeField(3, 22, 12, "!", true);
  file.afterField = [](Form&, int) { return FieldExit::Accept(); };
  screen::Field area = MakeField(3, 65, 3, "9", false);
  area.afterField = [&](Form& f, int) { return LeaveAreaNumber(report, fs, config, flags, hatch, wildcat, f, memo); };
  screen::Field description = MakeField(5, 17, 60, "X", true);
  description.afterField = clearMessage;
  screen::Field areaName = MakeField(7, 17, 15, "X", true);
  areaName.afterField = clearMessage;
  screen::Field message = MakeField(10, 17, 50, "X", false);
  message.isProtected = true;
  message.attr = kFormAttr;
  for (auto& f : {file, area, description, areaName, message}) form.AddField(f);
  form.SetMessageLine(ScreenRow(10), ScreenCol(17), 50, kFormAttr);
  form.BindSaveKey(screen::kKeyF10);
  form.SetSaveCheck([&](Form& f) { return CheckBeforeSave(report, fs, config, flags, hatch, wildcat, f, memo); });
  return form;
}

void RunHatchForm(Run& run, WildcatState& wildcat) {
  RequireHatchPassword(run, run.config, 14);
  std::vector<screen::Cell> saved = run.screen.Save();
  run.screen.Clear();
  int status = run.screen.OpenWindow(FormWindow());
  if (status != 0) {
    run.screen.Write(run.screen.CursorRow() + 1, 1,
                     "Error initializing entry screen: " + std::to_string(status),
                     Attr(screen::kLightGray, screen::kBlack));
    NoteError(run, "Error initializing entry screen: " + std::to_string(status));
    FatalStop(run, kExitEngineOrArea);
  }
  WritePrompts(run.screen);

  HatchLookupMemo memo;
  Form form = BuildHatchForm(run, run.fs, run.config, run.flags, run.hatch, wildcat, memo);
  form.ClearValues();
  run.flags.hatchFormSaved = false;
  if (form.Run(run.screen) == screen::FormOutcome::kSaved) StoreHatchValues(run.hatch, run.flags, form);

  run.screen.CloseWindow();
  run.screen.Restore(saved);
  run.screen.Refresh();
}

}  // namespace quil
