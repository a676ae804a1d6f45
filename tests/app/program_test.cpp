// The program run as a whole: the log of an empty inbound run, the fatal
// stop's closing lines, and one run at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "announce/announce_queue.h"
#include "app/program.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/run.h"
#include "tests/support/temp_dir.h"
#include "tests/wildcat/bbs_files.h"

namespace quil {
namespace {

using test::TempDir;
using test::WriteFile;

const DateTime kNoon{2026, 12, 22, 12, 34, 56};


// A configuration whose directories all exist, as host paths.
void WriteValidConfig(const TempDir& dir) {
  for (const char* d : {"wc", "in", "inmail", "mail", "outfiles", "old", "area"})
    WriteFile(dir.Sub(std::string(d) + "/.keep"), "");
  std::string cfg;
  for (const auto& [key, sub] : std::vector<std::pair<std::string, std::string>>{
           {"WILDCAT", "wc"}, {"INFILES", "in"}, {"INMAIL", "inmail"}, {"MAIL", "mail"},
           {"OUTFILES", "outfiles"}, {"OLDFILES", "old"}})
    cfg += key + " " + dir.Sub(sub) + "\r\n";
  cfg += "ORIGZONE 1\r\nNETNODE 109/300\r\nAREA " + dir.Sub("area") + " UTILS 1\r\n1:109/100 PW *\r\n";
  WriteFile(dir.Sub("QUIL.CFG"), cfg);
  test::WriteBbsSystemFiles(dir.Sub("wc"));  // MAKEWILD.DAT, FILEAREA.DAT, ALLFILES
}

std::unique_ptr<Run> MakeRun(const TempDir& dir) {
  auto run = std::make_unique<Run>(platform::Environment{}, dir.path());
  run->clock = platform::Clock::Frozen(kNoon);
  return run;
}

TEST(ProgramRun, EmptyInboundWritesTheEmptyRunLog) {
  TempDir dir;
  WriteValidConfig(dir);
  auto run = MakeRun(dir);
  EXPECT_EQ(RunProgram(*run), 0);
  std::vector<std::string> expected = {
      std::string(79, '-'),
      "Start Time:  12:34:56  12/22/2026",
      std::string(79, ' '),
      "No FLE/TIC files to process!",
      std::string(79, ' '),
      "    * Summary: received 0, tossed 0, forwarded 0, announced 0, held 0, refused 0, duplicates 0, not queued 0",
      "Stop Time :  12:34:56  12/22/2026",
  };
  EXPECT_EQ(test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG"))), expected);
  // The windows are gone again; the message stood at row 6 of the
  // ActivityWindow (screen row 13, column 7) until they were removed.
  EXPECT_EQ(run->screen.WindowCount(), 0);
}

// LOGTIMES stamps every line, the two written before QUIL.CFG was read too.
TEST(ProgramRun, LogTimesStampsEveryLine) {
  TempDir dir;
  WriteValidConfig(dir);
  WriteFile(dir.Sub("QUIL.CFG"), "LOGTIMES\r\n" + test::ReadFile(dir.Sub("QUIL.CFG")));
  auto run = MakeRun(dir);
  EXPECT_EQ(RunProgram(*run), 0);
  const std::vector<std::string> lines = test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "12:34:56 " + std::string(79, '-'));
  EXPECT_EQ(lines[1], "12:34:56 Start Time:  12:34:56  12/22/2026");
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("12:34:56 ", 0), 0u) << line;
}

// A run killed after it tossed files but before it posted their
// announcements leaves them queued; the next run posts them, even when it
// has nothing of its own to toss, and the queue goes.
TEST(ProgramRun, AnnouncementsOfAKilledRunArePostedByTheNext) {
  TempDir dir;
  WriteValidConfig(dir);
  {
    platform::FileSystem fs{platform::Environment{}, dir.path()};
    AnnounceQueue queue = AnnounceQueue::Read(fs, dir.Sub("QUILANN.QUE"));
    AnnounceRecord r;
    r.areaName = "UTILS";
    r.postToArea = "FILEANN";
    r.origin = "1:109/100";
    r.fileName = "LEFT.ZIP";
    r.description = "Tossed by a run that was killed";
    r.size = "         12";
    r.date = "12/22/26";
    ASSERT_TRUE(queue.Add(r).ok());
  }
  auto run = MakeRun(dir);
  EXPECT_EQ(RunProgram(*run), 0);
  EXPECT_FALSE(test::Exists(dir.Sub("QUILANN.QUE")));
  std::vector<std::string> packets;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Sub("inmail")))
    if (entry.path().extension() == ".PKT") packets.push_back(test::ReadFile(entry.path().string()));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_NE(packets[0].find("LEFT.ZIP"), std::string::npos);
  std::string log = test::ReadFile(dir.Sub("QUIL.LOG"));
  EXPECT_NE(log.find("    * Posting 1 announcements left by an earlier run"), std::string::npos) << log;
}

