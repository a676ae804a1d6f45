// The command line as a batch caller meets it: options answered before a
// run, usage errors, and a stop's messages reaching QUIL.LOG and standard
// error when no terminal is there.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/inbound/toss_tree.h"
#include "tests/support/program_run.h"

namespace quil {
namespace {

using test::RunQuil;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// In an empty directory: none of these may read QUIL.CFG, take the lock or
// write a log.
TEST(Cli, OptionsAnsweredBeforeARun) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;  // a part each must hold; empty: must be empty
  } cases[] = {
      {{"--help"}, 0, "usage: quil", ""},
      {{"-h"}, 0, "quil --check", ""},
      {{"--version"}, 0, "QUIL v3.51 - Quilroad\n", ""},
      {{"-V"}, 0, "QUIL v3.51", ""},
      {{"-N", "--version"}, 0, "QUIL v3.51", ""},
      {{"?"}, 0, "COMMAND : -A<area name>", ""},
      {{"--frobnicate"}, 2, "", "quil: unknown option --frobnicate\n"},
      {{"-N", "-x"}, 2, "", "quil: unknown option -x\n"},
      {{"-A"}, 2, "", "quil: option -A needs a value: -A<area name>\n"},
      {{"-Fnodelist.zip", "-D"}, 2, "", "quil: option -D needs a value"},
      {{"filefix"}, 2, "", "quil: filefix needs the address of a link: quil filefix ADDRESS COMMAND...\n"},
      {{"-A" + std::string(300, 'a')}, 2, "", "the value of -A is 300 characters long; at most 255 are read"},
      // A typo never starts an inbound run.
      {{"toss"}, 2, "", "quil: unknown word toss\n"},
      {{"-N", "foo"}, 2, "", "quil: unknown word foo\n"},
      {{"-c"}, 2, "", "quil: option -c needs a directory: -c <directory>\n"},
      {{"-c", ""}, 2, "", "quil: option -c needs a directory"},  // an empty ${QUIL_DIR}
      {{"-c", "/nonexistent/quil"}, 2, "", "quil: -c /nonexistent/quil: no such directory (it must hold QUIL.CFG)\n"},
      {{"HATCH"}, 2, "", "quil: HATCH needs a terminal for its form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    test::TempDir dir;
    test::ProgramResult r = RunQuil(c.args, dir.path());
    EXPECT_EQ(r.code, c.code);
    if (c.out.empty()) EXPECT_EQ(r.out, ""); else EXPECT_TRUE(Has(r.out, c.out)) << r.out;
    if (c.err.empty()) EXPECT_EQ(r.err, ""); else EXPECT_TRUE(Has(r.err, c.err)) << r.err;
    EXPECT_FALSE(test::Exists(dir.Sub("QUIL.LOG")));
    EXPECT_FALSE(test::Exists(dir.Sub("QUIL.LCK")));
  }
}

// The sysop works a link's area-manager commands: the reply on standard
// output, the changed lines in QUIL.CFG (the old one kept), each change
// logged, no password anywhere; a system without a LINK line is refused.
TEST(Cli, FileFixForTheSysop) {
  test::BbsTree tree;
  const std::string cfgPath = tree.dir.Sub("QUIL.CFG");
  std::string cfg = "LINK 1:234/7 PW7 - FILEFIX HUSH\r\n" + test::ReadFile(cfgPath);
  for (std::size_t at; (at = cfg.find("1:234/7 PW7 -\r\n")) != std::string::npos;) cfg.replace(at, 15, "1:234/7\r\n");
  cfg.replace(cfg.rfind("1:234/7\r\n"), 9, "");  // FIDONEWS: not linked
  test::WriteFile(cfgPath, cfg);

  test::ProgramResult r =
      RunQuil({"filefix", "1:234/7", "+fidonews", "-UTILS", "%QUERY"}, tree.Root(), tree.Environment());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "+FIDONEWS: linked\n-UTILS: unlinked\n* NODES\n* FIDONEWS\n");
  EXPECT_EQ(test::ReadFile(tree.dir.Sub("QUIL.BAK")), cfg);
  std::string want = cfg;
  want.replace(want.find("1:234/7\r\n"), 9, "");
  want.replace(want.find("1:234/6 SECRET *\r\n", want.find("FIDONEWS")), 18, "1:234/6 SECRET *\r\n1:234/7\r\n");
  EXPECT_EQ(test::ReadFile(cfgPath), want);
  const std::string log = test::ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_TRUE(Has(log, "    * FileFix: 1:234/7 linked to FIDONEWS (by the sysop)\r\n")) << log;
  EXPECT_TRUE(Has(log, "    * FileFix: 1:234/7 unlinked from UTILS (by the sysop)\r\n")) << log;
  for (const char* secret : {"PW7", "HUSH"}) {
    EXPECT_FALSE(Has(log, secret));
    EXPECT_FALSE(Has(r.out + r.err, secret));
  }
  test::ProgramResult check = RunQuil({"--check"}, tree.Root(), tree.Environment());
  EXPECT_EQ(check.code, 0) << check.out;

  test::ProgramResult unknown = RunQuil({"filefix", "1:234/6", "%LIST"}, tree.Root(), tree.Environment());
  EXPECT_EQ(unknown.code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "quil filefix: 1:234/6 has no LINK line in QUIL.CFG\n");
}

// The DOS words keep their meaning: -N -T run the toss, with its summary.
TEST(Cli, DosWordsStillRunTheToss) {
  test::BbsTree tree;
  test::ProgramResult r = RunQuil({"-n", "-T"}, tree.Root(), tree.Environment());
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<std::string> log = test::CrLfLines(test::ReadFile(tree.dir.Sub("QUIL.LOG")));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], "    * Summary: received 0, tossed 0, forwarded 0, announced 0, held 0, refused 0, "
                                 "duplicates 0, not queued 0");
}

