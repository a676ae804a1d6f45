// Tests of the file services on real directories: search, rename, erase,
// dates, directories, copy, same-file test, free space and the open-file
// limit.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "tests/platform/platform_fixture.h"

namespace quil::platform {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) names.push_back(e.name);
  return names;
}

using FindTest = PlatformTest;

TEST_F(FindTest, MatchesCaseBlindRegularFilesInNameOrder) {
  WriteFile(At("in/c.tic"), "");
  WriteFile(At("in/B.TIC"), "");
  WriteFile(At("in/a.tic"), "");
  WriteFile(At("in/a.fle"), "");
  WriteFile(At("in/dir.tic/inside"), "");  // a directory: never found
  symlink(At("in/a.tic").c_str(), At("in/link.tic").c_str());
  symlink(At("in/none").c_str(), At("in/dangling.tic").c_str());

  EXPECT_EQ(Names(fs_.Find("C:\\IN\\", "*.TIC")),
            (std::vector<std::string>{"B.TIC", "a.tic", "c.tic", "link.tic"}));
  EXPECT_EQ(Names(fs_.Find("IN", "*.*")),
            (std::vector<std::string>{"B.TIC", "a.fle", "a.tic", "c.tic", "link.tic"}));
  EXPECT_EQ(Names(fs_.Find(At("IN/"), "?.FLE")), (std::vector<std::string>{"a.fle"}));

  std::vector<DirEntry> found = fs_.Find("C:\\IN\\", "B.TIC");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].hostPath, At("in/B.TIC"));
}

TEST_F(FindTest, MissingDirectoryOrDriveFindsNothing) {
  EXPECT_TRUE(fs_.Find("C:\\NOPE\\", "*.*").empty());
  EXPECT_TRUE(fs_.Find("Q:\\", "*.*").empty());
}

TEST_F(FindTest, DirectoriesInNameOrder) {
  WriteFile(At("out/outbound.002/x"), "");
  WriteFile(At("out/OUTBOUND.001/x"), "");
  WriteFile(At("out/outbound/x"), "");
  WriteFile(At("out/outbound.003"), "");  // a file: never found
  symlink(At("out/outbound").c_str(), At("out/link.004").c_str());
  symlink(At("out/none").c_str(), At("out/dangling.005").c_str());

  EXPECT_EQ(Names(fs_.FindDirectories("C:\\OUT")),
            (std::vector<std::string>{"OUTBOUND.001", "link.004", "outbound", "outbound.002"}));
  std::vector<DirEntry> found = fs_.FindDirectories(At("out/"));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].hostPath, At("out/OUTBOUND.001"));
  EXPECT_TRUE(found[0].info.isDirectory);
  EXPECT_TRUE(fs_.FindDirectories("C:\\NOPE").empty());
  EXPECT_TRUE(fs_.FindDirectories("C:\\OUT\\OUTBOUND.003").empty());
}

using FileOpsTest = PlatformTest;

// Lets a directory's timestamp move on, so a change shows in it.
void NextTick() { usleep(30 * 1000); }

TEST_F(FileOpsTest, DirectoryStampChangesWithEveryEntryAndWithTheDirectory) {
  WriteFile(At("mail/1.msg"), "");
  std::optional<DirectoryStamp> first = fs_.StampOfDirectory("C:\\MAIL\\");
  ASSERT_TRUE(first);
  EXPECT_EQ(fs_.StampOfDirectory("C:\\mail"), first);  // found case-blind, unchanged

  NextTick();
  WriteFile(At("mail/2.msg"), "");
  std::optional<DirectoryStamp> added = fs_.StampOfDirectory("C:\\MAIL\\");
  ASSERT_TRUE(added);
  EXPECT_NE(*added, *first);
  EXPECT_EQ(added->inode, first->inode);

  // Another directory put in its place, even one made within the same tick.
  ASSERT_EQ(rename(At("mail").c_str(), At("old").c_str()), 0);
  ASSERT_EQ(mkdir(At("mail").c_str(), 0777), 0);
  std::optional<DirectoryStamp> replaced = fs_.StampOfDirectory("C:\\MAIL\\");
  ASSERT_TRUE(replaced);
  EXPECT_NE(replaced->inode, added->inode);

  EXPECT_FALSE(fs_.StampOfDirectory("C:\\OLD\\1.MSG"));  // a file
  EXPECT_FALSE(fs_.StampOfDirectory("C:\\NOPE\\"));
  EXPECT_FALSE(fs_.StampOfDirectory("Q:\\"));
}

