// Tossing a received file into its area, its passthrough directory or
// OLDFILES's keeping, with the database record, the report lines, the
// new-files list and the announcement; the refusals and the fatal stops.
#include <gtest/gtest.h>

#include <filesystem>

#include "inbound/file_db_stop.h"
#include "run/log.h"
#include "tests/inbound/toss_fixture.h"
#include "tests/inbound/toss_support.h"

namespace quil {
namespace {

using test::Dos;
using test::Exists;
using test::ReadFile;
using Lines = std::vector<std::string>;

struct TossTest : ::testing::Test, test::TossFixture {
  TossTest() {
    OpenPlain();
    OpenWindows(*run);
  }
  ~TossTest() override { CloseAndCheck(); }

  Lines Tossed(std::string_view name, std::string_view area, std::string_view size,
               std::string_view date) const {
    return {"    * UTILS FILE " + std::string(name) + " has been tossed to area \"" + std::string(area) + "\"",
            "      Desc : A file for the test of tossing", "      Size : " + std::string(size),
            "      Date : " + std::string(date), "      From : 1:234/6"};
  }
};

TEST_F(TossTest, ANewFileGoesIntoItsAreaAndTheDatabase) {
  NodeLink other = accepted;
  other.address = "1:234/7";
  run->nodeLinks = {accepted, other};
  Receive("FOO.ZIP", std::string(1234567, 'f'), Dos(1992, 1, 6, 12, 34, 56));
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_FALSE(Exists(In("foo.zip")));
  EXPECT_EQ(ReadFile(Area(1, "FOO.ZIP")).size(), 1234567u);
  EXPECT_EQ(run->fs.Stat(Area(1, "FOO.ZIP"))->dosTime, Dos(1992, 1, 6, 12, 34, 56));
  EXPECT_EQ(tic.destinationDirectory.Str(), "C:\\WC30\\FILES\\AREA1\\");
  Lines expected = Tossed("FOO.ZIP", "1", "1,234,567", "1/6/92");
  expected.push_back("    * Forwarding file to : 1:234/7");
  Lines log = LogLines();
  log.resize(std::min(log.size(), expected.size()));  // the attach lines follow
  EXPECT_EQ(log, expected);
  // Forwarded from its new place: a TIC in OUTFILES and an attach in MAIL.
  auto tics = run->fs.Find("C:\\OUT\\", "*.TIC");
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_NE(ReadFile(tics[0].hostPath).find("File FOO.ZIP"), std::string::npos);
  EXPECT_FALSE(run->fs.Find("C:\\MAIL\\", "*.MSG").empty());
  EXPECT_EQ(ReadFile(Path("c/Wc30/NEWFILES.LST")), "C:\\WC30\\FILES\\AREA1\\FOO.ZIP\r\n");

  auto r = Stored("FOO.ZIP");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fileSize, 1234567);
  EXPECT_EQ(r->areaNumber, 1);
  EXPECT_EQ(r->uploader.Str(), "JOHN SYSOP");
  EXPECT_EQ(r->description.Str(), "A file for the test of tossing");
  EXPECT_EQ(r->firstDate, 45354);  // the clock's 5 March 2024, 14:30:00
  EXPECT_EQ(r->secondDate, 45354);
  EXPECT_EQ(r->firstTime, 52200);
  EXPECT_EQ(r->secondTime, 52200);
  EXPECT_EQ(r->StoredLength(), 291u);

  ASSERT_EQ(announcements.Pending().size(), 1u);
  const AnnounceRecord& a = announcements.Pending()[0];
  EXPECT_EQ(a.size.Str(), "  1,234,567");
  EXPECT_EQ(a.date.Str(), "1/6/92");
  EXPECT_EQ(a.fileName.Str(), "FOO.ZIP");
  EXPECT_EQ(a.postToArea.Str(), "FILEANN");
  EXPECT_EQ(a.postToFrom.Str(), "QUIL File Echo");
  EXPECT_EQ(a.origin.Str(), "1:234/6");
  EXPECT_EQ(a.areaName.Str(), "UTILS");

