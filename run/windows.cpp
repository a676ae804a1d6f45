// The screen windows of an inbound run: see windows.h.
#include "run/windows.h"

#include <string>

#include "run/error_report.h"
#include "run/fatal_stop.h"

namespace quil {
namespace {

constexpr int kWindowsOfARun = 3;

screen::WindowSpec Background() {
  screen::WindowSpec w;
  w.left = 1; w.top = 1; w.right = 80; w.bottom = 25;
  w.framed = false;
  w.attr = screen::Attr(screen::kLightGray, screen::kBlack);
  w.fillChar = 177;  // shaded block
  return w;
}

screen::WindowSpec TitleBar() {
  screen::WindowSpec w;
  w.left = 2; w.top = 2; w.right = 79; w.bottom = 2;
  w.framed = true;
  w.attr = screen::Attr(screen::kBlue, screen::kCyan);
  w.frameAttr = screen::Attr(screen::kBlue, screen::kCyan);
  return w;
}

screen::WindowSpec Activity() {
  screen::WindowSpec w;
  w.left = 7; w.top = 8; w.right = 72; w.bottom = 19;
  w.framed = true;
  w.title = " ACTIVITY ";
  w.attr = kMessageAttr;
  w.frameAttr = kMessageAttr;
  return w;
}

// The windows of a run are the top three of the stack while they are open.
int ActivityIndex(const Run& run) { return run.screen.WindowCount() - 1; }

}  // namespace

bool WindowsOpen(const Run& run) { return run.screen.WindowCount() >= kWindowsOfARun; }

void OpenWindows(Run& run) {
  run.screen.HideCursor();
  const screen::WindowSpec specs[kWindowsOfARun] = {Background(), TitleBar(), Activity()};
  for (int i = 0; i < kWindowsOfARun; ++i) {
    int status = run.screen.OpenWindow(specs[i]);
    if (status != 0) {
      NoteError(run, "Failed to initialize StackWindows, Status " + std::to_string(status));
      run.screen.Write(1, 1, "Failed to initialize StackWindows, Status " + std::to_string(status),
                       screen::Attr(screen::kWhite, screen::kBlack));
      FatalStop(run, kExitWindows);
    }
    if (i == 1) run.screen.WriteInWindow(1, 2, kBannerText, screen::Attr(screen::kBlue, screen::kCyan));
  }
  run.screen.Refresh();
}

void CloseWindows(Run& run) {
  for (int i = 0; i < kWindowsOfARun && run.screen.WindowCount() > 0; ++i) run.screen.CloseWindow();
  run.screen.Refresh();
}

void ActivityWrite(Run& run, int row, int col, std::string_view text, std::uint8_t attr) {
  if (WindowsOpen(run))
    run.screen.WriteInWindow(ActivityIndex(run), row, col, text, attr);
  else
    run.screen.Write(row, col, text, attr);
  run.screen.Refresh();
}

void ActivityError(Run& run, int row, int col, std::string_view message) {
  NoteError(run, message);
  ActivityWrite(run, row, col, kErrorTag, kErrorTagAttr);
  ActivityWrite(run, row, col + 10, message, kMessageAttr);
}

void ScreenError(Run& run, int row, int col, std::string_view message) {
  NoteError(run, message);
  run.screen.Write(row, col, kErrorTag, kErrorTagAttr);
  run.screen.Write(row, col + 10, message, kMessageAttr);
  run.screen.Refresh();
}

}  // namespace quil