TEST_F(FileOpsTest, StatAsSpelledFindsOnlyTheNameAsWritten) {
  WriteFile(At("spool/Foo.Zip"), "12345");
  std::optional<FileInfo> info = fs_.StatAsSpelled(At("spool/Foo.Zip"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5u);
  // A mailer opens the path as written: another case is another file.
  EXPECT_FALSE(fs_.StatAsSpelled(At("spool/FOO.ZIP")));
  EXPECT_FALSE(fs_.StatAsSpelled("C:\\SPOOL\\Foo.Zip"));
}

TEST_F(FileOpsTest, RenameNeverReplacesAndFindsSourceCaseBlind) {
  WriteFile(At("in/tk000001.tic"), "tic");
  WriteFile(At("in/TK000002.BFF"), "old");
  EXPECT_TRUE(fs_.Rename("C:\\IN\\TK000001.TIC", "C:\\IN\\TK000001.BFF").ok());
  EXPECT_EQ(ReadFile(At("in/TK000001.BFF")), "tic");
  EXPECT_FALSE(Exists(At("in/tk000001.tic")));

  WriteFile(At("in/tk000002.tic"), "new");
  EXPECT_EQ(fs_.Rename("C:\\IN\\TK000002.TIC", "C:\\IN\\TK000002.BFF").Dos(), kDosAccessDenied);
  EXPECT_EQ(ReadFile(At("in/TK000002.BFF")), "old");
  EXPECT_EQ(ReadFile(At("in/tk000002.tic")), "new");
}

TEST_F(FileOpsTest, RenameErrors) {
  WriteFile(At("in/a"), "");
  EXPECT_EQ(fs_.Rename("C:\\IN\\MISSING", "C:\\IN\\B").Dos(), kDosFileNotFound);
  EXPECT_EQ(fs_.Rename("C:\\NODIR\\A", "C:\\IN\\B").Dos(), kDosPathNotFound);
  EXPECT_EQ(fs_.Rename("C:\\IN\\A", "C:\\NODIR\\B").Dos(), kDosPathNotFound);
  EXPECT_EQ(fs_.Rename("C:\\IN\\A", "D:\\B").Dos(), kDosPathNotFound);
  // A rename onto itself (the target resolves case-blind to the source).
  EXPECT_TRUE(fs_.Rename("C:\\IN\\A", "C:\\IN\\a").ok());
  EXPECT_TRUE(Exists(At("in/a")));
}

TEST_F(FileOpsTest, EraseFilesOnly) {
  WriteFile(At("in/a.tic"), "");
  WriteFile(At("in/ro.tic"), "");
  chmod(At("in/ro.tic").c_str(), 0444);
  EXPECT_TRUE(fs_.Erase("C:\\IN\\A.TIC").ok());
  EXPECT_FALSE(Exists(At("in/a.tic")));
  EXPECT_EQ(fs_.Erase("C:\\IN\\A.TIC").Dos(), kDosFileNotFound);
  EXPECT_EQ(fs_.Erase("C:\\NODIR\\A.TIC").Dos(), kDosPathNotFound);
  EXPECT_EQ(fs_.Erase("C:\\IN").Dos(), kDosAccessDenied);
  // Read-only is refused as DOS refuses it, even for a privileged user.
  EXPECT_EQ(fs_.Erase("C:\\IN\\RO.TIC").Dos(), kDosAccessDenied);
  EXPECT_TRUE(Exists(At("in/ro.tic")));
}

TEST_F(FileOpsTest, MakeDirectory) {
  EXPECT_TRUE(fs_.MakeDirectory("C:\\OLDFILES\\").ok());
  EXPECT_TRUE(Exists(At("OLDFILES")));
  // Already there (in another case): found, and DOS's "access denied".
  EXPECT_EQ(fs_.MakeDirectory("C:\\oldfiles").Dos(), kDosAccessDenied);
  EXPECT_EQ(fs_.MakeDirectory("C:\\A\\B").Dos(), kDosPathNotFound);
}

TEST_F(FileOpsTest, DosTimeRoundTrip) {
  WriteFile(At("f.zip"), "x");
  // 2024-03-05 13:47:22 local, in every zone the test may run in.
  DateTime t{2024, 3, 5, 13, 47, 22, 0, 0};
  std::uint32_t packed = PackDosDateTime(t);
  ASSERT_TRUE(fs_.SetDosTime("C:\\F.ZIP", packed).ok());
  std::optional<FileInfo> info = fs_.Stat("C:\\F.ZIP");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->dosTime, packed);
  EXPECT_EQ(info->mtimeUnix, UnixTimeOfLocal(t));
  EXPECT_EQ(fs_.SetDosTime("C:\\MISSING.ZIP", packed).Dos(), kDosFileNotFound);
}

