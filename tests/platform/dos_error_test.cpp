// Tests of the errno to DOS error mapping, the numbers messages and the
// engine's error mapping depend on.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/dos_error.h"

namespace quil::platform {
namespace {

TEST(DosErrorFromErrno, Table) {
  struct Case {
    int err;
    bool pathMissing;
    int dos;
  } cases[] = {
      {0, false, 0},        {ENOENT, false, 2}, {ENOENT, true, 3},  {ENOTDIR, false, 3},
      {EMFILE, false, 4},   {ENFILE, false, 4}, {EACCES, false, 5}, {EPERM, false, 5},
      {EROFS, false, 5},    {EBADF, false, 6},  {EINVAL, false, 1}, {EXDEV, false, 17},
      {ENOSPC, false, 29},  {EEXIST, false, 80}, {EIO, false, 31},  {ENOTSOCK, false, 31},
      {EEXIST, true, 80},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err, c.pathMissing), c.dos) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace quil::platform
