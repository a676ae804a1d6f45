// What tossing decides, as a value: a table of situations and the outcome
// each comes to; and the reporter's lines for the outcomes that stop the
// run, which no ordinary tree reaches.
#include <gtest/gtest.h>

#include "inbound/toss_report.h"
#include "tests/inbound/toss_fixture.h"
#include "inbound/file_db_stop.h"
#include "wildcat/file_database.h"

namespace quil {
namespace {

using test::Dos;
using test::Exists;
using test::ReadFile;
using Lines = std::vector<std::string>;

std::string Lower(std::string_view name) {
  std::string lower;
  for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower;
}

struct TossOutcomeTest : ::testing::Test, test::TossFixture {
  TossOutcomeTest() {
    OpenPlain();
    OpenWindows(*run);
  }
  ~TossOutcomeTest() override { CloseAndCheck(); }
};

TEST_F(TossOutcomeTest, EachSituationComesToItsOutcome) {
  const std::uint32_t t0 = Dos(2020, 5, 5, 10, 0, 0);
  struct Case {
    const char* what;
    const char* name;
    const char* area;         // the node line's area number
    const char* copyAt;       // a copy of the name already there (host path under the tree), or ""
    std::uint32_t received;   // the received file's date and time
    TossKind kind;
    CopyAge age;
    bool keptOld;
  } cases[] = {
      {"new", "NEW.ZIP", "1", "", t0, TossKind::kTossed, CopyAge::kIdentical, false},
      {"older copy", "OLDER.ZIP", "1", "c/Wc30/Files/Area1/OLDER.ZIP", t0 + 1, TossKind::kTossed,
       CopyAge::kIdentical, true},
      {"identical copy", "SAME.ZIP", "1", "c/Wc30/Files/Area1/same.zip", t0, TossKind::kDuplicate,
       CopyAge::kIdentical, false},
      // Same stamp, other size: a new version, the copy kept in OLDFILES.
      {"new version", "VERSION.ZIP", "1", "c/Wc30/Files/Area1/VERSION.ZIP", t0, TossKind::kTossed,
       CopyAge::kIdentical, true},
      {"newer date there", "DATE.ZIP", "1", "c/Wc30/Files/Area1/DATE.ZIP", Dos(2020, 5, 4, 23, 0, 0),
       TossKind::kDuplicate, CopyAge::kOlderDate, false},
      {"newer time there", "TIME.ZIP", "1", "c/Wc30/Files/Area1/TIME.ZIP", Dos(2020, 5, 5, 9, 0, 0),
       TossKind::kDuplicate, CopyAge::kOlderTime, false},
      {"passthrough", "PASS.ZIP", "P", "", t0, TossKind::kPassedThrough, CopyAge::kIdentical, false},
      {"passthrough, older copy", "PASSOLD.ZIP", "P", "c/Pass/PASSOLD.ZIP", t0 + 1,
       TossKind::kPassedThrough, CopyAge::kIdentical, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copies have the received file's contents, but the new version.
    if (*c.copyAt) Put(Path(c.copyAt), std::string_view(c.what) == "new version" ? "version 1" : "received", t0);
    Receive(c.name, "received", c.received, c.area);
    ASSERT_EQ(Toss(), std::nullopt);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(tic.rejected, !Placed(c.kind));
    EXPECT_EQ(outcome.file.fileName, c.name);
    if (c.kind == TossKind::kDuplicate) {
      EXPECT_EQ(outcome.age, c.age);
    }
    EXPECT_EQ(!outcome.keptOldCopy.empty(), c.keptOld);
    if (c.keptOld) {
      EXPECT_EQ(outcome.keptOldCopy, std::string("C:\\OLD\\") + c.name);
    }
    EXPECT_EQ(Exists(In(Lower(c.name))), !Placed(c.kind));
  }

  // The name known in another area, with a newer copy there: compared
  // only when the sender sends to that area too; otherwise it is another
  // echo's file.
  Put(Area(3, "KNOWN.ZIP"), "newer", Dos(2030, 1, 1, 0, 0, 0));
  ASSERT_TRUE(FoundOrStop(*run, wildcat, AddFileRecord(*run, wildcat, test::SampleRecord("KNOWN.ZIP", 3))));
  Receive("KNOWN.ZIP", "older", t0);
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_EQ(outcome.kind, TossKind::kOtherAreasName);
  EXPECT_EQ(outcome.what, "3");
  NodeLink area3 = accepted;
  area3.areaName = "THIRD";
  area3.wcAreaNumber = "3";
  run->nodeLinks = {accepted, area3};
  Receive("KNOWN.ZIP", "older", t0);
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_EQ(outcome.kind, TossKind::kDuplicate);
  EXPECT_TRUE(outcome.updateRecord);
  run->nodeLinks.clear();

  // A hatched file already in its area: placed where it lies.
  run->flags.fromDatabase = true;
  run->config.infiles = "C:\\WC30\\FILES\\AREA1\\";
  Put(Area(1, "HATCHED.ZIP"), "in place", t0);
  Receive("HATCHED.ZIP", "in place", t0);
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_EQ(outcome.kind, TossKind::kInPlace);
}

TEST_F(TossOutcomeTest, TheStoppingOutcomesAreReportedInTheirPlaces) {
  TossOutcome record;
  record.kind = TossKind::kRecordFailed;
  record.file.fileName = "REC.ZIP";
  record.file.shortDescription = "short";
  record.file.from = "1:234/6";
  record.updateRecord = true;
  ReportToss(*run, run->summary, record);
  EXPECT_EQ(LogLines(), (Lines{"    * ERROR updating database RECORD."}));
  EXPECT_EQ(WindowText(8, 3, 41), "* ERROR * Error updating FILE on database");
  EXPECT_EQ(WindowText(6, 7, 15), "File  : REC.ZIP");
  EXPECT_EQ(StopCode(record.kind), kExitDatabaseRecord);

  TossOutcome move;
  move.kind = TossKind::kMoveFailed;
  move.from = "C:\\IN\\A.ZIP";
  move.to = "C:\\WC30\\FILES\\AREA1\\A.ZIP";
  move.move.kind = MoveResult::kCopyFailed;
  move.move.copyStatus = kCopyWriteError;
  test::WriteFile(Path("QUIL.LOG"), "");
  ReportToss(*run, run->summary, move);
  const Lines copyLines = {"* ERROR *  Can't copy file C:\\IN\\A.ZIP to C:\\WC30\\FILES\\AREA1\\A.ZIP",
                           "* ERROR *  Status = 4"};
  EXPECT_EQ(LogLines(), copyLines);
  EXPECT_EQ(ScreenText(20, 3, copyLines[0].size()), copyLines[0]);
  EXPECT_EQ(StopCode(move.kind), kExitConfig);

  move.oldCopy = true;
  move.move.kind = MoveResult::kEraseFailed;
  move.move.eraseError = 5;
  test::WriteFile(Path("QUIL.LOG"), "");
  ReportToss(*run, run->summary, move);
  EXPECT_EQ(LogLines(), (Lines{"* ERROR *  Can't erase file C:\\IN\\A.ZIP", "* ERROR *  IOResult = 5"}));
  EXPECT_EQ(WindowText(10, 3, 39), "* ERROR *  Can't erase file C:\\IN\\A.ZIP");

  for (TossKind kind : {TossKind::kTossed, TossKind::kDuplicate, TossKind::kNoRoom}) EXPECT_EQ(StopCode(kind), 0);
}

}  // namespace
}  // namespace quil