  EXPECT_EQ(WindowText(6, 7, 15), "File  : FOO.ZIP");
  EXPECT_EQ(WindowAttr(6, 7), 0x1E);
  EXPECT_EQ(WindowAttr(6, 15), 0x1F);
  EXPECT_EQ(WindowText(8, 7, 15), "From  : 1:234/6");
}

TEST_F(TossTest, OlderCopiesGoToOldFilesUnderFreeNamesAndTheRecordIsUpdated) {
  const char* kept[] = {"X.ZIP", "X.ZI0", "X.ZI1"};
  for (int round = 0; round < 4; ++round) {
    Receive("X.ZIP", "round " + std::to_string(round), Dos(2000 + round, 1, 1, 0, 0, 0));
    ASSERT_EQ(Toss(), std::nullopt) << round;
    ASSERT_FALSE(tic.rejected) << round;
    EXPECT_EQ(tic.updateRecord, round > 0);
    EXPECT_EQ(ReadFile(Area(1, "X.ZIP")), "round " + std::to_string(round));
    if (round > 0) {
      EXPECT_EQ(ReadFile(Old(kept[round - 1])), "round " + std::to_string(round - 1));
    }
  }
  // No line tells of the moves; four records' worth of lines, one record.
  EXPECT_EQ(LogLines().size(), 20u);
  std::string summary = CloseAndCheck();
  if (!summary.empty()) {
    EXPECT_NE(summary.find("ok: 1 records"), std::string::npos) << summary;
  }
  OpenPlain();
}

TEST_F(TossTest, AnEqualOrNewerCopyRefusesTheFile) {
  struct Case {
    std::uint32_t received;
    Lines lines;
  } cases[] = {
      {Dos(2020, 5, 5, 10, 0, 0), {"    * This is an identical file - date/time is the same."}},
      {Dos(2020, 5, 4, 23, 0, 0), {"    * The date on this file is older than the one in the database."}},
      {Dos(2020, 5, 5, 9, 59, 58),
       {"    * The date on this file is identical to the one in the database,",
        "    * but the time on this file is older than the one in the database."}},
  };
  for (const Case& c : cases) {
    test::WriteFile(Path("QUIL.LOG"), "");
    // Of one size and CRC: with the same stamp and other contents it
    // would be a new version.
    Put(Area(1, "dup.zip"), "the copy in the area", Dos(2020, 5, 5, 10, 0, 0));
    Receive("DUP.ZIP", "the copy in the area", c.received);
    ASSERT_EQ(Toss(), std::nullopt);
    EXPECT_TRUE(tic.rejected);
    Lines expected = {"    * DUP.ZIP already exists - add NOT done."};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(ReadFile(In("dup.zip")), "the copy in the area");  // the refused file stays
    EXPECT_EQ(ReadFile(Area(1, "dup.zip")), "the copy in the area");
    EXPECT_FALSE(Stored("DUP.ZIP"));
    EXPECT_TRUE(announcements.Pending().empty());
  }
  // (the window cuts the line at its border)
  EXPECT_EQ(WindowText(8, 3, 50), "* ERROR * FILE: DUP.ZIP      already exists, add c");
  EXPECT_EQ(WindowAttr(8, 3), 0x1C);
  EXPECT_EQ(WindowAttr(8, 13), 0x1E);
  EXPECT_EQ(WindowAttr(8, 19), 0x1F);
  EXPECT_EQ(WindowAttr(8, 31), 0x1E);
}

// Only for a sender that sends to that area too: for any other link the
// name is another echo's file, and the file is refused.
TEST_F(TossTest, AFileKnownInAnotherAreaMovesThereAndItsRecordFollows) {
  Put(Area(2, "OTHERS.ZIP"), "area 2's own", Dos(2001, 1, 1, 0, 0, 0));
  ASSERT_TRUE(FoundOrStop(*run, wildcat, AddFileRecord(*run, wildcat, test::SampleRecord("OTHERS.ZIP", 2))));
  Receive("OTHERS.ZIP", "newer, from a link of area 1 only", Dos(2002, 1, 1, 0, 0, 0));
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_TRUE(tic.rejected);
  EXPECT_EQ(ReadFile(Area(2, "OTHERS.ZIP")), "area 2's own");
  EXPECT_FALSE(Exists(Old("OTHERS.ZIP")));
  EXPECT_EQ(Stored("OTHERS.ZIP")->areaNumber, 2);
  EXPECT_TRUE(Exists(In("others.zip")));
  EXPECT_EQ(LogLines().back(),
            "    * OTHERS.ZIP NOT added: area 2 has a file of that name, and 1:234/6 sends nothing to it");

  NodeLink area2 = accepted, area3 = accepted;
  area2.EditArea().wcAreaNumber = "2";
  area3.EditArea().wcAreaNumber = "3";
  run->nodeLinks = {accepted, area2, area3};
  Put(Area(2, "MOVED.ZIP"), "old copy in area 2", Dos(2001, 1, 1, 0, 0, 0));
  ASSERT_TRUE(FoundOrStop(*run, wildcat, AddFileRecord(*run, wildcat, test::SampleRecord("MOVED.ZIP", 2))));
  Receive("MOVED.ZIP", "new copy", Dos(2002, 1, 1, 0, 0, 0));
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_TRUE(tic.updateRecord);
  EXPECT_FALSE(Exists(Area(2, "MOVED.ZIP")));
  EXPECT_EQ(ReadFile(Old("MOVED.ZIP")), "old copy in area 2");
  EXPECT_EQ(ReadFile(Area(1, "MOVED.ZIP")), "new copy");
  EXPECT_EQ(Stored("MOVED.ZIP")->areaNumber, 1);

  // A newer copy in the other area refuses the file.
  Put(Area(3, "KEPT.ZIP"), "newer copy in area 3", Dos(2010, 1, 1, 0, 0, 0));
  ASSERT_TRUE(FoundOrStop(*run, wildcat, AddFileRecord(*run, wildcat, test::SampleRecord("KEPT.ZIP", 3))));
  Receive("KEPT.ZIP", "older", Dos(2009, 1, 1, 0, 0, 0));
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_TRUE(tic.rejected);
  EXPECT_EQ(Stored("KEPT.ZIP")->areaNumber, 3);
  EXPECT_TRUE(Exists(In("kept.zip")));
}

TEST_F(TossTest, APassthroughFileIsMovedAndAnnouncedButNotRecorded) {
  Put(Path("c/Pass/PASS.ZIP"), "older", Dos(1999, 1, 1, 0, 0, 0));
  Receive("PASS.ZIP", "through", Dos(2000, 1, 1, 0, 0, 0), "P");
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_EQ(ReadFile(Path("c/Pass/PASS.ZIP")), "through");
  EXPECT_EQ(ReadFile(Old("PASS.ZIP")), "older");
  EXPECT_EQ(tic.destinationDirectory.Str(), "C:\\PASS\\");
  EXPECT_EQ(LogLines(),
            (Lines{"    * UTILS FILE PASS.ZIP is a PASSTHROUGH and has been moved to \"C:\\PASS\\\"",
                   "      Desc : A file for the test of tossing", "      Size : 7", "      Date : 1/1/00",
                   "      From : 1:234/6"}));
  EXPECT_FALSE(Stored("PASS.ZIP"));
  EXPECT_FALSE(Exists(Path("c/Wc30/NEWFILES.LST")));
  EXPECT_EQ(announcements.Pending().size(), 1u);
}

// An attach message holds a path of at most 71 characters: a long-named
// file goes out under its own name through a link where that fits, else
// under the DOS name its area holds it by, its control file naming both.
TEST_F(TossTest, ALongNamedFileGoesOutUnderItsOwnNameWhereAnAttachHoldsThePath) {
  NodeLink other = accepted;
  other.address = "1:234/7";
  run->nodeLinks = {accepted, other};
  const struct {
    std::string name, dos;
    bool linked;
  } cases[] = {
      {"Short.long.gz", "SHORTL~1.GZ", true},
      {std::string(56, 'y') + "_long_name.gz", "YYYYYY~1.GZ", false},
  };
  // The mailer's paths are host paths here, under the test's directory.
  ASSERT_LE(Path("c/Out/SPOOL/TK000000.999/Short.long.gz").size(), 71u) << "a temporary directory too long";
  for (const auto& c : cases) {
    Receive(c.name, "bytes of " + c.name, Dos(2000, 1, 1, 0, 0, 0));
    ASSERT_EQ(Toss(), std::nullopt) << c.name;
    EXPECT_EQ(ReadFile(Area(1, c.dos)), "bytes of " + c.name);
  }
  std::string tics;
  for (const auto& e : run->fs.Find("C:\\OUT\\", "*.TIC")) tics += ReadFile(e.hostPath);
  for (const auto& c : cases) {
    const std::string sent = c.linked ? c.name : c.dos;
    EXPECT_NE(tics.find("\r\nFile " + sent + "\r\nLfile " + c.name + "\r\n"), std::string::npos) << c.name;
  }
  const Lines log = LogLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& line) {
                            return line.starts_with("    * " + Path("c/Out/SPOOL/")) &&
                                   line.ends_with("/" + cases[1].name + " is sent from its area: its path is too long for an attach");
                          }),
            1);
}

