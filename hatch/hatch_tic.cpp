// The hatch TIC: see hatch_tic.h.
#include "hatch/hatch_tic.h"

#include "formats/tic_writer.h"
#include "inbound/file_crc.h"
#include "outbound/control_file_stop.h"
#include "outbound/control_names.h"
#include "run/log.h"

namespace quil {

std::string WriteHatchTic(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                          const Configuration& config, RunFlags& flags, const HatchValues& hatch,
                          OutboundState& outbound) {
  const bool fromDatabase = flags.fromDatabase;
  std::string directory = fromDatabase ? hatch.directory.Str() : config.infiles.Str();
  HatchTic tic;
  tic.areaName = hatch.areaName.Str();
  tic.fileName = hatch.fileName.Str();
  tic.description = hatch.description.Str();
  tic.crcText = ComputeFileCrc(fs, directory + tic.fileName).value_or("");
  tic.password = config.hatchPassword.Str();

  // Not the name of anything still around: the forwarded copies waiting in
  // OUTFILES, and the area the form found the file in.
  std::vector<std::string> around;
  if (!config.outfiles.Empty()) around.push_back(config.outfiles.Str());
  if (fromDatabase && !hatch.directory.Empty()) around.push_back(hatch.directory.Str());
  std::string name = NextUnusedControlFileName(report, fs, clock, outbound, config.infiles.View(),
                                               fromDatabase ? "WI" : "TK", ".TIC", around);
  flags.fromDatabase = false;
  ControlFileWrittenOrStop(report, WriteHatchTicFile(fs, config, config.infiles.Str() + name, tic));
  // What was written, in the log and where the sysop who hatched it looks.
  const std::string line = "    * Hatched " + tic.fileName + " into " + tic.areaName + ": " +
                           config.infiles.Str() + name + " written";
  LogLine(report, line);
  if (flags.hatchFormSaved) {
    screen::Screen& screen = report.Screen();
    const int row = screen.CursorRow();
    screen.Write(row, 1, line.substr(6), screen::Attr(screen::kLightGray, screen::kBlack));
    screen.MoveCursor(row < screen::Screen::kRows ? row + 1 : row, 1);
    screen.Refresh();
  }
  // The run's screen goes when the run ends: the sysop at the terminal
  // reads what was hatched after it.
  report.TerminalLine("quil: " + line.substr(6));
  return name;
}

}  // namespace quil
