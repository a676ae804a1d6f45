// The control-file output: lines end in CR LF, and a file that cannot be
// created is returned with its error number and its name.
#include <gtest/gtest.h>

#include <string>

#include "formats/control_file.h"
#include "platform/dos_error.h"
#include "run/run.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

using test::TempDir;

struct ControlFileTest : ::testing::Test {
  TempDir dir;
  quil::Run run{platform::Environment{}, dir.path()};
  ControlFileTest() { run.clock = platform::Clock::Frozen(DateTime{2026, 12, 22, 8, 5, 3}); }
  std::string Log() const { return test::ReadFile(dir.Sub("QUIL.LOG")); }
};

TEST_F(ControlFileTest, AnUncreatableControlFileIsReturnedAtTheFinish) {
  ControlFile out = CreateControlFile(run.fs, "NOWHERE\\TK000001.TIC");  // relative to the working directory
  out.Line("Area UTILS");
  const platform::Status written = out.Finish();
  EXPECT_EQ(written.Dos(), platform::kDosPathNotFound);
  EXPECT_EQ(written.Path(), "NOWHERE\\TK000001.TIC");
}

TEST_F(ControlFileTest, ControlFileLinesEndInCrLf) {
  auto out = CreateControlFile(run.fs, dir.Sub("TK000001.TIC"));
  out.Line("Area UTILS");
  out.Line("File FOO.ZIP");
  ASSERT_TRUE(out.Finish().ok());
  EXPECT_EQ(test::ReadFile(dir.Sub("TK000001.TIC")), "Area UTILS\r\nFile FOO.ZIP\r\n");
}

}  // namespace
}  // namespace quil
