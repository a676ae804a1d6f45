// Announcements that cannot be written stop the run: a packet or the MSGID
// serial with code 3, its message on the screen and in the log; the
// announcement queue with code 8 and its error number in the log.
#include <gtest/gtest.h>

#include <string>

#include "announce/packet.h"
#include "announce/post_announcements.h"
#include "app/announce_stop.h"
#include "platform/dos_error.h"
#include "run/fatal_stop.h"
#include "tests/support/run_fixture.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

TEST(AnnounceStop, EachFailureStopsWithItsMessageAndCode) {
  struct Case {
    platform::Status failure;
    int code;
    const char* logLine;
    const char* screen;  // row 14 from column 3, "" when not shown there
  };
  const Case cases[] = {
      {platform::Status::Failed(kUnableToCreate, platform::kDosPathNotFound, 0, "09429084.PKT"), kExitConfig,
       "Unable to create 09429084.PKT", "* ERROR * Unable to create 09429084.PKT"},
      {platform::Status::Failed(kUnableToWrite, platform::kDosGeneralFailure, 0, "QUILMSID.DAT"), kExitConfig,
       "Unable to write QUILMSID.DAT", "* ERROR * Unable to write QUILMSID.DAT"},
      {platform::Status::Failed(kQueueWriteFailure, 5, 0, "QUILANN.QUE"), kExitLogOrFlow,
       "    * Unable to write QUILANN.QUE - IOResult = 5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logLine);
    test::TempDir dir;
    quil::Run run{platform::Environment{}, dir.path()};
    EXPECT_EQ(test::StopCodeOf([&] { AnnouncementsWrittenOrStop(run, c.failure); }), c.code);
    const std::vector<std::string> log = test::CrLfLines(test::ReadFile(dir.Sub("QUIL.LOG")));
    EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end());
    EXPECT_EQ(log.back(), StopLine(run.clock));
    if (*c.screen != '\0') {
      EXPECT_EQ(run.screen.RowText(14).substr(2, std::string(c.screen).size()), c.screen);
    }
  }
  test::TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  EXPECT_EQ(test::StopCodeOf([&] { AnnouncementsWrittenOrStop(run, platform::Status()); }), std::nullopt);
}

}  // namespace
}  // namespace quil