// Every refusal reaches standard error too, with its reason, the echo and
// the file: a run under a mailer or a timer has no screen.
TEST(Cli, EveryRefusalReachesStandardError) {
  test::BbsTree tree;
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), "HOLDDAYS 0\r\n" + test::ReadFile(tree.dir.Sub("QUIL.CFG")));
  tree.Receive("TK000001.TIC", "UTILS", "BADCRC.ZIP", "the bytes the CRC was made of");
  test::WriteFile(tree.In("badcrc.zip"), "other bytes");
  tree.Receive("TK000002.TIC", "UTILS", "GONE.ZIP", "never arrives");
  std::filesystem::remove(tree.In("gone.zip"));
  tree.Receive("TK000003.TIC", "UTILS", "WRONGPW.ZIP", "w", "NOTIT");
  // FLE files: one whose file never came, one in the shared INFILES.
  test::WriteFile(tree.In("TK000004.FLE"), "Area: UTILS\r\nNOFILE.ZIP\r\nA file\r\nOrigin: 1:234/6\r\nFrom: 1:234/6 SECRET\r\n");
  test::WriteFile(tree.In("shared.zip"), "s");
  test::WriteFile(tree.In("TK000005.FLE"), "Area: UTILS\r\nSHARED.ZIP\r\nA file\r\nOrigin: 1:234/6\r\nFrom: 1:234/6 SECRET\r\n");
  test::ProgramResult r = RunQuil({}, tree.Root(), tree.Environment());
  EXPECT_EQ(r.code, 0) << r.err;
  for (const std::string& line :
       {std::string("quil: File fails CRC check!  Calculated CRC is "),
        std::string("quil: GONE.ZIP does not exist in INBOUND file area! (area UTILS, file GONE.ZIP)\n"),
        std::string("quil: refused WRONGPW.ZIP in area UTILS from 1:234/6: Wrong password from 1:234/6 for area UTILS\n"),
        std::string("quil: NOFILE.ZIP does NOT exist IN Inbound FILE area! (area UTILS, file NOFILE.ZIP)\n"),
        std::string("quil: An FLE carries no CRC: SHARED.ZIP in the shared INFILES may be another link's - refused "
                    "(give 1:234/6 an INBOX) (area UTILS, file SHARED.ZIP)\n")})
    EXPECT_TRUE(Has(r.err, line)) << line << "\n" << r.err;
  EXPECT_TRUE(Has(r.err, " (area UTILS, file BADCRC.ZIP)\n")) << r.err;
  EXPECT_FALSE(Has(r.err, "NOTIT")) << r.err;
}

// -c DIR and QUIL_DIR run QUIL on that directory as a run started in it:
// its QUIL.CFG, its log, and relative paths (here the drive map's) taken
// from there.
TEST(Cli, ADirectoryGivenRunsThereAsIfStartedThere) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
  } cases[] = {{{"-c", "tree"}, {}}, {{"-ctree", "-N"}, {}}, {{}, {"QUIL_DIR=tree"}},
               {{"-c", "tree"}, {"QUIL_DIR=/nonexistent"}}};  // -c wins
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + ::testing::PrintToString(c.env));
    test::TempDir parent;
    test::BbsTree tree;
    std::filesystem::rename(tree.Root(), parent.Sub("tree"));
    std::vector<std::string> env = tree.Environment();
    env[0] = "QUIL_DRIVE_C=c";  // relative: against the run's directory
    env.insert(env.end(), c.env.begin(), c.env.end());
    test::ProgramResult r = RunQuil(c.args, parent.path(), env);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(test::ReadFile(parent.Sub("tree/QUIL.LOG")), "No FLE/TIC files to process!"));
    EXPECT_FALSE(test::Exists(parent.Sub("QUIL.LOG")));
    std::filesystem::rename(parent.Sub("tree"), tree.Root());  // the tree's own clean-up
  }
}

// Stops before the windows open, in a run without a terminal: the screen's
// message reaches QUIL.LOG and standard error, with the host path tried.
TEST(Cli, StopMessagesReachTheLogAndStandardError) {
  struct Case {
    const char* name;
    int code;
    std::string message;
    std::string hostPart;  // of the file tried
  } cases[] = {
      {"MAKEWILD.DAT", 3, "MAKEWILD.DAT does not exist in the directory specified!!", "c/Wc30/MAKEWILD.DAT"},
      {"ALLFILES.DAT", 4, "Error opening file database", "c/Wc30/Db/ALLFILES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::BbsTree tree;
    ::unlink(tree.C(std::string(c.name == std::string("MAKEWILD.DAT") ? "Wc30/" : "Wc30/Db/") + c.name).c_str());
    test::ProgramResult r = RunQuil({}, tree.Root(), tree.Environment());
    EXPECT_EQ(r.code, c.code);
    std::string log = test::ReadFile(tree.dir.Sub("QUIL.LOG"));
    EXPECT_TRUE(Has(log, c.message)) << log;
    EXPECT_TRUE(Has(log, tree.dir.Sub(c.hostPart))) << log;
    EXPECT_TRUE(Has(r.err, "quil: " + c.message)) << r.err;
    EXPECT_TRUE(Has(r.err, tree.dir.Sub(c.hostPart))) << r.err;
  }
}

TEST(Cli, AMissingConfigurationReachesStandardError) {
  test::TempDir dir;
  test::ProgramResult r = RunQuil({}, dir.path());
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.err, "quil: Can't open QUIL.CFG file - aborting. (host path " + dir.Sub("QUIL.CFG") + ")\n");
}

}  // namespace
}  // namespace quil
