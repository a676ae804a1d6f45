// A control file that cannot be written stops the run with code 2, its
// name and error number on the screen and in the log.
#include <gtest/gtest.h>

#include <string>

#include "formats/control_file.h"
#include "outbound/control_file_stop.h"
#include "run/fatal_stop.h"
#include "run/windows.h"
#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

using test::TempDir;

TEST(ControlFileStop, AControlFileInAMissingDirectoryStopsWithTwoAndTheErrorNumber) {
  TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  run.clock = platform::Clock::Frozen(DateTime{2026, 12, 22, 8, 5, 3});
  OpenWindows(run);
  std::string name = "NOWHERE\\TK000001.TIC";  // relative to the working directory
  ControlFile out = CreateControlFile(run.fs, name);
  const platform::Status written = out.Finish();
  EXPECT_EQ(test::StopCodeOf([&] { ControlFileWrittenOrStop(run, written); }), kExitControlFile);
  // Row 8 of the ActivityWindow is screen row 15; its text area starts at
  // column 7, so column 13 of the window is screen column 19.
  std::string row = run.screen.RowText(15);
  EXPECT_EQ(row.substr(8, 10), "* ERROR * ");
  EXPECT_EQ(row.substr(18, 54), "Unable to create NOWHERE\\TK000001.TIC - aborting.  IOR") << row;
  // The window clips the rest at its right edge: its frame stays.
  EXPECT_EQ(run.screen.At(15, 73).ch, run.screen.At(14, 73).ch);
  // A stop's message reaches the log too: a batch run has no screen.
  const std::vector<std::string> log = test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG")));
  EXPECT_EQ(log[0], "Unable to create NOWHERE\\TK000001.TIC - aborting.  IOResult = 3");
  EXPECT_EQ(log.back(), StopLine(run.clock));
}

TEST(ControlFileStop, AWrittenControlFileGoesOnWithTheRun) {
  TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  EXPECT_EQ(test::StopCodeOf([&] { ControlFileWrittenOrStop(run, platform::Status()); }), std::nullopt);
}

}  // namespace
}  // namespace quil