TEST_F(TossTest, AFileFromTheDatabaseIsOnlyAnnounced) {
  run->flags.fromDatabase = true;
  run->config.infiles = "C:\\WC30\\FILES\\AREA1\\";  // the hatch directory stands for INFILES
  Put(Area(1, "HATCHED.ZIP"), "in place", Dos(2000, 1, 1, 0, 0, 0));
  Receive("HATCHED.ZIP", "in place", Dos(2000, 1, 1, 0, 0, 0));
  test::WriteFile(In("hatched.zip"), "");  // Receive's copy in C:\IN\ is not the one
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_EQ(ReadFile(Area(1, "HATCHED.ZIP")), "in place");
  EXPECT_EQ(tic.destinationDirectory.Str(), "C:\\WC30\\FILES\\AREA1\\");
  EXPECT_TRUE(LogLines().empty());
  EXPECT_FALSE(Stored("HATCHED.ZIP"));
  ASSERT_EQ(announcements.Pending().size(), 1u);
  EXPECT_EQ(announcements.Pending()[0].size.Str(), "          8");
}

TEST_F(TossTest, NoAnnouncementWithoutAMessageArea) {
  accepted.EditArea().postToArea = "";
  Receive("QUIET.ZIP", "q", Dos(2000, 1, 1, 0, 0, 0));
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_TRUE(announcements.Pending().empty());
  EXPECT_TRUE(Stored("QUIET.ZIP"));
}

