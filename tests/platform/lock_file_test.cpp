// Tests of the lock file: one holder among processes, a lock that goes
// with its holder (closed, or the process gone), and its open errors.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "platform/lock_file.h"
#include "tests/platform/platform_fixture.h"

namespace quil::platform {
namespace {

// Runs `child` in a process of its own; its result is the exit status
// (255 when the child could not be started or ended otherwise).
int InChild(const std::function<int()>& child) {
  pid_t pid = ::fork();
  if (pid < 0) return 255;
  if (pid == 0) ::_exit(child());
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

using LockFileTest = PlatformTest;

TEST_F(LockFileTest, OneHolderAmongProcesses) {
  // What another process gets when it tries the lock.
  auto tryInOther = [&] {
    return InChild([&] {
      LockFile other;
      if (other.Open(fs_, "QUIL.LCK") != kDosOk) return 254;
      return other.TryLock();
    });
  };

  LockFile mine;
  ASSERT_EQ(mine.Open(fs_, "QUIL.LCK"), kDosOk);
  EXPECT_TRUE(test::Exists(At("QUIL.LCK")));
  EXPECT_EQ(tryInOther(), kDosOk);  // nobody holds it yet
  ASSERT_EQ(mine.TryLock(), kDosOk);
  EXPECT_EQ(mine.TryLock(), kDosOk);  // held already
  EXPECT_EQ(tryInOther(), kDosLockViolation);

  // Another open in this process is refused as well: the lock belongs to
  // the open file, not to the process.
  LockFile second;
  ASSERT_EQ(second.Open(fs_, "quil.lck"), kDosOk);
  EXPECT_EQ(second.TryLock(), kDosLockViolation);

  mine.Close();
  EXPECT_EQ(second.TryLock(), kDosOk);
  second.Close();
  EXPECT_EQ(tryInOther(), kDosOk);
}

TEST_F(LockFileTest, AHolderThatDiesLeavesItFree) {
  // The child takes the lock and ends without closing anything.
  int child = InChild([&] {
    LockFile held;
    if (held.Open(fs_, "QUIL.LCK") != kDosOk || held.TryLock() != kDosOk) return 1;
    ::_exit(0);
  });
  ASSERT_EQ(child, 0);
  LockFile mine;
  ASSERT_EQ(mine.Open(fs_, "QUIL.LCK"), kDosOk);
  EXPECT_EQ(mine.TryLock(), kDosOk);
}

TEST_F(LockFileTest, OpenErrors) {
  test::WriteFile(At("in/x"), "");
  LockFile lock;
  EXPECT_EQ(lock.TryLock(), kDosInvalidHandle);
  EXPECT_EQ(lock.Open(fs_, "C:\\IN"), kDosAccessDenied);
  EXPECT_EQ(lock.Open(fs_, "C:\\NODIR\\QUIL.LCK"), kDosPathNotFound);
  EXPECT_EQ(lock.Open(fs_, "Q:\\QUIL.LCK"), kDosPathNotFound);
  EXPECT_FALSE(lock.IsOpen());
}

}  // namespace
}  // namespace quil::platform
