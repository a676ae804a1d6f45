// The help screen: the menu, item pages and their return prompts, and the
// way out with exit code 0.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "run/fatal_stop.h"
#include "app/help_screen.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

struct Help : ::testing::Test {
  test::TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  std::string Row(int row) { return run.screen.RowText(row); }
};

TEST_F(Help, EnterAtTheMenuEndsTheRunWithZeroAndTheStopLine) {
  run.clock = platform::Clock::Frozen(DateTime{2026, 12, 22, 9, 0, 0});
  run.args = {"?"};
  run.screen.PushKeys({screen::kKeyEnter});
  try {
    ReadCommandLine(run);
    FAIL();
  } catch (const FatalStopUnwind& stop) {
    EXPECT_EQ(stop.code, 0);
  }
  EXPECT_EQ(Row(1).substr(0, 40), " QUIL! v3.51 - Quilroad for WILDCAT! 3.x");
  EXPECT_EQ(Row(8).substr(0, 32), "   D]  -D<description file name>");
  EXPECT_EQ(run.screen.At(8, 32).attr, screen::Attr(screen::kYellow, screen::kBlack));
  EXPECT_EQ(test::ReadFile(dir.Sub("QUIL.LOG")),
            std::string(79, ' ') + "\r\nStop Time :  09:00:00  12/22/2026\r\n");
}

TEST_F(Help, PagesAndTheirReturnPrompt) {
  struct Case { int key; int promptRow; std::string row1; } cases[] = {
      {'b', 11, "COMMAND : -A<area name>"},
      {'B', 11, "COMMAND : -A<area name>"},
      {'d', 13, "COMMAND : -D<description file name>"},
      {'E', 10, "COMMAND : -N"},
      {'f', 8, "COMMAND : -T"},
      {'?', 6, "QUIL! Command Line Parameters - general information."},
      {'g', 17, "COMMAND : QUIL.CFG"},
      {'x', 1, "Press <ENTER> to return to the Help menu"},
  };
  const std::string prompt = "Press <ENTER> to return to the Help menu";
  for (const auto& c : cases) {
    WriteHelpPage(run, c.key);
    EXPECT_EQ(Row(1).substr(0, c.row1.size()), c.row1) << char(c.key);
    EXPECT_EQ(Row(c.promptRow).substr(0, prompt.size()), prompt) << char(c.key);
  }
  WriteHelpPage(run, 'a');
  EXPECT_EQ(Row(3).substr(0, 28), "Example Usage : \"QUIL HATCH\"");
  EXPECT_EQ(run.screen.At(3, 1).attr, screen::Attr(screen::kLightCyan, screen::kBlack));
  EXPECT_EQ(run.screen.At(1, 11).attr, screen::Attr(screen::kYellow, screen::kBlack));
}

TEST_F(Help, TypedTextThenEnterReturnsToTheMenu) {
  run.screen.PushKeys({'c', 'x', 'y', screen::kKeyEnter, screen::kKeyEnter});
  ShowHelp(run);
  EXPECT_EQ(Row(3).substr(0, 56), " Select the option you would like more information on : ");
}

}  // namespace
}  // namespace quil
