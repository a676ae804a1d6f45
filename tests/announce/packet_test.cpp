// Announcements tests: packet names, the packet counter, the header, and
// the stops for packets that cannot be created or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "announce/packet.h"
#include "announce/post_announcements.h"
#include "tests/announce/poster_of.h"
#include "run/fatal_stop.h"
#include "tests/announce/announce_fixture.h"

namespace quil::test {
namespace {

TEST(PacketNameTest, LastEightDigitsOfTheCounter) {
  struct Case {
    std::int32_t counter;
    const char* name;
  } cases[] = {
      {409429084, "09429084.PKT"},    // 7 March 1992, 12:34:56
      {12345, "00012345.PKT"},        // short values keep eight digits
      // From 27 December 2009 the packed date has ten digits; consecutive
      // values must still give different names.
      {1000013824, "00013824.PKT"},
      {1000013825, "00013825.PKT"},
      // From 2044 the packed date no longer fits a signed 32-bit value.
      {static_cast<std::int32_t>(0x80000000u), "47483648.PKT"},
      {-1, "94967295.PKT"},
  };
  for (const Case& c : cases) EXPECT_EQ(PacketName(c.counter), c.name) << c.counter;
}

TEST_F(AnnounceTest, CounterStartsAtThePackedTimeAndCountsOn) {
  EXPECT_EQ(AdvancePacketCounter(run.clock, announce), 409429084);
  EXPECT_EQ(AdvancePacketCounter(run.clock, announce), 409429085);
  announce.packetCounter = 0x7FFFFFFF;  // runs past the sign bit without harm
  EXPECT_EQ(AdvancePacketCounter(run.clock, announce), static_cast<std::int32_t>(0x80000000u));
}

TEST_F(AnnounceTest, HeaderFieldByField) {
  run.config.packetPassword = "Pass1234";
  Packet packet;
  ASSERT_TRUE(CreatePacket(run.fs, run.clock, run.config, announce, packet).ok());
  ASSERT_TRUE(WritePacketHeader(run, run.fs, run.clock, run.config, packet, FidoAddress{2, 300, 400, 5, {}},
                                FidoAddress{1, 234, 56, 0, {}})
                  .ok());
  ASSERT_TRUE(EndPacket(run, run.fs, packet).ok());
  ASSERT_TRUE(ClosePacket(run, run.fs, run.clock, announce, packet).ok());
  EXPECT_EQ(packet.name, "09429084.PKT");
  // The header has no point fields; the password as configured.
  EXPECT_EQ(Inmail("09429084.PKT"), ExpectedPacketHeader(2, 300, 400, "Pass1234") + W(0));
}

TEST_F(AnnounceTest, ExistingNamesInInmailAreSkipped) {
  // One packet still waiting for the mail processor, one in lower case.
  WriteFile(dir.Sub("inmail/09429084.PKT"), "waiting");
  WriteFile(dir.Sub("inmail/09429085.pkt"), "waiting too");
  Packet packet;
  ASSERT_TRUE(CreatePacket(run.fs, run.clock, run.config, announce, packet).ok());
  ASSERT_TRUE(ClosePacket(run, run.fs, run.clock, announce, packet).ok());
  EXPECT_EQ(packet.name, "09429086.PKT");
  EXPECT_EQ(Inmail("09429084.PKT"), "waiting");
  EXPECT_EQ(Inmail("09429085.pkt"), "waiting too");
  EXPECT_EQ(announce.packetCounter, 409429086);
}

TEST_F(AnnounceTest, APacketThatCannotBeCreatedIsReturned) {
  run.config.inmail = dir.Sub("no-such-dir/");
  Packet packet;
  const platform::Status made = CreatePacket(run.fs, run.clock, run.config, announce, packet);
  EXPECT_EQ(made.What(), "Unable to create ");
  EXPECT_EQ(made.Path(), "09429084.PKT");
}

// Limits the size of every file the process writes, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(AnnounceTest, AWriteErrorRemovesThePacketAndIsReturned) {
  announcements.push_back(Record("FILEANN", "1:100/200", "QUIL351.ZIP", "      1,234", "Tool"));
  platform::Status posted;
  {
    // Large enough for the log lines, too small for the packet.
    FileSizeLimit limit(200);
    posted = PostAnnouncements(test::PosterOf(run), announce, announcements);
  }
  EXPECT_EQ(posted.What(), "Unable to write ");
  EXPECT_EQ(posted.Path(), "09429084.PKT");
  EXPECT_TRUE(InmailNames().empty());
}

}  // namespace
}  // namespace quil::test
