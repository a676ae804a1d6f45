// The area manager's commands worked against a configuration: the reply,
// the lines of QUIL.CFG to change, what is logged; and the rewritten file
// read again.
#include <filesystem>
#include <gtest/gtest.h>

#include "config/config_check.h"
#include "config/config_rewrite.h"
#include "filefix/area_manager.h"
#include "platform/file.h"
#include "tests/config/config_test_support.h"

namespace quil::test {
namespace {

// Lines 10 and 11 the links; UTILS is linked (mandatory), GAMES is for
// level 20, NODES for group N, TOOLS for everybody; 1:109/100 feeds them all.
const std::string kLinks = "CRC ON\r\nLINK 1:109/100 UP *\r\nLINK 1:109/200 DOWN - FILEFIX Sesame LEVEL 10 GROUPS AB";
const std::string kAreas =
    "AREA C:\\FILES\\UTIL UTILS 5\r\nLOCAL MANDATORY ON\r\nLOCAL DESCRIPTION Utilities\r\n1:109/100\r\n1:109/200\r\n"
    "AREA C:\\FILES\\GAMES GAMES 6\r\nLOCAL LEVEL 20\r\n1:109/100\r\n"
    "AREA C:\\FILES\\NODES NODES 7\r\nLOCAL GROUP N\r\n1:109/100\r\n"
    "AREA C:\\FILES\\TOOLS TOOLS 8\r\n1:109/100\r\nLOCAL CRC OFF\r\n"
    "; the end\r\n";

class AreaManagerTest : public ConfigTest {
 protected:
  AreaManagerResult Work(const std::vector<std::string>& commands, const AreaFileLister& files = {}) {
    const LinkLine* link = Cfg().FindLink("1:109/200");
    EXPECT_NE(link, nullptr);
    return WorkAreaRequest(Cfg(), Links(), *link, commands, files);
  }
};

TEST_F(AreaManagerTest, CommandsAreWorkedTopDownWithTheirReasons) {
  ASSERT_EQ(Read(GoodConfig("", kLinks, kAreas)), std::nullopt);
  struct Case {
    std::vector<std::string> commands;
    std::vector<std::string> reply;
    std::vector<std::string> log;
    std::size_t edits = 0;  // a change undone in the same request is none
  } cases[] = {
      {{"+tools", "TOOLS", "-UTILS", "+GAMES", "+NODES", "+NOPE"},
       {"+TOOLS: linked", "+TOOLS: already linked", "-UTILS: mandatory, refused",
        "+GAMES: not for your level or groups, refused", "+NODES: not for your level or groups, refused",
        "+NOPE: no such area, refused"},
       {"1:109/200 linked to TOOLS"},
       1},
      {{"+*", "-T*", "-tools"},
       {"+TOOLS: linked", "-TOOLS: unlinked", "-TOOLS: not linked"},
       {"1:109/200 linked to TOOLS", "1:109/200 unlinked from TOOLS"}},
      {{"%LIST", "%QUERY", "%UNLINKED", "%LIST G*"},
       {"* UTILS                         Utilities", "  TOOLS", "* UTILS                         Utilities",
        "  TOOLS", "(no area)"},
       {}},
      {{"%PAUSE", "%pause", "%BOGUS", "", "%RESUME"},
       {"%PAUSE: nothing is sent to you until %RESUME", "%PAUSE: already paused",
        "%BOGUS: unknown command, refused (%HELP lists the commands)", "%RESUME: files are sent to you again"},
       {"1:109/200 paused", "1:109/200 resumed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands.front());
    AreaManagerResult r = Work(c.commands);
    EXPECT_EQ(r.reply, c.reply);
    EXPECT_EQ(r.log, c.log);
    EXPECT_EQ(r.edits.size(), c.edits);
  }
  // The only link of an area cannot leave it: the block would hold no link.
  Cfg() = Configuration{};
  Links().clear();
  ASSERT_EQ(Read(GoodConfig("", kLinks, kAreas + "AREA C:\\FILES\\MINE MINE 9\r\n1:109/200\r\n")), std::nullopt);
  EXPECT_EQ(Work({"-MINE"}).reply, std::vector<std::string>{"-MINE: you are its only link, refused"});
}

// What the lister stands for: UTILS holds three files newest first, TOOLS
// none, GAMES' directory is gone.
std::optional<std::vector<AreaFile>> ListedFiles(std::string_view tag) {
  if (tag == "UTILS") return std::vector<AreaFile>{{"NEW.ZIP", "/u/", 3}, {"MID.ZIP", "/u/", 2}, {"OLD.ZIP", "/u/", 1}};
  if (tag == "TOOLS") return std::vector<AreaFile>{};
  return std::nullopt;
}

TEST_F(AreaManagerTest, ResendsAndRescansSendTheAreasFilesOnlyToALinkedLink) {
  std::filesystem::create_directories(f.run->fs.Resolve("C:\\FILES\\GONE").value());
  ASSERT_EQ(Read(GoodConfig("", kLinks, kAreas + "AREA C:\\FILES\\GONE GONE P\r\n1:109/100\r\n1:109/200\r\n")),
            std::nullopt);
  struct Case {
    std::vector<std::string> commands;
    std::vector<std::string> reply;
    std::vector<std::string> sent;  // tag/name
  } cases[] = {
      {{"%RESEND mid.zip utils", "%RESEND NOPE.ZIP UTILS", "%RESEND ../QUIL.CFG UTILS", "%RESEND X.ZIP TOOLS",
        "%RESEND X.ZIP NOPE", "%RESEND MID.ZIP"},
       {"%RESEND mid.zip UTILS: sent", "%RESEND NOPE.ZIP UTILS: no such file in UTILS, refused",
        "%RESEND ../QUIL.CFG UTILS: not a file name, refused",
        "%RESEND X.ZIP TOOLS: you are not linked to TOOLS, refused", "%RESEND X.ZIP NOPE: no such area, refused",
        "%RESEND: FILE and AREA wanted (%RESEND FILE AREA), refused"},
       {"UTILS/MID.ZIP"}},
      {{"%RESCAN UTILS 2", "%RESCAN UTILS", "%RESCAN UTILS 0", "%RESCAN GONE 1"},
       {"%RESCAN UTILS: 2 files sent: NEW.ZIP, MID.ZIP", "%RESCAN UTILS: 3 files sent: NEW.ZIP, MID.ZIP, OLD.ZIP",
        "%RESCAN UTILS: the number of files is no number from 1, refused",
        "%RESCAN GONE: the files of GONE are not kept here, refused"},
       {"UTILS/NEW.ZIP", "UTILS/MID.ZIP", "UTILS/NEW.ZIP", "UTILS/MID.ZIP", "UTILS/OLD.ZIP"}},
      // Linked in the same line, then rescanned; refused areas get nothing.
      {{"+TOOLS,R=5", "+GAMES,R=1", "+UTILS,R=1"},
       {"+TOOLS: linked", "+TOOLS,R: TOOLS holds no file", "+GAMES: not for your level or groups, refused",
        "+UTILS: already linked", "+UTILS,R: 1 file sent: NEW.ZIP"},
       {"UTILS/NEW.ZIP"}},
      {{"%PAUSE", "%RESEND NEW.ZIP UTILS"}, {"%PAUSE: nothing is sent to you until %RESUME",
                                             "%RESEND NEW.ZIP UTILS: you are paused, refused (%RESUME first)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands.front());
    AreaManagerResult r = Work(c.commands, ListedFiles);
    EXPECT_EQ(r.reply, c.reply);
    std::vector<std::string> sent;
    for (const FileToSend& s : r.sends) sent.push_back(s.areaTag + "/" + s.file.name);
    EXPECT_EQ(sent, c.sent);
    // Every file sent is logged.
    std::size_t logged = 0;
    for (const std::string& line : r.log) logged += line.find(" sent again to 1:109/200") != std::string::npos;
    EXPECT_EQ(logged, c.sent.size());
  }
  // A cap on what one request can queue.
  std::vector<AreaFile> many(kRescanCap + 5, AreaFile{"F", "/u/", 0});
  AreaManagerResult capped =
      Work({"%RESCAN UTILS 999999"}, [&](std::string_view) { return std::optional<std::vector<AreaFile>>(many); });
  EXPECT_EQ(capped.sends.size(), static_cast<std::size_t>(kRescanCap));
  // Without a way to the files nothing is sent.
  EXPECT_EQ(Work({"%RESCAN UTILS"}).reply,
            std::vector<std::string>{"%RESCAN UTILS: files cannot be sent from here, refused"});
}

TEST_F(AreaManagerTest, TheRewrittenFileDiffersOnlyInTheChangedLinesAndIsClean) {
  const std::string before = GoodConfig("", kLinks, kAreas);
  ASSERT_EQ(Read(before), std::nullopt);
  AreaManagerResult r = Work({"+TOOLS", "%PAUSE"});
  ASSERT_TRUE(RewriteConfiguration(f.run->fs, r.edits).ok());
  std::string after;
  ASSERT_TRUE(platform::ReadWholeFile(f.run->fs, "QUIL.CFG", after).ok());
  std::string want = before;
  want.replace(want.find("GROUPS AB"), 9, "GROUPS AB PAUSED");
  // After the last node line, not after the LOCAL line below it.
  want.replace(want.find("1:109/100\r\nLOCAL CRC OFF"), 11, "1:109/100\r\n1:109/200\r\n");
  EXPECT_EQ(after, want);

  // The areas' directories are there, so the check has nothing to say of them.
  for (const char* dir : {"C:\\FILES\\UTIL", "C:\\FILES\\GAMES", "C:\\FILES\\NODES", "C:\\FILES\\TOOLS"})
    std::filesystem::create_directories(f.run->fs.Resolve(dir).value());
  Findings findings = CheckConfigurationFile(f.run->fs, Cfg(), Links());
  for (const Finding& finding : findings.list) ADD_FAILURE() << finding.Text();
  std::vector<std::string> paused;
  for (const NodeLink& l : Links())
    if (l.paused) paused.push_back(l.Area().areaName.Str());
  EXPECT_EQ(paused, (std::vector<std::string>{"UTILS", "TOOLS"}));

  // And back: the new node line goes, PAUSED goes.
  AreaManagerResult back = Work({"-TOOLS", "%RESUME"});
  ASSERT_TRUE(RewriteConfiguration(f.run->fs, back.edits).ok());
  ASSERT_TRUE(platform::ReadWholeFile(f.run->fs, "QUIL.CFG", after).ok());
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace quil::test
