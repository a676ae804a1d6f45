// The announcement queue: what was added is read back after a kill, a torn
// last line is skipped, and the queue goes once it is cleared.
#include <gtest/gtest.h>

#include "announce/announce_queue.h"
#include "platform/environment.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

AnnounceRecord Record(std::string_view file, std::string_view area) {
  AnnounceRecord r;
  r.postToFrom = "File Bot";
  r.postToSubject = "New files";
  r.postToNote = "Fresh";
  r.postToOrigin = "The BBS";
  r.areaName = "UTILS";
  r.postToArea = area;
  r.origin = "1:234/6";
  r.fileName = file;
  r.description = "A file\tof tools";
  r.size = "      1,234";
  r.date = "3/5/24";
  return r;
}

TEST(AnnounceQueue, SurvivesAKillAndGoesWhenCleared) {
  test::TempDir dir;
  platform::FileSystem fs{platform::Environment{}, dir.path()};
  const std::string path = dir.Sub("QUILANN.QUE");
  {
    AnnounceQueue q = AnnounceQueue::Read(fs, path);
    ASSERT_TRUE(q.Add(Record("A.ZIP", "FILEANN")).ok());
    ASSERT_TRUE(q.Add(Record("B.ZIP", "SYSOPS")).ok());
  }  // killed
  // A kill in the middle of the next write.
  test::WriteFile(path, test::ReadFile(path) + "1234abcd\tA\tcut");

  AnnounceQueue q = AnnounceQueue::Read(fs, path);
  EXPECT_TRUE(q.Damaged());
  ASSERT_EQ(q.Pending().size(), 2u);
  const AnnounceRecord& a = q.Pending()[0];
  EXPECT_EQ(a.fileName.View(), "A.ZIP");
  EXPECT_EQ(a.postToArea.View(), "FILEANN");
  EXPECT_EQ(a.size.View(), "      1,234");
  EXPECT_EQ(a.description.View(), "A file of tools");  // a TAB never splits a field
  EXPECT_EQ(q.Pending()[1].postToArea.View(), "SYSOPS");

  ASSERT_TRUE(q.Add(Record("C.ZIP", "FILEANN")).ok());
  EXPECT_EQ(AnnounceQueue::Read(fs, path).Pending().size(), 3u);
  ASSERT_TRUE(q.Clear().ok());
  EXPECT_FALSE(test::Exists(path));
  EXPECT_TRUE(AnnounceQueue::Read(fs, path).Pending().empty());
}

}  // namespace
}  // namespace quil
