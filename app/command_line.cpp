// The command line: see command_line.h.
#include "app/command_line.h"

#include "run/fatal_stop.h"
#include "app/help_screen.h"
#include "hatch/command_line_hatch.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kWordsRead = 7;

// Keeps a value option's text unless it is empty (a bare "-A" is no -A).
void TakeValue(std::string& target, const std::string& word) {
  std::string value = word.substr(2);
  if (!value.empty()) target = value;
}

void ApplyWord(CommandWords& words, const std::string& word) {
  if (StartsWith(word, "HATCH")) words.hatchScreen = true;
  else if (StartsWith(word, "-A")) TakeValue(words.areaName, word);
  else if (StartsWith(word, "-F")) TakeValue(words.fileName, word);
  else if (StartsWith(word, "-D")) TakeValue(words.descriptionFile, word);
  else if (StartsWith(word, "-N")) words.noTicCleanup = true;
  else if (StartsWith(word, "-T")) words.truncateSent = true;
}

bool IsHelpWord(const std::string& word) {
  return StartsWith(word, "?") || StartsWith(word, "-?") || StartsWith(word, "/?");
}

}  // namespace

CommandWords ParseCommandWords(const std::vector<std::string>& args) {
  CommandWords words;
  if (args.empty() || args[0].empty()) return words;
  std::string first = Upper(args[0]);
  if (IsHelpWord(first)) {
    words.help = true;
    return words;
  }
  ApplyWord(words, first);
  for (std::size_t i = 1; i < args.size() && i < kWordsRead; ++i) {
    if (args[i].empty()) continue;
    ApplyWord(words, Upper(args[i]));
  }
  return words;
}

void ReadCommandLine(Run& run) {
  run.flags.noTicCleanup = false;
  run.flags.truncateSent = false;
  run.flags.hatchScreen = false;
  run.flags.hatchCommandLine = false;

  CommandWords words = ParseCommandWords(run.args);
  if (words.help) {
    ShowHelp(run.screen);
    FatalStop(run, kExitOk);
  }
  run.flags.hatchScreen = words.hatchScreen;
  run.flags.noTicCleanup = words.noTicCleanup;
  run.flags.truncateSent = words.truncateSent;
  run.hatch.areaName = words.areaName;
  run.hatch.fileName = words.fileName;
  run.hatch.descriptionFile = words.descriptionFile;
  CheckCommandLineHatch(run);
}

}  // namespace quil
