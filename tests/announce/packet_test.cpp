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
  Packet packet = CreatePacket(run, run.fs, run.clock, run.config, announce);
  WritePacketHeader(run, run.fs, run.clock, run.config, packet, FidoAddress{2, 300, 400, 5, {}}, FidoAddress{1, 234, 56, 0, {}});
  EndPacket(run, run.fs, packet);
  ClosePacket(run, run.fs, run.clock, announce, packet);
  EXPECT_EQ(packet.name, "09429084.PKT");
  // The header has no point fields; the password as configured.
  EXPECT_EQ(Inmail("09429084.PKT"), ExpectedPacketHeader(2, 300, 400, "Pass1234") + W(0));
}

TEST_F(AnnounceTest, ExistingNamesInInmailAreSkipped) {
  // One packet still waiting for the mail processor, one in lower case.
  WriteFile(dir.Sub("inmail/09429084.PKT"), "waiting");
  WriteFile(dir.Sub("inmail/09429085.pkt"), "waiting too");
  Packet packet = CreatePacket(run, run.fs, run.clock, run.config, announce);
  ClosePacket(run, run.fs, run.clock, announce, packet);
  EXPECT_EQ(packet.name, "09429086.PKT");
  EXPECT_EQ(Inmail("09429084.PKT"), "waiting");
  EXPECT_EQ(Inmail("09429085.pkt"), "waiting too");
  EXPECT_EQ(announce.packetCounter, 409429086);
}

TEST_F(AnnounceTest, PacketThatCannotBeCreatedStopsWithCode3) {
  run.config.inmail = dir.Sub("no-such-dir/");
  try {
    CreatePacket(run, run.fs, run.clock, run.config, announce);
    FAIL() << "no stop";
  } catch (const FatalStopUnwind& stop) {
    EXPECT_EQ(stop.code, 3);
  }
  EXPECT_EQ(run.screen.RowText(14).substr(2, 39), "* ERROR * Unable to create 09429084.PKT");
  EXPECT_EQ(Log().substr(0, 31), "Unable to create 09429084.PKT\r\n");
  EXPECT_NE(Log().find("Stop Time :  12:34:56  03/07/1992"), std::string::npos);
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

TEST_F(AnnounceTest, WriteErrorRemovesThePacketAndStopsWithCode3) {
  announcements.push_back(Record("FILEANN", "1:100/200", "QUIL351.ZIP", "      1,234", "Tool"));
  int code = 0;
  {
    // Large enough for the log lines, too small for the packet.
    FileSizeLimit limit(200);
    try {
      PostAnnouncements(test::PosterOf(run), announce,
                        announcements);
    } catch (const FatalStopUnwind& stop) {
      code = stop.code;
    }
  }
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(InmailNames().empty());
  EXPECT_EQ(Log().substr(0, 29), "Unable to write 09429084.PKT\r");
  EXPECT_EQ(run.screen.RowText(14).substr(2, 38), "* ERROR * Unable to write 09429084.PKT");
}

}  // namespace
}  // namespace quil::test
