// Posting after a run that was killed while it posted: the packets it had
// not finished are removed, the messages it had begun go out again under
// the MSGIDs they were given, and the ones it finished do not go out again.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "announce/announce_queue.h"
#include "announce/post_announcements.h"
#include "tests/announce/poster_of.h"
#include "run/checked_lines.h"
#include "tests/announce/announce_fixture.h"

namespace quil::test {
namespace {

// The file names each MSGID's message lists, over every packet in INMAIL.
std::map<std::string, std::string> FilesByMsgid(const std::vector<std::string>& names, const std::string& inmail) {
  std::map<std::string, std::string> found;
  for (const std::string& name : names) {
    EXPECT_TRUE(name.ends_with(".PKT")) << "not a packet: " << name;
    const std::string bytes = ReadFile(inmail + name);
    std::smatch id;
    if (!std::regex_search(bytes, id, std::regex("\x01MSGID: 1:234/56 ([0-9a-f]{8})\r"))) continue;
    std::string files;
    const std::regex file("Filename: ([A-Z.]+)");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), file); it != std::sregex_iterator(); ++it)
      files += (files.empty() ? "" : " ") + (*it)[1].str();
    found[id[1].str()] += files;
  }
  return found;
}

class AnnounceRepostTest : public AnnounceTest {};

TEST_F(AnnounceRepostTest, AMessageBegunByAKilledRunKeepsItsMsgidAndADoneOneIsNotPostedAgain) {
  struct Case {
    const char* what;
    bool finished;  // the killed run's FILEANN packet got its name
  } cases[] = {{"killed before the packet had its name", false}, {"killed after it", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.Sub("inmail"));
    std::filesystem::create_directories(dir.Sub("inmail"));
    const std::string path = dir.Sub("QUILANN.QUE");
    std::filesystem::remove(path);
    std::filesystem::remove(dir.Sub("QUILMSID.DAT"));  // each case's serials start from the clock
    {
      // The killed run: three announcements, the FILEANN message begun
      // under serial 0000abcd, its packet cut short under its temporary name.
      AnnounceQueue killed = AnnounceQueue::Read(run.fs, path);
      ASSERT_EQ(killed.Add(Record("FILEANN", "1:1/1", "A.ZIP", "1", "a")), 0);
      ASSERT_EQ(killed.Add(Record("SYSOPS", "1:1/1", "B.ZIP", "2", "b")), 0);
      ASSERT_EQ(killed.Add(Record("FILEANN", "1:1/1", "C.ZIP", "3", "c")), 0);
      ASSERT_EQ(killed.NotePosting("FILEANN", 0xabcd), 0);
      if (c.finished) {
        ASSERT_EQ(killed.NotePosted("FILEANN", 0xabcd), 0);
      }
      WriteFile(dir.Sub("inmail/.quil-09429080.tmp"), "cut sh");
    }
    // The next run reads the queue and tosses one more FILEANN file.
    AnnounceQueue queue = AnnounceQueue::Read(run.fs, path);
    ASSERT_EQ(queue.Add(Record("FILEANN", "1:1/1", "D.ZIP", "4", "d")), 0);
    ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, queue).ok());

    const std::vector<std::string> names = InmailNames();
    std::map<std::string, std::string> byMsgid = FilesByMsgid(names, dir.Sub("inmail/"));
    // Every file announced once; the begun message again under its MSGID.
    std::map<std::string, std::string> expected = {{Serial(0), "B.ZIP"}, {Serial(1), "D.ZIP"}};
    if (!c.finished) expected["0000abcd"] = "A.ZIP C.ZIP";
    EXPECT_EQ(byMsgid, expected);
    EXPECT_EQ(names.size(), expected.size());
    EXPECT_NE(Log().find("a packet an earlier run left unfinished"), std::string::npos);
    // Done now: a queue read again holds nothing to post.
    EXPECT_TRUE(AnnounceQueue::Read(run.fs, path).Pending().empty());
  }
}

}  // namespace
}  // namespace quil::test
