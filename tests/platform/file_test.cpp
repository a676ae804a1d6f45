// Tests of open files: DOS error numbers of opens, reads and writes at
// offsets, short reads, and open-file-description region locks.
#include <sys/stat.h>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "tests/platform/platform_fixture.h"

namespace quil::platform {
namespace {

using test::ReadFile;
using test::WriteFile;

using FileTest = PlatformTest;

TEST_F(FileTest, OpenErrors) {
  WriteFile(At("in/ro.dat"), "r");
  chmod(At("in/ro.dat").c_str(), 0444);
  File f;
  EXPECT_EQ(f.Open(fs_, "C:\\IN\\MISSING.DAT", OpenMode::kRead), kDosFileNotFound);
  EXPECT_EQ(f.Open(fs_, "C:\\NODIR\\MISSING.DAT", OpenMode::kRead), kDosPathNotFound);
  EXPECT_EQ(f.Open(fs_, "D:\\X.DAT", OpenMode::kRead), kDosPathNotFound);
  EXPECT_EQ(f.Open(fs_, "C:\\IN", OpenMode::kRead), kDosAccessDenied);
  EXPECT_EQ(f.Open(fs_, "C:\\IN\\RO.DAT", OpenMode::kReadWrite), kDosAccessDenied);
  EXPECT_EQ(f.Create(fs_, "C:\\IN\\RO.DAT"), kDosAccessDenied);
  EXPECT_EQ(ReadFile(At("in/ro.dat")), "r");
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.Open(fs_, "C:\\IN\\RO.DAT", OpenMode::kRead), kDosOk);
  EXPECT_EQ(f.HostPath(), At("in/ro.dat"));
  EXPECT_EQ(f.Close(), kDosOk);
  EXPECT_EQ(f.Close(), kDosInvalidHandle);
  std::size_t got = 0;
  char c;
  EXPECT_EQ(f.Read(&c, 1, got), kDosInvalidHandle);
}

TEST_F(FileTest, CreateGivesTheProgramsSpellingAndCreateNewRefusesExisting) {
  WriteFile(At("out/keep"), "");
  File f;
  ASSERT_EQ(f.Create(fs_, "C:\\OUT\\TK000001.TIC"), kDosOk);
  EXPECT_EQ(f.HostPath(), At("out/TK000001.TIC"));
  EXPECT_EQ(f.Write("Area X\r\n"), kDosOk);
  ASSERT_EQ(f.Close(), kDosOk);
  EXPECT_EQ(ReadFile(At("out/TK000001.TIC")), "Area X\r\n");

  // Create again in another case: the existing file is emptied, not a twin.
  ASSERT_EQ(f.Create(fs_, "out/tk000001.tic"), kDosOk);
  EXPECT_EQ(f.HostPath(), At("out/TK000001.TIC"));
  ASSERT_EQ(f.Close(), kDosOk);
  EXPECT_EQ(ReadFile(At("out/TK000001.TIC")), "");

  EXPECT_EQ(f.CreateNew(fs_, "C:\\OUT\\TK000001.TIC"), kDosFileExists);
  EXPECT_EQ(f.CreateNew(fs_, "C:\\OUT\\TK000002.TIC"), kDosOk);
}

TEST_F(FileTest, ReadWriteAtOffsetsAndShortReads) {
  File f;
  ASSERT_EQ(f.Create(fs_, "DATA.DAT"), kDosOk);
  ASSERT_EQ(f.WriteAt(4, "WXYZ", 4), kDosOk);
  ASSERT_EQ(f.WriteAt(0, "abcd", 4), kDosOk);
  std::uint64_t size = 0;
  ASSERT_EQ(f.Size(size), kDosOk);
  EXPECT_EQ(size, 8u);

  char buf[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(f.ReadAt(2, buf, 4, got), kDosOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, got), "cdWX");
  // Past the end: success with fewer bytes; the caller decides.
  ASSERT_EQ(f.ReadAt(6, buf, 10, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "YZ");
  ASSERT_EQ(f.ReadAt(100, buf, 10, got), kDosOk);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(f.Seek(1), kDosOk);
  ASSERT_EQ(f.Read(buf, 3, got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "bcd");
  ASSERT_EQ(f.Truncate(2), kDosOk);
  ASSERT_EQ(f.Size(size), kDosOk);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(f.Sync(), kDosOk);
}

TEST_F(FileTest, AppendAndReadWholeFile) {
  File f;
  EXPECT_EQ(f.OpenAppend(fs_, "QUIL.LOG", false), kDosFileNotFound);
  ASSERT_EQ(f.OpenAppend(fs_, "QUIL.LOG", true), kDosOk);
  ASSERT_EQ(f.Write("one\r\n"), kDosOk);
  ASSERT_EQ(f.Close(), kDosOk);
  ASSERT_EQ(f.OpenAppend(fs_, "quil.log", false), kDosOk);
  ASSERT_EQ(f.Write("two\r\n"), kDosOk);
  ASSERT_EQ(f.Close(), kDosOk);
  std::string all;
  EXPECT_EQ(ReadWholeFile(fs_, "C:\\QUIL.LOG", all), kDosOk);
  EXPECT_EQ(all, "one\r\ntwo\r\n");
  EXPECT_EQ(ReadWholeFile(fs_, "C:\\NONE.LOG", all), kDosFileNotFound);
}

TEST_F(FileTest, MovedFileKeepsItsDescriptor) {
  File a;
  ASSERT_EQ(a.Create(fs_, "M.DAT"), kDosOk);
  int fd = a.Descriptor();
  File b(std::move(a));
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Descriptor(), fd);
  File c;
  c = std::move(b);
  EXPECT_EQ(c.Write("x"), kDosOk);
}

// Two opens of one file stand for two stations: OFD locks conflict
// between them although both are in this process.
TEST_F(FileTest, RegionLocksConflictBetweenSeparateOpens) {
  WriteFile(At("ALLFILES.DIA"), std::string(100, '\0'));
  File a, b;
  ASSERT_EQ(a.Open(fs_, "ALLFILES.DIA", OpenMode::kReadWrite), kDosOk);
  ASSERT_EQ(b.Open(fs_, "allfiles.dia", OpenMode::kReadWrite), kDosOk);

  ASSERT_EQ(a.LockRegion(10, 5, true), kDosOk);
  EXPECT_EQ(b.LockRegion(12, 1, true), kDosLockViolation);
  EXPECT_EQ(b.LockRegion(14, 10, false), kDosLockViolation);
  EXPECT_EQ(b.LockRegion(15, 5, true), kDosOk);  // adjacent, not overlapping
  ASSERT_EQ(a.UnlockRegion(10, 5), kDosOk);
  EXPECT_EQ(b.LockRegion(10, 5, true), kDosOk);

  // Shared locks go together; an exclusive one waits for none of them.
  ASSERT_EQ(b.UnlockRegion(10, 10), kDosOk);
  EXPECT_EQ(a.LockRegion(50, 10, false), kDosOk);
  EXPECT_EQ(b.LockRegion(50, 10, false), kDosOk);
  EXPECT_EQ(b.LockRegion(55, 1, true), kDosLockViolation);

  // Closing an open drops its locks.
  ASSERT_EQ(a.Close(), kDosOk);
  EXPECT_EQ(b.LockRegion(50, 10, true), kDosOk);
}

TEST_F(FileTest, LockNeedsMatchingAccess) {
  WriteFile(At("R.DAT"), "x");
  File r;
  ASSERT_EQ(r.Open(fs_, "R.DAT", OpenMode::kRead), kDosOk);
  EXPECT_EQ(r.LockRegion(0, 1, true), kDosInvalidHandle);
  EXPECT_EQ(r.LockRegion(0, 1, false), kDosOk);
  File closed;
  EXPECT_EQ(closed.LockRegion(0, 1, true), kDosInvalidHandle);
}

}  // namespace
}  // namespace quil::platform
