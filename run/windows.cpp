// The screen windows of an inbound run: see windows.h.
#include "run/windows.h"

#include <string>

#include "run/error_report.h"
#include "run/fatal_stop.h"
#include "run/run.h"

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
int ActivityIndex(Reporter& report) { return report.Screen().WindowCount() - 1; }

}  // namespace

bool WindowsOpen(Reporter& report) { return report.Screen().WindowCount() >= kWindowsOfARun; }

void OpenWindows(Reporter& report) {
  report.Screen().HideCursor();
  const screen::WindowSpec specs[kWindowsOfARun] = {Background(), TitleBar(), Activity()};
  for (int i = 0; i < kWindowsOfARun; ++i) {
    int status = report.Screen().OpenWindow(specs[i]);
    if (status != 0) {
      NoteError(report, "Failed to initialize StackWindows, Status " + std::to_string(status));
      report.Screen().Write(1, 1, "Failed to initialize StackWindows, Status " + std::to_string(status),
                       screen::Attr(screen::kWhite, screen::kBlack));
      FatalStop(report, kExitWindows);
    }
    if (i == 1) report.Screen().WriteInWindow(1, 2, kBannerText, screen::Attr(screen::kBlue, screen::kCyan));
  }
  report.Screen().Refresh();
}

void CloseWindows(Reporter& report) {
  for (int i = 0; i < kWindowsOfARun && report.Screen().WindowCount() > 0; ++i) report.Screen().CloseWindow();
  report.Screen().Refresh();
}

void ActivityWrite(Reporter& report, int row, int col, std::string_view text, std::uint8_t attr) {
  if (WindowsOpen(report))
    report.Screen().WriteInWindow(ActivityIndex(report), row, col, text, attr);
  else
    report.Screen().Write(row, col, text, attr);
  report.Screen().Refresh();
}

void ActivityError(Reporter& report, int row, int col, std::string_view message) {
  NoteError(report, message);
  ActivityWrite(report, row, col, kErrorTag, kErrorTagAttr);
  ActivityWrite(report, row, col + 10, message, kMessageAttr);
}

void ScreenError(Reporter& report, int row, int col, std::string_view message) {
  NoteError(report, message);
  report.Screen().Write(row, col, kErrorTag, kErrorTagAttr);
  report.Screen().Write(row, col + 10, message, kMessageAttr);
  report.Screen().Refresh();
}

}  // namespace quil