TEST_F(TossTest, AnAreaQuilCannotPlaceRefusesItsFileAndTheNextOneIsTossed) {
  std::string errors;
  run->standardError = [&errors](std::string_view text) { errors += text; };
  ASSERT_GT(std::filesystem::remove_all(Path("c/Wc30/Files/Area3")), 0u);
  struct Case {
    const char* area;
    std::string reason;
  } cases[] = {{"", "area UTILS has no file area number on its AREA line"},
               {"0", "area UTILS has file area number 0, which FILEAREA.DAT does not have"},
               {"X1", "area UTILS has file area number X1, which FILEAREA.DAT does not have"},
               {"4", "area UTILS has file area number 4, which FILEAREA.DAT does not have"},
               {"3", "the directory of area UTILS (file area 3) does not exist: C:\\WC30\\FILES\\AREA3\\ (host path " +
                         Path("c/Wc30/Files/AREA3/") + ")"}};
  for (const Case& c : cases) {
    test::WriteFile(Path("QUIL.LOG"), "");
    errors.clear();
    Receive("STAY.ZIP", "stays", Dos(2000, 1, 1, 0, 0, 0), c.area);
    ASSERT_EQ(Toss(), std::nullopt) << c.area;
    EXPECT_TRUE(tic.rejected);
    EXPECT_EQ(LogLines(), (Lines{"    * STAY.ZIP NOT tossed: " + c.reason})) << c.area;
    EXPECT_EQ(errors, "quil: STAY.ZIP NOT tossed: " + c.reason + "\n");
    EXPECT_TRUE(Exists(In("stay.zip")));
    EXPECT_FALSE(Stored("STAY.ZIP"));
  }
  // FILEAREA.DAT is read again for the next file, which its area takes.
  Receive("GOES.ZIP", "goes", Dos(2000, 1, 1, 0, 0, 0), "2");
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_TRUE(Exists(Area(2, "GOES.ZIP")));
}

