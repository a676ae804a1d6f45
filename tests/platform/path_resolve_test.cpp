// Tests of path resolution: drive map, case-blind lookup, relative paths,
// separators and the spelling of components that do not exist yet.
#include <sys/stat.h>

#include "platform/file_system.h"
#include "tests/platform/platform_fixture.h"

namespace quil::platform {
namespace {

using test::WriteFile;

TEST(PathKinds, DosAndFullPaths) {
  struct Case {
    const char* path;
    bool dos;
    bool full;
  } cases[] = {
      {"C:\\WC30\\FILES\\", true, true}, {"c:foo", true, true},
      {"WC30\\FILES", true, false},      {"\\WC30", true, false},
      {"/srv/bbs/in/", false, true},     {"in/files", false, false},
      {"QUIL.CFG", false, false},        {"", false, false},
      {"1:foo", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSystem::IsDosPath(c.path), c.dos) << c.path;
    EXPECT_EQ(FileSystem::IsFullPath(c.path), c.full) << c.path;
  }
}

class ResolveTest : public PlatformTest {
 protected:
  void SetUp() override {
    WriteFile(At("wc30/Files/nodelist.z12"), "x");
    WriteFile(At("in/Mixed.Tic"), "x");
  }
};

TEST_F(ResolveTest, CaseBlindTable) {
  struct Case {
    const char* path;
    std::string want;  // relative to the temporary directory
  } cases[] = {
      // Drive map and backslashes; trailing separator kept.
      {"C:\\WC30\\FILES\\", "wc30/Files/"},
      {"c:\\wc30\\files", "wc30/Files"},
      {"C:\\WC30\\FILES\\NODELIST.Z12", "wc30/Files/nodelist.z12"},
      // DOS path without a drive: from the working directory.
      {"WC30\\FILES\\", "wc30/Files/"},
      // Relative host paths: from the working directory, still case-blind.
      {"IN/MIXED.TIC", "in/Mixed.Tic"},
      {"in/", "in/"},
      // Missing components keep the caller's spelling, also below them.
      {"C:\\WC30\\FILES\\NEW.TIC", "wc30/Files/NEW.TIC"},
      {"C:\\NEWDIR\\SUB\\A.TIC", "NEWDIR/SUB/A.TIC"},
      // Doubled separators and "." disappear.
      {"C:\\WC30\\\\.\\FILES\\", "wc30/Files/"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = fs_.Resolve(c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(*got, At(c.want)) << c.path;
  }
}

TEST_F(ResolveTest, HostAbsolutePathIsCaseBlindToo) {
  std::string upper = At("WC30/FILES/NODELIST.Z12");
  EXPECT_EQ(fs_.Resolve(upper), At("wc30/Files/nodelist.z12"));
  EXPECT_TRUE(fs_.FileExists(upper));
}

TEST_F(ResolveTest, DriveAloneAndDriveRoot) {
  EXPECT_EQ(fs_.Resolve("C:"), tmp_.path());
  EXPECT_EQ(fs_.Resolve("C:\\"), tmp_.path() + "/");
  // "C:FOO" has no per-drive current directory here: taken from the root.
  EXPECT_EQ(fs_.Resolve("C:IN"), At("in"));
}

TEST_F(ResolveTest, UnmappedDriveAndRootedDosPathDoNotResolve) {
  EXPECT_FALSE(fs_.Resolve("D:\\WC30\\"));
  EXPECT_FALSE(fs_.DirectoryExists("D:\\"));
  EXPECT_FALSE(fs_.FileExists("D:\\X"));
  EXPECT_FALSE(fs_.Resolve("\\WC30\\FILES"));
}

TEST_F(ResolveTest, ExactSpellingWinsOverCaseBlindMatch) {
  WriteFile(At("two/a.txt"), "lower");
  WriteFile(At("two/A.TXT"), "upper");
  EXPECT_EQ(fs_.Resolve("two/a.txt"), At("two/a.txt"));
  EXPECT_EQ(fs_.Resolve("two/A.TXT"), At("two/A.TXT"));
  // Neither spelled so: the lowest by byte order, whatever readdir says.
  EXPECT_EQ(fs_.Resolve("two/a.TXT"), At("two/A.TXT"));
}

TEST_F(ResolveTest, CaseMapCoversCodePage437Letters) {
  // 0x84 is a-umlaut, 0x8E its capital in code page 437.
  WriteFile(At("in/\x84.txt"), "x");
  EXPECT_EQ(fs_.Resolve("in/\x8E.TXT"), At("in/\x84.txt"));
}

// A host path whose directory was resolved before is looked up in it
// directly: every spelling must come out as it does the first time.
TEST_F(ResolveTest, AKeptDirectoryGivesTheSameAnswers) {
  WriteFile(At("wc30/Files/.hidden"), "x");
  const std::string paths[] = {
      At("WC30/FILES/NODELIST.Z12"), At("WC30/FILES/./NODELIST.Z12"), At("WC30//FILES/NODELIST.Z12"),
      At("WC30/FILES/../FILES/NODELIST.Z12"), At("WC30/FILES/"), At("WC30/FILES/.HIDDEN"),
      At("WC30/FILES/.."), At("WC30/FILES/NEW.TIC"),
  };
  for (const std::string& path : paths) {
    Environment env;
    FileSystem cold(env, tmp_.path());
    std::optional<std::string> first = cold.Resolve(path);
    (void)cold.Resolve(At("WC30/FILES/ANY.TIC"));  // the directory is kept from now on
    EXPECT_EQ(cold.Resolve(path), first) << path;
  }
}

// A kept directory is also met without its spelling built again through a
// bare name (the working directory) and through a host path with a '/'
// after its name; a drive's directory not in plain form spells a host path
// like it, which must still be resolved in full.
TEST_F(ResolveTest, EveryWayToAKeptDirectoryGivesTheSameAnswers) {
  const std::string plain = tmp_.path();
  const std::string dotted = tmp_.path() + "/.";
  struct Case {
    std::string drive;  // QUIL_DRIVE_C
    std::string warm;   // keeps the directory
    std::string path;
  } cases[] = {
      {plain, "ANY", "IN"},
      {plain, "ANY", "in"},
      {plain, "ANY", "NEW.TIC"},
      {plain, "ANY", "."},
      {plain, "ANY", ".."},
      {plain, "ANY", "C:IN"},
      {plain, "ANY", "IN\\"},
      {plain, At("WC30/ANY"), At("WC30/FILES/")},
      {plain, At("WC30/ANY"), At("wc30/Files/")},
      {plain, At("WC30/ANY"), At("WC30/FILES//")},
      {plain, At("WC30/ANY"), At("WC30/NEW/")},
      {dotted, "C:\\WC30\\FILES\\ANY", At("./WC30/FILES/NODELIST.Z12")},
      {dotted, "C:\\WC30\\FILES\\ANY", "C:\\WC30\\FILES\\NODELIST.Z12"},
  };
  for (const Case& c : cases) {
    Environment env;
    env.Set("QUIL_DRIVE_C", c.drive);
    FileSystem cold(env, tmp_.path());
    std::optional<std::string> first = cold.Resolve(c.path);
    (void)cold.Resolve(c.warm);
    EXPECT_EQ(cold.Resolve(c.path), first) << c.drive << " " << c.path;
  }
}

// Names of eight bytes and more are compared eight bytes at a time where
// they are below 128: a code page 437 letter whose capital is a plain one
// (0x83 and 0xA0 are a with accents, capital A) must meet it there too,
// in the first eight bytes and after them.
TEST_F(ResolveTest, LongNamesMeetAcrossTheCaseMap) {
  WriteFile(At("in/\x83" "bcdefgh.txt"), "x");
  WriteFile(At("in/abcdefgh\xA0.txt"), "x");
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"in/ABCDEFGH.TXT", "in/\x83" "bcdefgh.txt"},
      {"in/\xA0" "BCDEFGH.TXT", "in/\x83" "bcdefgh.txt"},
      {"in/\x83" "bcdefgh.txt", "in/\x83" "bcdefgh.txt"},
      {"in/ABCDEFGHA.TXT", "in/abcdefgh\xA0.txt"},
      {"in/\x83" "BCDEFGH\x85.TXT", "in/abcdefgh\xA0.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(fs_.Resolve(c.path), At(c.want)) << c.path;
  // Once the directory is kept, by host path too.
  for (const Case& c : cases) EXPECT_EQ(fs_.Resolve(At(c.path)), At(c.want)) << c.path;
}

TEST_F(ResolveTest, ResolveExistingNeedsEveryComponent) {
  EXPECT_EQ(fs_.ResolveExisting("C:\\WC30\\FILES\\NODELIST.Z12"),
            At("wc30/Files/nodelist.z12"));
  EXPECT_FALSE(fs_.ResolveExisting("C:\\WC30\\FILES\\NEW.TIC"));
  EXPECT_FALSE(fs_.ResolveExisting("C:\\NOPE\\NODELIST.Z12"));
}

TEST_F(ResolveTest, DotDotIsWalkedByTheHost) {
  EXPECT_EQ(fs_.Resolve("IN\\..\\WC30\\FILES"), At("in/../wc30/Files"));
  EXPECT_TRUE(fs_.DirectoryExists("IN\\..\\WC30\\FILES"));
}

TEST_F(ResolveTest, WorkingDirectoryGivenRelativeIsMadeAbsolute) {
  Environment env;
  FileSystem fs(env, tmp_.path() + "/wc30/");
  EXPECT_EQ(fs.WorkingDirectory(), At("wc30"));
  EXPECT_EQ(fs.Resolve("FILES\\NODELIST.Z12"), At("wc30/Files/nodelist.z12"));
  // Without a drive map every DOS drive is unmapped.
  EXPECT_FALSE(fs.Resolve("C:\\"));
}

TEST_F(ResolveTest, ExistsAndStatTellFilesFromDirectories) {
  EXPECT_TRUE(fs_.DirectoryExists("C:\\WC30\\FILES\\"));
  EXPECT_FALSE(fs_.FileExists("C:\\WC30\\FILES\\"));
  EXPECT_TRUE(fs_.FileExists("C:\\WC30\\FILES\\NODELIST.Z12"));
  EXPECT_FALSE(fs_.DirectoryExists("C:\\WC30\\FILES\\NODELIST.Z12"));

  std::optional<FileInfo> info = fs_.Stat("C:\\WC30\\FILES\\NODELIST.Z12");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 1u);
  EXPECT_FALSE(info->isDirectory);
  EXPECT_FALSE(info->readOnly);
  chmod(At("wc30/Files/nodelist.z12").c_str(), 0444);
  EXPECT_TRUE(fs_.Stat("C:\\WC30\\FILES\\NODELIST.Z12")->readOnly);
  EXPECT_FALSE(fs_.Stat("C:\\WC30\\FILES\\MISSING"));
}

}  // namespace
}  // namespace quil::platform
