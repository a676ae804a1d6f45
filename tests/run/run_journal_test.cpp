// The run journal: intents and their steps read back as written, what a
// kill leaves half-written ignored without losing what came after, and the
// journal gone once nothing is open in it.
#include <gtest/gtest.h>

#include "platform/environment.h"
#include "run/checked_lines.h"
#include "run/run_journal.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct JournalTest : ::testing::Test {
  TempDir dir;
  platform::FileSystem fs{platform::Environment{}, dir.path()};
  std::string path = dir.Sub("QUIL.JNL");

  RunJournal Read() { return RunJournal::Read(fs, path); }

  static Intent Sample(std::string control, std::vector<std::string> links) {
    Intent intent;
    intent.controlFile = std::move(control);
    intent.fileName = "FOO.ZIP";
    intent.destination = "/srv/files/utils/FOO.ZIP";
    intent.links = std::move(links);
    return intent;
  }
};

TEST_F(JournalTest, StepsReadBackAndFinishedIntentsDrop) {
  {
    RunJournal j = Read();
    Intent a = Sample("A.TIC", {"1:2/3", "1:2/4.1", "2:5/6"});
    Intent b = Sample("B.TIC", {"1:2/3"});
    ASSERT_TRUE(j.Begin(a).ok());
    ASSERT_TRUE(j.Begin(b).ok());
    EXPECT_NE(a.id, b.id);
    ASSERT_TRUE(j.Mark(a.id, JournalStep::kMoved).ok());
    ASSERT_TRUE(j.Mark(a.id, JournalStep::kRecorded).ok());
    ASSERT_TRUE(j.Mark(a.id, JournalStep::kQueued, "1:2/4.1").ok());
    ASSERT_TRUE(j.Mark(b.id, JournalStep::kMoved).ok());
    ASSERT_TRUE(j.Finish(b.id).ok());
    ASSERT_TRUE(j.NoteDatabaseOpen(4242).ok());
  }  // killed here: nothing more is written
  RunJournal j = Read();
  EXPECT_FALSE(j.Damaged());
  std::vector<Intent> open = j.Unfinished();
  ASSERT_EQ(open.size(), 1u);
  const Intent& a = open[0];
  EXPECT_EQ(a.controlFile, "A.TIC");
  EXPECT_EQ(a.destination, "/srv/files/utils/FOO.ZIP");
  EXPECT_TRUE(a.moved);
  EXPECT_TRUE(a.recorded);
  EXPECT_FALSE(a.announced);
  EXPECT_EQ(a.LinksMissing(), (std::vector<std::string>{"1:2/3", "2:5/6"}));
  EXPECT_EQ(j.DatabaseHolder(), 4242);

  // The next run's own intents get ids of their own.
  Intent c = Sample("C.TIC", {});
  ASSERT_TRUE(j.Begin(c).ok());
  EXPECT_GT(c.id, a.id);
  ASSERT_TRUE(j.Retire().ok());  // still open: kept
  EXPECT_TRUE(test::Exists(path));
  ASSERT_TRUE(j.Finish(a.id).ok());
  ASSERT_TRUE(j.Finish(c.id).ok());
  ASSERT_TRUE(j.NoteDatabaseClosed(4242).ok());
  ASSERT_TRUE(j.Retire().ok());
  EXPECT_FALSE(test::Exists(path));
}

// Every way a write can be cut or spoilt: the line is ignored, the lines
// before it count, and a later run's lines after it count too.
TEST_F(JournalTest, TornAndDamagedLinesAreSkipped) {
  const std::string begin = CheckedLine({"I", "1", "A.TIC", "FOO.ZIP", "/x/FOO.ZIP", "1:2/3"});
  const std::string moved = CheckedLine({"S", "1", "M"});
  struct Case {
    const char* what;
    std::string tail;
    bool movedSeen;
  } cases[] = {
      {"cut without a line end", moved.substr(0, moved.size() - 3), false},
      {"cut in the CRC", moved.substr(0, 5), false},
      {"a changed byte", moved.substr(0, 12) + "X" + moved.substr(13), false},
      {"garbage", "\x01\x02\xff\r\n", false},
      {"torn, then a whole line", "0000\r\n" + moved, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, begin + c.tail);
    RunJournal j = Read();
    EXPECT_TRUE(j.Damaged());
    ASSERT_EQ(j.Unfinished().size(), 1u);
    EXPECT_EQ(j.Unfinished()[0].moved, c.movedSeen);
    // The next append starts on a line of its own and is read back.
    ASSERT_TRUE(j.Mark(1, JournalStep::kAnnounced).ok());
    RunJournal again = Read();
    ASSERT_EQ(again.Unfinished().size(), 1u);
    EXPECT_TRUE(again.Unfinished()[0].announced);
  }
}

TEST_F(JournalTest, FieldsNeverCarryLineEndsOrTabs) {
  RunJournal j = Read();
  Intent a = Sample("A\tB.TIC", {"1:2/3\r\nE\t1"});
  ASSERT_TRUE(j.Begin(a).ok());
  RunJournal back = Read();
  ASSERT_EQ(back.Unfinished().size(), 1u);
  EXPECT_EQ(back.Unfinished()[0].controlFile, "A B.TIC");
  EXPECT_EQ(back.Unfinished()[0].links, (std::vector<std::string>{"1:2/3  E 1"}));
  EXPECT_EQ(ReadFile(path).find('\n'), ReadFile(path).size() - 1);
}

}  // namespace
}  // namespace quil
