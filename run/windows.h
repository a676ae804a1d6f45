// The screen windows of an inbound run and the screen-writing conventions.
//
//   background      columns 1-80, rows 1-25, 2000 shaded blocks (177) in
//                   light grey on black
//   title bar       columns 2-79, row 2, framed, the banner at its row 1,
//                   column 2 in blue on cyan
//   ActivityWindow  columns 7-72, rows 8-19, framed, " ACTIVITY " in the
//                   top border, white on blue
// Positions in the ActivityWindow count from row 1, column 1 of its text
// area. Before the windows exist and after they are gone, the same writes
// land on the screen at the same row and column.
#pragma once

#include <string_view>

#include "run/reporter.h"
#include "screen/screen.h"

namespace quil {

inline constexpr std::uint8_t kErrorTagAttr = screen::Attr(screen::kLightRed, screen::kBlue);
inline constexpr std::uint8_t kMessageAttr = screen::Attr(screen::kWhite, screen::kBlue);
inline constexpr std::uint8_t kLockAttr = screen::Attr(screen::kYellow, screen::kBlue);
inline constexpr std::string_view kErrorTag = "* ERROR * ";

// Creates the background, the title bar and the ActivityWindow; on failure
// shows "Failed to initialize StackWindows, Status n" and stops with 9.
void OpenWindows(Reporter& report);
// Removes them in reverse order, each restoring what it covered.
void CloseWindows(Reporter& report);
bool WindowsOpen(Reporter& report);

// Writes into the ActivityWindow (or the screen when it is not open).
void ActivityWrite(Reporter& report, int row, int col, std::string_view text,
                   std::uint8_t attr = kMessageAttr);
// "* ERROR * " at (row, col) and the message at (row, col + 10) in the
// ActivityWindow.
void ActivityError(Reporter& report, int row, int col, std::string_view message);
// The same on the screen itself.
void ScreenError(Reporter& report, int row, int col, std::string_view message);

}  // namespace quil
