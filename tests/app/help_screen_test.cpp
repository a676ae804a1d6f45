// The help screen: the menu, item pages and their return prompts, and the
// way out with exit code 0.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/early_words.h"
#include "app/help_screen.h"
#include "run/fatal_stop.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

struct Help : ::testing::Test {
  test::TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  std::string Row(int row) { return run.screen.RowText(row); }
};

TEST_F(Help, EnterAtTheMenuReturns) {
  run.screen.PushKeys({screen::kKeyEnter});
  ShowHelp(run.screen);
  EXPECT_EQ(Row(1).substr(0, 40), " QUIL! v3.51 - Quilroad for WILDCAT! 3.x");
  EXPECT_EQ(Row(8).substr(0, 22), "   D]  -D<description>");
  EXPECT_EQ(run.screen.At(8, 22).attr, screen::Attr(screen::kYellow, screen::kBlack));
  EXPECT_EQ(Row(11).substr(0, 12), "   G]  --che");
  EXPECT_EQ(Row(12).substr(0, 12), "   H]  QUIL.");
  EXPECT_EQ(Row(15).substr(0, 13), " Press <ENTER");
}

// Without a terminal the help word prints every page as plain text, needs
// no QUIL.CFG and writes no log.
TEST_F(Help, WithoutATerminalThePagesArePlainText) {
  std::string out;
  run.standardOutput = [&out](std::string_view t) { out += t; };
  run.args = {"?"};
  EXPECT_EQ(AnswerEarlyWords(run), std::optional<int>(0));
  for (const char* want : {"COMMAND : HATCH", "COMMAND : -D<description>", "COMMAND : -T",
                           "general information.", "quil --check", "LOGTIMES"})
    EXPECT_NE(out.find(want), std::string::npos) << want;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // no terminal codes
  EXPECT_FALSE(test::Exists(dir.Sub("QUIL.LOG")));
}

TEST_F(Help, PagesAndTheirReturnPrompt) {
  struct Case { int key; int promptRow; std::string row1; } cases[] = {
      {'b', 11, "COMMAND : -A<area name>"},
      {'B', 11, "COMMAND : -A<area name>"},
      {'c', 12, "COMMAND : -F<file name>"},
      {'d', 13, "COMMAND : -D<description>"},
      {'E', 10, "COMMAND : -N"},
      {'f', 8, "COMMAND : -T"},
      {'?', 6, "QUIL! Command Line Parameters - general information."},
      {'h', 19, "COMMAND : QUIL.CFG"},
      {'x', 1, "Press <ENTER> to return to the Help menu"},
  };
  const std::string prompt = "Press <ENTER> to return to the Help menu";
  for (const auto& c : cases) {
    WriteHelpPage(run.screen, c.key);
    EXPECT_EQ(Row(1).substr(0, c.row1.size()), c.row1) << char(c.key);
    EXPECT_EQ(Row(c.promptRow).substr(0, prompt.size()), prompt) << char(c.key);
  }
  WriteHelpPage(run.screen, 'a');
  EXPECT_EQ(Row(3).substr(0, 28), "Example Usage : \"QUIL HATCH\"");
  EXPECT_EQ(run.screen.At(3, 1).attr, screen::Attr(screen::kLightCyan, screen::kBlack));
  EXPECT_EQ(run.screen.At(1, 11).attr, screen::Attr(screen::kYellow, screen::kBlack));
}

TEST_F(Help, TypedTextThenEnterReturnsToTheMenu) {
  run.screen.PushKeys({'c', 'x', 'y', screen::kKeyEnter, screen::kKeyEnter});
  ShowHelp(run.screen);
  EXPECT_EQ(Row(3).substr(0, 56), " Select the option you would like more information on : ");
}

}  // namespace
}  // namespace quil
