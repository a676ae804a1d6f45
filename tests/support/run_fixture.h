// Test support: a Run over a temporary directory with a frozen clock.
//
// The run's working directory is the temporary directory itself (QUIL.CFG
// and QUIL.LOG live there) and drive C: is mapped to its subdirectory "c",
// so tests can write DOS paths like C:\IN and host paths alike. The clock
// stands still, so start and stop lines are known in advance.
//
// Header-only on purpose: the test-support library is also linked into the
// layer tests that have no Run, and an archive member that needs the whole
// system would have to be pulled in before quilcore on every link line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/fatal_stop.h"
#include "run/run.h"
#include "tests/support/temp_dir.h"
#include "text/pictures.h"

namespace quil::test {

// 2024-03-05 14:30:00, a Tuesday: the stop line reads
// "Stop Time :  14:30:00  03/05/2024".
inline const DateTime kFixtureNow{2024, 3, 5, 14, 30, 0, 0, 2};

struct RunFixture {
  TempDir dir;
  std::unique_ptr<Run> run;

  explicit RunFixture(platform::Environment env = {}, const DateTime& now = kFixtureNow) {
    WriteFile(dir.Sub("c/.keep"), "");
    if (!env.Get("QUIL_DRIVE_C")) env.Set("QUIL_DRIVE_C", dir.Sub("c"));
    run = std::make_unique<Run>(std::move(env), dir.path());
    run->clock = platform::Clock::Frozen(now);
  }

  // Host path of a file or directory under the temporary directory.
  std::string Path(std::string_view rel) const { return dir.Sub(rel); }
  void Write(std::string_view rel, std::string_view bytes) const { WriteFile(dir.Sub(rel), bytes); }
  // Makes a directory (and its parents) under the temporary directory.
  void MakeDir(std::string_view rel) const { WriteFile(dir.Sub(std::string(rel) + "/.keep"), ""); }

  // The lines of QUIL.LOG, without their CR LF.
  std::vector<std::string> LogLines() const { return CrLfLines(ReadFile(dir.Sub("QUIL.LOG"))); }

  // `length` characters of a screen row from column `col` (1-based).
  std::string ScreenText(int row, int col, std::size_t length) const {
    return run->screen.RowText(row).substr(static_cast<std::size_t>(col - 1), length);
  }
};

// Runs `body`; the exit code of the fatal stop it ended in, or nothing
// when it returned.
template <typename Body>
std::optional<int> StopCodeOf(Body&& body) {
  try {
    body();
  } catch (const FatalStopUnwind& stop) {
    return stop.code;
  }
  return std::nullopt;
}

}  // namespace quil::test
