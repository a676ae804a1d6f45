// The command line: help words, HATCH, the hatch values and two outbound
// switches. Read once, after QUIL.CFG, so INFILES is known.
//
// Every word is upper-cased and matched on its first characters, so
// anything may follow (hatchfile counts as HATCH). The help words count
// only as the first word; words 2 to 7 are tested for the rest; an eighth
// word is never looked at. A value option given twice keeps the later
// value, and a bare "-A" counts as not given.
#pragma once

#include "run/run.h"

namespace quil {

// What the words say, before any check.
struct CommandWords {
  bool help = false;
  bool hatchScreen = false;
  bool noTicCleanup = false;
  bool truncateSent = false;
  std::string areaName;         // -A value, upper case
  std::string fileName;         // -F value
  std::string descriptionFile;  // -D value
};

CommandWords ParseCommandWords(const std::vector<std::string>& args);

// Reads run.args into the run flags and hatch values; shows the help
// screen (exit 0) and makes the command-line hatch checks (exit 1).
void ReadCommandLine(Run& run);

}  // namespace quil
