// quil in a real terminal: the windows of an inbound run, the help screen
// and the hatch form, driven through tmux over the demo BBS tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace quil {
namespace {

using test::TmuxSession;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::string src = QUIL_SOURCE_DIR, bin = QUIL_BINARY_DIR;
    std::string make = "python3 " + test::ShellQuote(src + "/demo/make_tree.py") + " " +
                       test::ShellQuote(dir.path()) + " >/dev/null && " +
                       test::ShellQuote(bin + "/quildb") + " create " +
                       test::ShellQuote(dir.Sub("c/wc30/db/ALLFILES")) + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }

  // The shell command that runs quil with `args` in the demo tree.
  std::string Quil(const std::string& args, const std::string& env = "") const {
    return "cd " + test::ShellQuote(dir.path()) + " && QUIL_DRIVE_C=" + test::ShellQuote(dir.Sub("c")) +
           " WCNODEID=1 " + env + " " + test::ShellQuote(std::string(QUIL_BINARY_DIR) + "/quil") + " " +
           args;
  }
  std::string Log() const { return test::ReadFile(dir.Sub("QUIL.LOG")); }
  bool Exists(const std::string& rel) const { return test::Exists(dir.Sub(rel)); }

  test::TempDir dir;
};

TEST_F(TerminalTest, InboundRunShowsItsWindowsAndGivesTheTerminalBack) {
  TmuxSession s(Quil(""));
  ASSERT_TRUE(s.WaitFor(" ACTIVITY ")) << s.ScreenText();
  std::string during = s.ScreenText();
  EXPECT_NE(during.find("QUIL v3.51 - Quilroad"), std::string::npos) << during;
  EXPECT_NE(during.find("\u2592\u2592\u2592"), std::string::npos) << during;  // the shaded background
  ASSERT_TRUE(s.WaitFor("EXIT=0", 20)) << s.ScreenText();
  std::string after = s.ScreenText();
  EXPECT_EQ(after.find("\u2592"), std::string::npos) << after;  // the shell's screen is back
  EXPECT_NE(Log().find("Stop Time :"), std::string::npos);
  // The demo's refusal reaches standard error once the terminal is the
  // shell's again, not torn into the windows (where it would vanish with
  // them).
  EXPECT_EQ(during.find("quil: "), std::string::npos) << during;
  EXPECT_NE(after.find("quil: refused BADPASS.ZIP in area UTILS from 1:109/100"), std::string::npos) << after;
}

TEST_F(TerminalTest, HelpMenuPagesAndEnterEndTheRunWithZero) {
  TmuxSession s(Quil("'?'"));  // quoted: the shell would expand a bare ?
  ASSERT_TRUE(s.WaitFor("enter an item to view")) << s.ScreenText();
  auto menu = s.Screen();
  ASSERT_GE(menu.size(), 15u);
  EXPECT_EQ(menu[0], " QUIL! v3.51 - Quilroad for WILDCAT! 3.x");
  EXPECT_EQ(menu[7], "   D]  -D<description>");
  EXPECT_EQ(menu[10], "   G]  --check, --help, --version, RETOSS, LOGTIMES, HOLDDAYS");
  EXPECT_EQ(menu[11], "   H]  QUIL.CFG addresses, node flags, announcements.");
  EXPECT_EQ(menu[14], " Press <ENTER> to exit, or enter an item to view :");

  s.Text("b");
  ASSERT_TRUE(s.WaitFor("COMMAND : -A<area name>")) << s.ScreenText();
  auto page = s.Screen();
  EXPECT_EQ(page[2], "Example Usage : \"QUIL -Asoftdist -Fnodelist.zip -D@nodelist.txt\"");
  EXPECT_EQ(page[10], "Press <ENTER> to return to the Help menu");
  s.Text("typed");
  s.Keys("Enter");
  ASSERT_TRUE(s.WaitFor("enter an item to view")) << s.ScreenText();
  s.Keys("Enter");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.ScreenText();
  EXPECT_FALSE(Exists("QUIL.LOG"));  // the help screen is no run
}

