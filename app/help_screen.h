// The help screen of the command-line options: a menu, a page per item and
// the way back. Returns when the user presses Enter at the menu.
#pragma once

#include <string>

#include "screen/screen.h"

namespace quil {

void ShowHelp(screen::Screen& screen);

// Every page as plain text, for a run without a terminal.
[[nodiscard]] std::string HelpText();

// Clears the screen and writes the page of a key (A to F and ?, any case)
// with its return prompt; a key without a page gets the prompt alone.
void WriteHelpPage(screen::Screen& screen, int key);

}  // namespace quil