TEST_F(TossTest, NoFreeOldFilesNameRefusesTheFile) {
  Put(Area(1, "FULL.Z"), "older", Dos(1999, 1, 1, 0, 0, 0));
  for (const std::string& name : {std::string("FULL.Z"), std::string("FULL.Z0")}) Put(Old(name), "x", 0);
  for (int k = 1; k <= 9; ++k) Put(Old("FULL.Z0" + std::to_string(k)), "x", 0);
  for (int k = 10; k <= 99; ++k) Put(Old("FULL.Z" + std::to_string(k)), "x", 0);
  for (int k = 100; k <= 999; ++k) Put(Old("FULL." + std::to_string(k)), "x", 0);
  Receive("FULL.Z", "newer", Dos(2000, 1, 1, 0, 0, 0));
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_TRUE(tic.rejected);
  EXPECT_EQ(LogLines(), (Lines{"    * No free name for FULL.Z left in C:\\OLD\\ - add NOT done."}));
  EXPECT_EQ(ReadFile(Area(1, "FULL.Z")), "older");
  EXPECT_EQ(ReadFile(In("full.z")), "newer");
}

// No room is a failure that passes: the file is held for the next run, not
// refused, and the sysop reads why on standard error as well as in the log.
TEST_F(TossTest, AFullDestinationHoldsTheFileAndKeepsIt) {
  test::SmallFileSystem small(Path("c/Wc30/Files/Area3"), 64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
  std::string err;
  run->standardError = [&err](std::string_view text) { err += text; };
  Receive("HUGE.ZIP", std::string(200 * 1024, 'h'), Dos(2000, 1, 1, 0, 0, 0), "3");
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_TRUE(tic.held);
  EXPECT_TRUE(tic.copyFailed);
  const std::string held = "    * Held : HUGE.ZIP cannot be copied (No space left on device, DOS error 29)"
                           " - tried again at the next run";
  EXPECT_EQ(LogLines(), (Lines{"    * Unable to copy HUGE.ZIP to C:\\WC30\\FILES\\AREA3\\",
                               "    * Not enough space for this file on the destination drive", held}));
  EXPECT_NE(err.find("quil: Held : HUGE.ZIP cannot be copied (No space left on device, DOS error 29)"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadFile(In("huge.zip")).size(), 200u * 1024);
  EXPECT_FALSE(Stored("HUGE.ZIP"));

  // OLDFILES full: the old copy cannot be kept, so the new one waits too.
  test::SmallFileSystem smallOld(Path("c/Old"), 64 * 1024);
  Put(Area(1, "BIGOLD.ZIP"), std::string(100 * 1024, 'o'), Dos(1999, 1, 1, 0, 0, 0));
  Receive("BIGOLD.ZIP", "small new copy", Dos(1999, 1, 1, 0, 0, 2));
  test::WriteFile(Path("QUIL.LOG"), "");
  tic.held = false;
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_FALSE(tic.rejected);
  EXPECT_TRUE(tic.held);
  EXPECT_EQ(LogLines(), (Lines{"    * Unable to copy C:\\WC30\\FILES\\AREA1\\BIGOLD.ZIP to C:\\OLD\\BIGOLD.ZIP",
                               "    * Not enough space for this file on the destination drive.",
                               "    * Held : BIGOLD.ZIP cannot be copied (No space left on device, DOS error 29)"
                               " - tried again at the next run"}));
  EXPECT_EQ(ReadFile(Area(1, "BIGOLD.ZIP")).size(), 100u * 1024);
  EXPECT_EQ(ReadFile(In("bigold.zip")), "small new copy");
}

}  // namespace
}  // namespace quil