TEST_F(TerminalTest, HatchFormLeftWithEscapeHatchesNothing) {
  TmuxSession s(Quil("HATCH"));
  ASSERT_TRUE(s.WaitFor("Quilroad Hatch v3.51")) << s.ScreenText();
  auto form = s.Screen();
  EXPECT_NE(form[6].find("Filename to hatch:"), std::string::npos) << form[6];
  EXPECT_NE(form[15].find("ESC -> EXIT (do not hatch)"), std::string::npos) << form[15];
  EXPECT_NE(form[15].find("F10 -> SAVE (hatch file)"), std::string::npos) << form[15];
  s.Keys("Escape");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.ScreenText();
  EXPECT_EQ(Log().find("Start Processing"), std::string::npos);  // no inbound run
  EXPECT_TRUE(Exists("c/in/DEMO0001.TIC"));
}

TEST_F(TerminalTest, HatchFormSavedForAFileInInfilesWritesATkTic) {
  TmuxSession s(Quil("HATCH"));
  ASSERT_TRUE(s.WaitFor("Quilroad Hatch v3.51")) << s.ScreenText();
  s.Text("ziptool.zip");
  s.Keys("Tab Tab");
  s.Text("Archive tool, hatched");
  s.Keys("Tab");
  s.Text("utils");
  s.Keys("F10");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.ScreenText();
  // What was written, left on the terminal after the form's screen is gone.
  EXPECT_NE(s.ScreenText().find("quil: Hatched ZIPTOOL.ZIP into UTILS: C:\\IN\\TK"), std::string::npos)
      << s.ScreenText();
  EXPECT_EQ(Log().find("Start Processing"), std::string::npos);  // the TIC waits for the next run
  // The TIC is named TK + six digits.
  bool tk = false;
  FILE* ls = ::popen(("ls " + test::ShellQuote(dir.Sub("c/in"))).c_str(), "r");
  char name[256];
  std::string tic;
  while (ls && std::fgets(name, sizeof name, ls)) {
    std::string n(name);
    n.pop_back();
    if (n.rfind("TK", 0) == 0 && n.size() == 12 && n.substr(8) == ".TIC") {
      tk = true;
      tic = test::ReadFile(dir.Sub("c/in/" + n));
    }
  }
  if (ls) ::pclose(ls);
  ASSERT_TRUE(tk);
  EXPECT_EQ(tic.substr(0, 12), "Area UTILS\r\n");
  EXPECT_NE(tic.find("Desc Archive tool, hatched\r\n"), std::string::npos) << tic;
  EXPECT_NE(tic.find("Pw HATCHME\r\n"), std::string::npos) << tic;
}

TEST_F(TerminalTest, HatchFormFoundInTheDatabaseIsProcessedAtOnce) {
  {  // a first run tosses ZIPTOOL.ZIP into file area 1
    TmuxSession first(Quil(""));
    ASSERT_TRUE(first.WaitFor("EXIT=0", 20)) << first.ScreenText();
  }
  TmuxSession s(Quil("HATCH"));
  ASSERT_TRUE(s.WaitFor("Quilroad Hatch v3.51")) << s.ScreenText();
  s.Text("ziptool.zip");
  s.Keys("Tab");
  s.Text("1");
  s.Keys("Tab");
  ASSERT_TRUE(s.WaitFor("A handy archive tool, version 2")) << s.ScreenText();  // from the record
  s.Keys("Tab");
  s.Text("utils");
  s.Keys("F10");
  ASSERT_TRUE(s.WaitFor("EXIT=0", 20)) << s.ScreenText();
  std::string log = Log();
  std::size_t start = log.find(" Start Processing : WI");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_NE(log.find("    * Working WITH : ZIPTOOL.ZIP", start), std::string::npos) << log;
  EXPECT_EQ(log.find("    * Deleted : WI", start), std::string::npos) << log;
  // The BBS's copy is the hatched file: sent again, never removed as a
  // duplicate of the first run's.
  EXPECT_EQ(log.find("is a duplicate", start), std::string::npos) << log;
  EXPECT_TRUE(Exists("c/wc30/files/util/ZIPTOOL.ZIP")) << log;
}

