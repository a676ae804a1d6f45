// Areas that create themselves: a TIC for an unknown echo from a link
// with CREATE makes the area's block in QUIL.CFG and is tossed in the same
// run; every other unknown echo is refused as before. Last, with htick as
// the uplink that hatches into an echo QUIL has never heard of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "inbound/area_create.h"
#include "tests/inbound/toss_tree.h"
#include "tests/support/htick_fixture.h"
#include "tests/support/program_run.h"

namespace quil {
namespace {

namespace stdfs = std::filesystem;
using test::ReadFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// 1:234/8 may create areas (TIC password UPPW); they go to C:\PASS.
struct CreateTree : test::BbsTree {
  std::string cfg;
  CreateTree() {
    cfg = "AUTOCREATEDIR C:\\PASS\r\nAUTOCREATEREFUSE *.BIN TEST*\r\nLINK 1:234/8 UPPW - CREATE\r\n" +
          ReadFile(dir.Sub("QUIL.CFG"));
    test::WriteFile(dir.Sub("QUIL.CFG"), cfg);
  }
  // A TIC from `from` for `area`, with an Areadesc line.
  void From(const std::string& from, const std::string& tic, const std::string& area, const std::string& file,
            const std::string& password) const {
    Receive(tic, area, file, "bytes of " + file, password);
    std::string text = ReadFile(In(tic));
    for (std::size_t at = 0; (at = text.find("1:234/6", at)) != std::string::npos; at += from.size())
      text.replace(at, 7, from);
    test::WriteFile(In(tic), text + "Areadesc The echo " + area + "\r\n");
  }
};

TEST(AreaCreate, AnUnknownEchoFromACreatingLinkIsMadeAndTossedInTheSameRun) {
  CreateTree tree;
  // A link that creates its areas is on none yet: no finding.
  test::ProgramResult before = test::RunQuil({"--check"}, tree.Root(), tree.Environment());
  EXPECT_EQ(before.code, 0) << before.out;
  tree.From("1:234/8", "TK000001.TIC", "NEWECHO", "NEW.ZIP", "UPPW");
  tree.From("1:234/8", "TK000002.TIC", "TESTING", "TEST.ZIP", "UPPW");     // refused by its mask
  tree.From("1:234/8", "TK000003.TIC", "OTHER", "WRONG.ZIP", "NOTIT");     // not the link's password
  tree.From("1:234/6", "TK000004.TIC", "STRANGER", "STRANGE.ZIP", "SECRET");  // no LINK line with CREATE
  tree.From("1:234/8", "TK000005.TIC", "UP..", "DOTS.ZIP", "UPPW");         // no directory name

  test::ProgramResult r = test::RunQuil({}, tree.Root(), tree.Environment());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_TRUE(Has(log, "    * Area NEWECHO created for 1:234/8: a passthrough area in C:\\PASS\\NEWECHO\r\n")) << log;
  EXPECT_TRUE(Has(log, "    * Area TESTING is not created: AUTOCREATEREFUSE TEST*\r\n")) << log;
  EXPECT_TRUE(Has(log, "    * Area UP.. is not created: not a plain word for a directory name\r\n")) << log;
  EXPECT_EQ(ReadFile(tree.C("Pass/NEWECHO/NEW.ZIP")), "bytes of NEW.ZIP") << log;
  EXPECT_FALSE(test::Exists(tree.In("TK000001.TIC")));
  for (const char* refused : {"TK000002.BFF", "TK000003.BFF", "TK000004.BFF", "TK000005.BFF"})
    EXPECT_TRUE(test::Exists(tree.In(refused))) << refused << log;

  // One block more, after the last area, in the words a sysop would write.
  EXPECT_EQ(ReadFile(tree.dir.Sub("QUIL.CFG")),
            tree.cfg + "AREA C:\\PASS\\NEWECHO NEWECHO P\r\nLOCAL DESCRIPTION The echo NEWECHO\r\n1:234/8 *\r\n");
  EXPECT_EQ(ReadFile(tree.dir.Sub("QUIL.BAK")), tree.cfg);
  test::ProgramResult check = test::RunQuil({"--check"}, tree.Root(), tree.Environment());
  EXPECT_EQ(check.code, 0) << check.out;

  // The sysop hears of it by netmail too.
  std::string notice;
  for (const auto& e : stdfs::directory_iterator(tree.C("InMail")))
    if (e.path().extension() == ".PKT") notice += ReadFile(e.path().string());
  EXPECT_TRUE(Has(notice, std::string("Sysop\0QUIL v3.51\0Area NEWECHO created\0", 38))) << notice;
  EXPECT_TRUE(Has(notice, "\rAREA C:\\PASS\\NEWECHO NEWECHO P\r")) << notice;
}

// A TIC that may not claim its file creates nothing: here it lies in the
// inbox of another link.
TEST(AreaCreate, ATicInAnotherLinksInboxCreatesNothing) {
  CreateTree tree;
  const std::string cfg = "INBOX 1:234/6 C:\\IN6\r\n" + tree.cfg;
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
  tree.From("1:234/8", "TK000001.TIC", "NEWECHO", "NEW.ZIP", "UPPW");
  for (const char* name : {"TK000001.TIC", "new.zip"}) {
    test::WriteFile(tree.C(std::string("In6/") + name), ReadFile(tree.In(name)));
    stdfs::remove(tree.In(name));
  }
  test::ProgramResult r = test::RunQuil({}, tree.Root(), tree.Environment());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(tree.dir.Sub("QUIL.CFG")), cfg);
  EXPECT_FALSE(test::Exists(tree.C("Pass/NEWECHO")));
  EXPECT_TRUE(test::Exists(tree.C("In6/TK000001.BFF"))) << ReadFile(tree.dir.Sub("QUIL.LOG"));
}

TEST(AreaCreate, OnlyPlainWordsNameADirectory) {
  for (auto [tag, ok] : std::vector<std::pair<std::string, bool>>{
           {"NODEDIFF", true}, {"FSX_NODE-1.X", true}, {"", false}, {".HIDDEN", false}, {"A..B", false},
           {"UP.", false}, {"A/B", false}, {"A\\B", false}, {"C:X", false}, {"A B", false},
           {std::string(25, 'X'), true}, {std::string(26, 'X'), false}})
    EXPECT_EQ(IsCreatableTag(tag), ok) << tag;
}

// The uplink is htick: it hatches into an echo QUIL.CFG does not have.
TEST(AreaCreate, AnHtickUplinksNewEchoIsCreatedAndTossed) {
  std::string why;
  const std::string htick = test::FindHtick(QUIL_SOURCE_DIR, why);
  if (htick.empty()) GTEST_SKIP() << why;
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";

  CreateTree tree;
  test::HtickNode up;
  up.directory = tree.dir.Sub("htick");
  up.address = "1:234/8";
  up.links = {{"QUIL", "1:234/5", "UPPW"}};
  up.areas = {"FRESH"};
  up.WriteConfig();
  test::WriteFile(tree.dir.Sub("FRESH.ZIP"), "first file of a new echo");
  ASSERT_EQ(test::RunHtick(htick, up, {"hatch", tree.dir.Sub("FRESH.ZIP"), "FRESH", "desc", "The first"}), 0)
      << ReadFile(up.LogPath());
  std::ifstream flow(up.Outbound() + "/00ea0005.flo");
  int handed = 0;
  for (std::string line; std::getline(flow, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '~')) line.erase(0, 1);
    if (line.empty()) continue;
    stdfs::copy_file(line, tree.In(stdfs::path(line).filename().string()));
    ++handed;
  }
  ASSERT_EQ(handed, 2) << ReadFile(up.LogPath());

  test::ProgramResult r = test::RunQuil({}, tree.Root(), tree.Environment());
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  ASSERT_EQ(r.code, 0) << log << r.err;
  EXPECT_TRUE(Has(log, "    * Area FRESH created for 1:234/8: a passthrough area in C:\\PASS\\FRESH\r\n")) << log;
  EXPECT_EQ(ReadFile(tree.C("Pass/FRESH/FRESH.ZIP")), "first file of a new echo") << log;
  EXPECT_EQ(r.err, "") << log;
}

}  // namespace
}  // namespace quil
