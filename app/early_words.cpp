// The words answered before a run: see early_words.h.
#include "app/early_words.h"

#include <functional>

#include "app/check_mode.h"
#include "app/command_line.h"
#include "app/filefix_mode.h"
#include "app/help_screen.h"
#include "app/queue_mode.h"
#include "app/report_command.h"
#include "inbound/traffic.h"
#include "platform/console.h"
#include "run/fatal_stop.h"

namespace quil {
namespace {

using Output = std::function<void(std::string_view)>;

// Calling an empty std::function throws, so a Run without an output set drops the text instead.
// Err does the same for standard error.
void Out(const Output& standardOutput, std::string_view text) {
  if (standardOutput) standardOutput(text);
}

void Err(const Output& standardError, std::string_view text) {
  if (standardError) standardError(text);
}

// The help screen where somebody can read it and press keys; the same
// pages as plain text for a pipe or a log.
void ShowHelpWhereRead(screen::Screen& screen, const Output& standardOutput) {
  // The terminal is attached only if the first test finds an interactive one. If either fails,
  // control falls through to the plain text, so the help is given in every case.
  if (platform::InteractiveTerminal() && screen.AttachTerminal()) {
    screen.HideCursor();
    ShowHelp(screen);
    // Undone in the reverse order, while the screen is still attached.
    screen.RestoreCursor();
    screen.DetachTerminal();
    return;
  }
  Out(standardOutput, HelpText());
}

// -c DIR, else QUIL_DIR: the run works on that directory, relative paths
// (QUIL.CFG's too) taken from there as for a run started in it. An error
// text when it is no directory.
std::string EnterRunDirectory(Run& run, const CommandWords& words) {
  const bool given = !words.directory.empty();
  const std::string dir = given ? words.directory : run.env.GetOr("QUIL_DIR");
  if (dir.empty()) return {};
  const std::string host = dir.front() == '/' ? dir : run.fs.WorkingDirectory() + "/" + dir;
  if (!run.fs.DirectoryExists(host))
    return std::string(given ? "-c " : "QUIL_DIR=") + dir + ": no such directory (it must hold QUIL.CFG)";
  run.fs = platform::FileSystem(run.env, host);
  return {};
}

}  // namespace

std::string UsageText() {
  return "usage: quil [-N] [-T]                   toss what arrived (the inbound run)\n"
         "       quil RETOSS | -R                 refused control files (*.BFF) back, then the inbound run\n"
         "       quil HATCH                       hatch a file with the full-screen form\n"
         "       quil -A<area> -F<file> -D<desc>  hatch a file from the command line\n"
         "       quil --check                     check QUIL.CFG and the BBS files; change nothing\n"
         "       quil report [--days N] [--area TAG] [--link ADDRESS] [--json | --html FILE]\n"
         "                                        the traffic of the last days (QUIL.DB)\n"
         "       quil queue [ADDRESS]             what waits in the outbound, per link or for one\n"
         "       quil filefix ADDRESS COMMAND...  the area manager for a link: +TAG -TAG %LIST %HELP ...\n"
         "       quil -c <dir> ...                work on <dir>, which holds QUIL.CFG (or QUIL_DIR=<dir>)\n"
         "       quil '?'                         the help pages (plain text without a terminal)\n"
         "       quil --help | -h                 this text\n"
         "       quil --version | -V              the version line\n"
         "\n"
         "  -N  keep the control files of sent files      -T  truncate sent passthrough files\n"
         "\n"
         "QUIL works in the directory that holds QUIL.CFG and QUIL.LOG: -c, QUIL_DIR or the current one.\n"
         "Exit codes: 0 done, 2 usage error, others as in quil(1).\n";
}

std::optional<int> AnswerEarlyWords(Run& run) {
  // The report has words of its own.
  if (AsksForReport(run.args))
    return RunReport({run.args.begin() + 1, run.args.end()}, TrafficRecordPath(run.fs, run.logName), run.clock.NowUnix(),
                     run.standardOutput, run.standardError);
  // So has the queue's listing, which works on QUIL_DIR as a run does.
  if (AsksForQueue(run.args)) {
    if (std::string error = EnterRunDirectory(run, CommandWords{}); !error.empty()) {
      Err(run.standardError, "quil: " + error + "\n");
      return kExitUsage;
    }
    return RunQueueMode(run, {run.args.begin() + 1, run.args.end()});
  }
  CommandWords words = ParseCommandWords(run.args);
  if (words.usage) {
    Out(run.standardOutput, UsageText());
    return kExitOk;
  }
  if (words.version) {
    Out(run.standardOutput, std::string(kBannerText) + "\n");
    return kExitOk;
  }
  if (words.help) {
    ShowHelpWhereRead(run.screen, run.standardOutput);
    return kExitOk;
  }
  if (!words.usageError.empty()) {
    Err(run.standardError, "quil: " + words.usageError + "\nTry 'quil --help' for the options.\n");
    return kExitUsage;
  }
  // The form waits for keys nobody can press: under a mailer or a timer
  // it would hang or end without a word.
  if (words.hatchScreen && !platform::InteractiveTerminal()) {
    Err(run.standardError,
        "quil: HATCH needs a terminal for its form; without one, hatch with -A<area> -F<file> -D<description>\n");
    return kExitUsage;
  }
  if (std::string error = EnterRunDirectory(run, words); !error.empty()) {
    Err(run.standardError, "quil: " + error + "\n");
    return kExitUsage;
  }
  if (words.check) return RunCheckMode(run);
  if (words.fileFix) return RunFileFixMode(run, words.fileFixAddress, words.fileFixCommands);
  return std::nullopt;
}

}  // namespace quil