TEST(ProgramRun, MissingConfigStopsWithSevenAndTheStopLines) {
  TempDir dir;
  auto run = MakeRun(dir);
  EXPECT_EQ(RunProgram(*run), 7);
  auto lines = test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2].substr(0, 36), "Can't open QUIL.CFG file - aborting.");
  EXPECT_EQ(lines[3], std::string(79, ' '));
  EXPECT_EQ(lines[4], "Stop Time :  12:34:56  12/22/2026");
  EXPECT_NE(run->screen.RowText(21).find("Can't open QUIL.CFG file - aborting."), std::string::npos);
}

TEST(ProgramRun, FatalStopShutsTheEngineDownOnce) {
  TempDir dir;
  auto run = MakeRun(dir);
  int shutdowns = 0, closeDowns = 0;
  run->engineShutdown = [&] { ++shutdowns; };
  run->engineCloseDown = [&] { ++closeDowns; };
  EXPECT_THROW(FatalStop(*run, 4), FatalStopUnwind);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(closeDowns, 0);
  EXPECT_EQ(run->screen.CursorRow(), 23);
  EXPECT_EQ(run->screen.CursorCol(), 1);
  run->CloseDownEngine();  // nothing left to run
  EXPECT_EQ(closeDowns, 0);
}

TEST(ProgramRun, SecondRunWaitsForTheRunLockThenGivesUp) {
  TempDir dir;
  WriteValidConfig(dir);
  int fd = ::open(dir.Sub("QUIL.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  platform::Environment env;
  env.Set("QUIL_RUNLOCK_WAIT", "1");
  quil::Run run(env, dir.path());
  run.clock = platform::Clock::Frozen(kNoon);
  EXPECT_EQ(RunProgram(run), 10);
  // Its lines form a block of its own, with its start time, written at once.
  auto lines = test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG")));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(79, '-'));
  EXPECT_EQ(lines[1], "Start Time:  12:34:56  12/22/2026");
  EXPECT_EQ(lines[2], "Another QUIL run is active - waiting up to 1 seconds for it to end");
  EXPECT_EQ(lines[3], "Another QUIL run is still active after 1 seconds - aborting.");

  // The first run ends while the next one waits: the next one says how long.
  ::unlink(dir.Sub("QUIL.LOG").c_str());
  env.Set("QUIL_RUNLOCK_WAIT", "30");
  std::thread ender([fd] {
    ::usleep(1500 * 1000);
    ::close(fd);
  });
  quil::Run next(env, dir.path());
  next.clock = platform::Clock::Frozen(kNoon);
  EXPECT_EQ(RunProgram(next), 0);
  ender.join();
  lines = test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG")));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(79, '-'));
  EXPECT_EQ(lines[2], "Another QUIL run is active - waiting up to 30 seconds for it to end");
  // About 2 seconds; a loaded machine may make it more.
  EXPECT_EQ(lines[3].rfind("    * The other QUIL run ended: waited ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(" seconds, until 12:34:56"), std::string::npos) << lines[3];
}

}  // namespace
}  // namespace quil
