// A file database failure the toss or the hatch meets ends the run: the
// step's text on the screen and in the log with the engine's status, code
// 5 for a tossed file's record left unsaved, 4 for the rest; a stop signal
// met in a lock wait ends the run through the close-down.
#include <gtest/gtest.h>

#include <csignal>

#include "inbound/file_db_stop.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "tests/wildcat/db_fixture.h"

namespace quil {
namespace {

using test::DbFixture;

TEST(FileDbStop, AFailedStepIsShownLoggedAndStopsWithItsCode) {
  struct Case {
    const char* what;
    int code;
    bool recordLost;
    int exitCode;
    const char* logLine;
  };
  const Case cases[] = {
      {"Unable to add key to File database ", 10230, true, kExitDatabaseRecord,
       "    * Unable to add key to File database - Status = 10230"},
      {"Unable to read File database", 10190, false, kExitDatabase,
       "    * Unable to read File database - Status = 10190"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DbFixture f;
    const FileDbResult failed{.failure = platform::Status::Coded(c.what, c.code), .recordLost = c.recordLost};
    EXPECT_EQ(test::StopCodeOf([&] { (void)FoundOrStop(*f.run, f.wildcat, failed); }), c.exitCode);
    const std::vector<std::string> log = f.LogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end());
    EXPECT_EQ(f.run->screen.RowText(8).substr(2, std::string_view(c.what).size()), c.what);
  }
}

TEST(FileDbStop, AnAnswerGoesOnWithTheRun) {
  DbFixture f;
  EXPECT_EQ(test::StopCodeOf([&] {
              EXPECT_TRUE(FoundOrStop(*f.run, f.wildcat, FileDbResult::Answer(true)));
              EXPECT_FALSE(FoundOrStop(*f.run, f.wildcat, {}));
              EndRunIfStopAskedOrStop(*f.run, f.wildcat, platform::Status::Coded("busy", isam::kSharedDosFailure));
            }),
            std::nullopt);
}

TEST(FileDbStop, AStopSignalInALockWaitEndsTheRunThroughTheCloseDown) {
  DbFixture f;
  ASSERT_TRUE(OpenFileDatabase(*f.run, f.run->fs, f.wildcat).ok());
  f.run->stopSignal = SIGTERM;
  platform::Status outcome = platform::Status::Coded("test", isam::kSharedDosFailure);
  ASSERT_TRUE(RetryOnLock(*f.run, f.wildcat, outcome));
  auto code = test::StopCodeOf([&] { FinishedOrStop(*f.run, f.wildcat, {.failure = outcome}); });
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_EQ(f.wildcat.fileDb, nullptr);
  EXPECT_FALSE(f.Engine().Started());
  EXPECT_FALSE(f.run->engineCloseDown);
  auto log = f.LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "    * Signal 15 received while waiting for a lock");
  EXPECT_EQ(log.back(), StopLine(f.run->clock));
  if (test::WctoolsAvailable()) {
    test::PythonResult r = test::IsamCheck(f.Base());  // closed properly: not in use
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

}  // namespace
}  // namespace quil