// A file area FILEAREA.DAT does not have, or no FILEAREA.DAT at all: the
// form says so, F10 saves nothing, and the sysop gives another area (or
// leaves); the run goes on to the hatch.
TEST_F(TerminalTest, HatchFormAreaTheBbsCannotPlaceLetsTheSysopGoOn) {
  {  // a first run tosses ZIPTOOL.ZIP into file area 1
    TmuxSession first(Quil(""));
    ASSERT_TRUE(first.WaitFor("EXIT=0", 20)) << first.ScreenText();
  }
  TmuxSession s(Quil("HATCH"));
  ASSERT_TRUE(s.WaitFor("Quilroad Hatch v3.51")) << s.ScreenText();
  s.Text("ziptool.zip");
  s.Keys("Tab");
  s.Text("1");
  s.Keys("Tab");
  ASSERT_TRUE(s.WaitFor("A handy archive tool, version 2")) << s.ScreenText();  // from the record
  s.Keys("Tab");
  s.Text("utils");
  s.Keys("Up Up");  // back to the area field, its cursor on the first digit
  s.Text("999");
  s.Keys("Tab");
  ASSERT_TRUE(s.WaitFor("File area 999 cannot be read from FILEAREA.DAT!")) << s.ScreenText();
  s.Keys("F10");  // refused: the cursor stays in the area field
  s.Keys("DC DC DC");
  s.Text("0");
  s.Keys("Tab");
  ASSERT_TRUE(s.WaitFor("There is no file area 0 in FILEAREA.DAT!")) << s.ScreenText();
  s.Keys("DC");
  s.Text("1");
  s.Keys("Tab");
  ASSERT_TRUE(s.WaitFor("A handy archive tool, version 2")) << s.ScreenText();
  s.Keys("F10");
  ASSERT_TRUE(s.WaitFor("EXIT=0", 20)) << s.ScreenText();
  std::string log = Log();
  const std::string unread = "    * Hatch form, file area 999: Unable to read the correct file area record!!\r\n";
  const std::size_t first = log.find(unread);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(unread, first + 1), std::string::npos) << "logged once, F10 or not\n" << log;
  EXPECT_NE(log.find("    * Hatch form, file area 0: Unable to position to the correct file area number!!"),
            std::string::npos)
      << log;
  std::size_t start = log.find(" Start Processing : WI");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_NE(log.find("    * Working WITH : ZIPTOOL.ZIP", start), std::string::npos) << log;
  EXPECT_TRUE(Exists("c/wc30/files/util/ZIPTOOL.ZIP")) << log;

  // Without FILEAREA.DAT: said on the form; ESC leaves with 0.
  std::filesystem::rename(dir.Sub("c/wc30/FILEAREA.DAT"), dir.Sub("c/wc30/FILEAREA.OLD"));
  TmuxSession gone(Quil("HATCH"));
  ASSERT_TRUE(gone.WaitFor("Quilroad Hatch v3.51")) << gone.ScreenText();
  gone.Text("ziptool.zip");
  gone.Keys("Tab");
  gone.Text("1");
  gone.Keys("Tab");
  ASSERT_TRUE(gone.WaitFor("FILEAREA.DAT not found in the WILDCAT! directory!")) << gone.ScreenText();
  gone.Keys("Escape");
  ASSERT_TRUE(gone.WaitFor("EXIT=0")) << gone.ScreenText();
}

TEST_F(TerminalTest, HatchFormWithARequiredFieldEmptyDoesNotSave) {
  TmuxSession s(Quil("HATCH"));
  ASSERT_TRUE(s.WaitFor("Quilroad Hatch v3.51")) << s.ScreenText();
  s.Text("ziptool.zip");
  s.Keys("Tab Tab F10");  // description and area name still empty
  ASSERT_TRUE(s.WaitFor("Description must be filled in!")) << s.ScreenText();
  s.Keys("Escape");
  ASSERT_TRUE(s.WaitFor("EXIT=0")) << s.ScreenText();
  FILE* ls = ::popen(("ls " + test::ShellQuote(dir.Sub("c/in")) + " | grep -c '^TK'").c_str(), "r");
  char count[16] = "0";
  if (ls) {
    if (!std::fgets(count, sizeof count, ls)) count[0] = '0';
    ::pclose(ls);
  }
  EXPECT_EQ(std::string(count).substr(0, 1), "0");
}

}  // namespace
}  // namespace quil
