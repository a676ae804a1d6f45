// Whole runs of the quil program over a BBS tree with DOS paths mapped onto
// mixed-case directories: files tossed into two areas and a passthrough
// area, older copies kept in OLDFILES, refusals, forwarding, announcements,
// and the file database afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "run/run.h"
#include "tests/inbound/toss_tree.h"
#include "tests/wildcat/wctools_support.h"
#include "text/pictures.h"
#include "wildcat/engine_start.h"
#include "inbound/file_db_stop.h"
#include "wildcat/file_database.h"
#include "wildcat/wildcat_state.h"

namespace quil {
namespace {

using test::BbsTree;
using test::Exists;
using test::ReadFile;

// Opens the tree's ALLFILES through the program's own rooms, as a run does.
struct TreeDatabase {
  std::unique_ptr<Run> run;
  WildcatState wildcat;
  explicit TreeDatabase(const BbsTree& tree) {
    platform::Environment env;
    env.Set("QUIL_DRIVE_C", tree.C(""));
    run = std::make_unique<Run>(env, tree.Root());
    run->config.wildcat = "C:\\WC30\\";
    EXPECT_TRUE(ReadMakeWild(run->fs, run->config, wildcat).ok());
    EXPECT_TRUE(ReadNodeNumber(*run, wildcat).ok());
    EXPECT_TRUE(OpenFileDatabase(*run, run->fs, wildcat).ok());
  }
  ~TreeDatabase() {
    CloseFileDatabase(*run, wildcat);
    run->CloseDownEngine();
  }
  std::optional<FileDbRecord> Find(std::string_view name) {
    std::int32_t recNo = 0;
    FileDbRecord r;
    if (!FoundOrStop(*run, wildcat, LookUpFileName(*run, wildcat, name, recNo)) ||
        !FetchFileRecord(wildcat, recNo, r).ok())
      return std::nullopt;
    return r;
  }
};

void SetDate(const std::string& hostPath, int year) {
  platform::FileSystem fs{platform::Environment{}};
  ASSERT_TRUE(fs.SetDosTime(hostPath, PackDosDateTime(DateTime{year, 6, 1, 12, 0, 0})).ok());
}

// Splits at CR LF. A last piece without a line end still counts, and a closing line end adds no
// empty line: "a\r\nb" and "a\r\nb\r\n" both give a and b, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The extension includes its dot and is compared with case. The .keep files that BbsTree puts in
// each directory have no extension by this rule, so they never count.
std::size_t CountFiles(const std::string& dir, std::string_view extension) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == extension;
  return n;
}

TEST(TossRun, AWholeInboundRunOverDosPathsOnMixedCaseDirectories) {
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  BbsTree tree;
  // Already there: an older copy in UTILS, an identical one, and a file the
  // database keeps in area 1 that now arrives in NODES.
  test::WriteFile(tree.C("Wc30/Files/Util/older.zip"), "the old OLDER.ZIP");
  SetDate(tree.C("Wc30/Files/Util/older.zip"), 2001);
  test::WriteFile(tree.C("Wc30/Files/Util/SAME.ZIP"), "same");
  SetDate(tree.C("Wc30/Files/Util/SAME.ZIP"), 2005);
  test::WriteFile(tree.C("Wc30/Files/Util/MOVED.ZIP"), "the old MOVED.ZIP");
  SetDate(tree.C("Wc30/Files/Util/MOVED.ZIP"), 2001);
  {
    TreeDatabase db(tree);
    FileDbRecord r;
    r.fileName = "MOVED.ZIP";
    r.areaNumber = 1;
    r.uploader = "SOMEONE";
    ASSERT_TRUE(FoundOrStop(*db.run, db.wildcat, AddFileRecord(*db.run, db.wildcat, r)));
  }

  tree.Receive("TK000001.TIC", "UTILS", "NEW1.ZIP", "new one");
  tree.Receive("TK000002.TIC", "utils", "OLDER.ZIP", "the new OLDER.ZIP");
  tree.Receive("TK000003.TIC", "UTILS", "SAME.ZIP", "same");
  SetDate(tree.In("same.zip"), 2005);
  tree.Receive("TK000004.TIC", "NODES", "MOVED.ZIP", "the new MOVED.ZIP");
  tree.Receive("TK000005.TIC", "FIDONEWS", "PASS.ZIP", "passing through");
  tree.Receive("TK000006.TIC", "UTILS", "BADPW.ZIP", "wrong password", "WRONG");

  ASSERT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));

  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/Util/NEW1.ZIP")), "new one");
  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/Util/OLDER.ZIP")), "the new OLDER.ZIP");
  EXPECT_EQ(ReadFile(tree.C("OldFiles/OLDER.ZIP")), "the old OLDER.ZIP");
  EXPECT_FALSE(Exists(tree.C("Wc30/Files/Util/older.zip")));
  EXPECT_EQ(ReadFile(tree.In("same.zip")), "same");  // refused, kept
  EXPECT_TRUE(Exists(tree.In("TK000003.BFF")));
  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/NodeList/MOVED.ZIP")), "the new MOVED.ZIP");
  EXPECT_EQ(ReadFile(tree.C("OldFiles/MOVED.ZIP")), "the old MOVED.ZIP");
  EXPECT_FALSE(Exists(tree.C("Wc30/Files/Util/MOVED.ZIP")));
  // Passed on: the link's spool copy holds it, its directory does not.
  EXPECT_FALSE(Exists(tree.C("Pass/FidoNews/PASS.ZIP")));
  std::string spooled;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tree.C("OutFiles/SPOOL")))
    if (e.path().filename() == "PASS.ZIP") spooled = ReadFile(e.path().string());
  EXPECT_EQ(spooled, "passing through");
  EXPECT_TRUE(Exists(tree.In("TK000006.BFF")));
  EXPECT_TRUE(Exists(tree.In("badpw.zip")));
  for (const char* gone : {"TK000001.TIC", "TK000002.TIC", "TK000004.TIC", "TK000005.TIC", "new1.zip",
                           "older.zip", "moved.zip", "pass.zip"})
    EXPECT_FALSE(Exists(tree.In(gone))) << gone;

  EXPECT_EQ(Lines(ReadFile(tree.C("Wc30/NEWFILES.LST"))),
            (std::vector<std::string>{"C:\\WC30\\FILES\\UTIL\\NEW1.ZIP", "C:\\WC30\\FILES\\UTIL\\OLDER.ZIP",
                                      "C:\\WC30\\FILES\\NODELIST\\MOVED.ZIP"}));
  auto log = Lines(ReadFile(tree.dir.Sub("QUIL.LOG")));
  auto logged = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
  EXPECT_TRUE(logged("    * UTILS FILE NEW1.ZIP has been tossed to area \"1\""));
  EXPECT_TRUE(logged("    * NODES FILE MOVED.ZIP has been tossed to area \"2\""));
  EXPECT_TRUE(logged("    * This is an identical file - date/time is the same."));
  // Forwarded to 1:234/7: one control file for each of the four files
  // placed; announced in FILEANN: one packet with one message.
  EXPECT_EQ(CountFiles(tree.C("OutFiles"), ".TIC"), 4u);
  EXPECT_EQ(CountFiles(tree.C("InMail"), ".PKT"), 1u);

  TreeDatabase db(tree);
  auto moved = db.Find("MOVED.ZIP");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->areaNumber, 2);
  EXPECT_EQ(moved->uploader.Str(), "JOHN SYSOP");
  EXPECT_EQ(db.Find("NEW1.ZIP")->areaNumber, 1);
  EXPECT_EQ(db.Find("OLDER.ZIP")->description.Str(), "The file OLDER.ZIP");
  EXPECT_FALSE(db.Find("SAME.ZIP"));
  EXPECT_FALSE(db.Find("PASS.ZIP"));
  CloseFileDatabase(*db.run, db.wildcat);
  if (test::WctoolsAvailable()) {
    test::PythonResult check = test::IsamCheck(tree.Base());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("ok: 3 records"), std::string::npos) << check.output;
  }
}

