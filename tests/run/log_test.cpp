// The log, the new-files list and the screen windows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

using test::TempDir;

struct LogTest : ::testing::Test {
  TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  LogTest() { run.clock = platform::Clock::Frozen(DateTime{2026, 12, 22, 8, 5, 3}); }
  std::string Log() const { return test::ReadFile(dir.Sub("QUIL.LOG")); }
};

TEST_F(LogTest, LinesAreWrittenWholeAndEndInCrLf) {
  LogLine(run, std::string(300, 'x'));
  LogLine(run, "short");
  EXPECT_EQ(Log(), std::string(300, 'x') + "\r\nshort\r\n");
}

TEST_F(LogTest, LogTimesPutsTheTimeBeforeEveryLine) {
  run.config.logTimes = true;
  LogLine(run, "one");
  LogLine(run, "");
  EXPECT_EQ(Log(), "08:05:03 one\r\n08:05:03 \r\n");
}

TEST_F(LogTest, ADeletedLogIsCreatedAgain) {
  LogLine(run, "one");
  ::unlink(dir.Sub("QUIL.LOG").c_str());
  LogLine(run, "two");
  EXPECT_EQ(Log(), "two\r\n");
}

TEST_F(LogTest, ALogThatCannotBeWrittenStopsWithEightAndNoLines) {
  ::mkdir(dir.Sub("QUIL.LOG").c_str(), 0755);  // a directory in its place
  std::string errors;
  run.standardError = [&errors](std::string_view text) { errors += text; };
  try {
    LogLine(run, "lost");
    FAIL() << "LogLine returned";
  } catch (const FatalStopUnwind& stop) {
    EXPECT_EQ(stop.code, kExitLogOrFlow);
  }
  EXPECT_EQ(run.screen.RowText(21).substr(0, 47), "* ERROR * Unable to create QUIL.LOG - aborting.");
  // Standard error names what the system said, so the sysop knows what to mend.
  EXPECT_EQ(errors, "quil: Unable to create QUIL.LOG - aborting. (Is a directory, DOS error 5) (host path " +
                        dir.Sub("QUIL.LOG") + ")\n");
}

TEST_F(LogTest, NewFilesListAccumulatesAndItsFailureKeepsTheStopLines) {
  run.config.newFilesList = dir.Sub("NEWFILES.LST");
  NewFilesLine(run, run.fs, run.config, "D:\\FILES\\UTIL\\FOO.ZIP");
  NewFilesLine(run, run.fs, run.config, "D:\\FILES\\UTIL\\BAR.ZIP");
  EXPECT_EQ(test::ReadFile(dir.Sub("NEWFILES.LST")),
            "D:\\FILES\\UTIL\\FOO.ZIP\r\nD:\\FILES\\UTIL\\BAR.ZIP\r\n");

  run.config.newFilesList = dir.Sub("missing/NEWFILES.LST");
  EXPECT_THROW(NewFilesLine(run, run.fs, run.config, "X"), FatalStopUnwind);
  EXPECT_EQ(Log(), "Unable to create NEWFILESLIST - aborting. (No such file or directory)\r\n" + std::string(79, ' ') +
                       "\r\nStop Time :  08:05:03  12/22/2026\r\n");
  EXPECT_NE(run.screen.RowText(21).find("Unable to create NEWFILESLIST - aborting."), std::string::npos);
}

TEST_F(LogTest, WindowsRestoreTheScreenTheyCovered) {
  run.screen.Write(10, 10, "under", screen::Attr(screen::kLightGray, screen::kBlack));
  auto before = run.screen.Save();
  OpenWindows(run);
  EXPECT_EQ(run.screen.At(25, 1).ch, 177);
  EXPECT_NE(run.screen.RowText(2).find(kBannerText), std::string::npos);
  ActivityWrite(run, 6, 1, "hello");
  EXPECT_EQ(run.screen.RowText(13).substr(6, 5), "hello");
  CloseWindows(run);
  EXPECT_EQ(run.screen.Save(), before);
}

}  // namespace
}  // namespace quil