TEST_F(FileOpsTest, CopyKeepsContentsTimeAndReadOnly) {
  std::string contents(200000, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7);
  WriteFile(At("in/file.zip"), contents);
  DateTime t{2023, 12, 24, 18, 0, 0, 0, 0};
  ASSERT_TRUE(fs_.SetDosTime("IN\\FILE.ZIP", PackDosDateTime(t)).ok());
  chmod(At("in/file.zip").c_str(), 0444);

  ASSERT_TRUE(fs_.MakeDirectory("C:\\AREA1\\").ok());
  ASSERT_TRUE(fs_.CopyFile("C:\\IN\\FILE.ZIP", "C:\\AREA1\\FILE.ZIP").ok());
  EXPECT_EQ(ReadFile(At("AREA1/FILE.ZIP")), contents);
  std::optional<FileInfo> info = fs_.Stat("C:\\AREA1\\FILE.ZIP");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->dosTime, PackDosDateTime(t));
  EXPECT_TRUE(info->readOnly);
  EXPECT_FALSE(fs_.SameFile("C:\\IN\\FILE.ZIP", "C:\\AREA1\\FILE.ZIP"));

  // The read-only copy now refuses to be replaced, as on DOS.
  EXPECT_EQ(fs_.CopyFile("C:\\IN\\FILE.ZIP", "C:\\AREA1\\FILE.ZIP").Dos(), kDosAccessDenied);
}

TEST_F(FileOpsTest, CopyReplacesWritableTargetAndRefusesItself) {
  WriteFile(At("a.txt"), "new");
  WriteFile(At("b.txt"), "older and longer");
  EXPECT_TRUE(fs_.CopyFile("A.TXT", "B.TXT").ok());
  EXPECT_EQ(ReadFile(At("b.txt")), "new");
  EXPECT_FALSE(fs_.Stat("B.TXT")->readOnly);
  // Copying onto itself would empty the source first.
  EXPECT_EQ(fs_.CopyFile("A.TXT", "a.txt").Dos(), kDosAccessDenied);
  EXPECT_EQ(ReadFile(At("a.txt")), "new");
  EXPECT_EQ(fs_.CopyFile("MISSING.TXT", "C.TXT").Dos(), kDosFileNotFound);
  EXPECT_FALSE(Exists(At("C.TXT")));
  EXPECT_EQ(fs_.CopyFile("A.TXT", "NODIR\\C.TXT").Dos(), kDosPathNotFound);
}

TEST_F(FileOpsTest, SameFileIsDeviceAndInode) {
  WriteFile(At("in/a.zip"), "x");
  WriteFile(At("in/b.zip"), "x");
  link(At("in/a.zip").c_str(), At("hard.zip").c_str());
  EXPECT_TRUE(fs_.SameFile("C:\\IN\\A.ZIP", At("in/a.zip")));
  EXPECT_TRUE(fs_.SameFile("C:\\IN\\A.ZIP", "C:\\HARD.ZIP"));
  EXPECT_FALSE(fs_.SameFile("C:\\IN\\A.ZIP", "C:\\IN\\B.ZIP"));
  EXPECT_FALSE(fs_.SameFile("C:\\IN\\A.ZIP", "C:\\IN\\MISSING"));
}

TEST_F(FileOpsTest, FreeSpace) {
  std::optional<std::uint64_t> free = fs_.FreeSpace("C:\\");
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(fs_.FreeSpace("Z:\\"));
  EXPECT_FALSE(fs_.FreeSpace("C:\\NOPE\\"));
}

TEST(OpenFileLimit, RaisedToAtLeastTheCountWithinTheHardLimit) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

  RaiseOpenFileLimit(255);
  struct rlimit now;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  rlim_t want = before.rlim_max == RLIM_INFINITY || before.rlim_max >= 255 ? 255 : before.rlim_max;
  EXPECT_EQ(now.rlim_cur, want);
  // Never lowered.
  RaiseOpenFileLimit(10);
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, want);

  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace quil::platform
