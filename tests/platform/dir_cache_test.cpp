// The case-blind lookup keeps what it read of a directory: it must still
// see every change, the program's own and other programs' alike.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "tests/platform/platform_fixture.h"

namespace quil::platform {
namespace {

// Lets the directory's timestamp move on between two changes, so that a
// change by "another program" never falls into the same tick as ours.
void NextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

class DirCacheTest : public PlatformTest {
 protected:
  std::string Resolved(std::string_view path) { return fs_.Resolve(path).value_or("?"); }
};

TEST_F(DirCacheTest, SeesEntriesOthersMakeAndRemove) {
  test::WriteFile(At("in/a.tic"), "");
  EXPECT_EQ(Resolved("C:\\IN\\NODELIST.Z12"), At("in/NODELIST.Z12"));  // not there yet
  NextTick();
  test::WriteFile(At("in/nodelist.z12"), "arrived");  // another program
  EXPECT_EQ(Resolved("C:\\IN\\NODELIST.Z12"), At("in/nodelist.z12"));
  NextTick();
  ::unlink(At("in/nodelist.z12").c_str());
  EXPECT_EQ(Resolved("C:\\IN\\NODELIST.Z12"), At("in/NODELIST.Z12"));
}

TEST_F(DirCacheTest, FollowsTheProgramsOwnChanges) {
  test::WriteFile(At("out/keep.tic"), "");
  EXPECT_EQ(Resolved("C:\\OUT\\TK000001.TIC"), At("out/TK000001.TIC"));
  File f;
  ASSERT_EQ(f.Create(fs_, "C:\\OUT\\tk000001.tic"), 0);
  ASSERT_EQ(f.Close(), kDosOk);
  EXPECT_EQ(Resolved("C:\\OUT\\TK000001.TIC"), At("out/tk000001.tic"));
  ASSERT_EQ(fs_.Rename("C:\\OUT\\TK000001.TIC", "C:\\OUT\\x.bff"), 0);
  EXPECT_EQ(Resolved("C:\\OUT\\TK000001.TIC"), At("out/TK000001.TIC"));
  EXPECT_EQ(Resolved("C:\\OUT\\X.BFF"), At("out/x.bff"));
  ASSERT_EQ(fs_.Erase("C:\\OUT\\X.BFF"), 0);
  EXPECT_EQ(Resolved("C:\\OUT\\X.BFF"), At("out/X.BFF"));
}

TEST_F(DirCacheTest, AnEntryMadeByOthersBetweenTwoOwnChangesIsNotLost) {
  test::WriteFile(At("in/x"), "");
  EXPECT_EQ(Resolved("C:\\IN\\FOO.ZIP"), At("in/FOO.ZIP"));  // read and kept
  NextTick();
  test::WriteFile(At("in/foo.zip"), "from the mailer");
  NextTick();
  File f;  // the program's own change comes after the mailer's
  ASSERT_EQ(f.Create(fs_, "C:\\IN\\BAR.TIC"), 0);
  ASSERT_EQ(f.Close(), kDosOk);
  EXPECT_EQ(Resolved("C:\\IN\\FOO.ZIP"), At("in/foo.zip"));
}

}  // namespace
}  // namespace quil::platform