// The documented hatch set-up: a node line for the own address with the
// hatch password, and one for an AKA. A received file goes to the other
// links only: never a flow entry or control file for the node itself,
// each system listed once in the Seenby lines, and no line ending in a
// blank, though the sender listed itself twice, once with a blank after it.
TEST(TossRun, TheHatchSetUpNeverForwardsToTheNodeItself) {
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  BbsTree tree(0, 0, /*binkley=*/true);
  std::string cfg =
      "WILDCAT C:\\WC30\\\r\nINFILES C:\\IN\\\r\nINMAIL C:\\INMAIL\\\r\nOUTFILES C:\\OUTFILES\\\r\n"
      "OLDFILES C:\\OLDFILES\\\r\nOUTBOUND C:\\OUTBOUND\\\r\nBINKLEY\r\nORIGZONE 1\r\nNETNODE 234/5\r\n"
      "AKA 1:234/50\r\nHATCHPASSWORD HATCHPW\r\n"
      "AREA C:\\WC30\\FILES\\UTIL UTILS 1\r\n1:234/6 SECRET *\r\n1:234/5 HATCHPW *\r\n1:234/50 AKAPW -\r\n"
      "1:234/7 PW7 -\r\n";
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
  tree.Receive("TK000001.TIC", "UTILS", "NEW1.ZIP", "new one");
  std::string tic = ReadFile(tree.In("TK000001.TIC"));
  tic.insert(tic.rfind("Pw "), "To 1:234/5\r\nSeenby 1:234/6 \r\n");
  test::WriteFile(tree.In("TK000001.TIC"), tic);

  ASSERT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_NE(log.find("    * Forwarding file to : 1:234/7\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Forwarding file to : 1:234/5"), std::string::npos) << log;
  EXPECT_EQ(CountFiles(tree.C("OutFiles"), ".TIC"), 1u);
  EXPECT_TRUE(Exists(tree.C("Outbound/00ea0007.flo")));
  for (const char* own : {"Outbound/00ea0005.flo", "Outbound/00ea0032.flo"}) EXPECT_FALSE(Exists(tree.C(own))) << own;

  std::string sent;
  for (const auto& e : std::filesystem::directory_iterator(tree.C("OutFiles")))
    if (e.path().extension() == ".TIC") sent = ReadFile(e.path().string());
  std::vector<std::string> seenBy;
  for (const std::string& line : Lines(sent)) {
    if (!line.empty()) {
      EXPECT_NE(line.back(), ' ') << line;
    }
    if (line.rfind("Seenby ", 0) == 0) seenBy.push_back(line);
  }
  EXPECT_EQ(seenBy, (std::vector<std::string>{"Seenby 1:234/6", "Seenby 1:234/50", "Seenby 1:234/5",
                                              "Seenby 1:234/7"}));
  EXPECT_NE(sent.find("\r\nTo 1:234/7\r\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("To 1:234/5"), std::string::npos) << sent;
}

}  // namespace
}  // namespace quil
