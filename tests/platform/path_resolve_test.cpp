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
