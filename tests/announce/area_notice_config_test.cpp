// Announcements tests, end to end: a QUIL.CFG whose AREA line lacks the
// file area number leaves the sysop notice in INMAIL while it is read.
#include <gtest/gtest.h>

#include <filesystem>

#include "announce/area_number_notice.h"
#include "config/config_reader.h"
#include "platform/clock.h"
#include "run/run.h"
#include "tests/announce/fts_packet_reader.h"
#include "tests/support/temp_dir.h"

namespace quil::test {
namespace {

TEST(AreaNoticeConfigTest, AreaLineWithoutNumberLeavesAWellFormedNoticeInInmail) {
  TempDir dir;
  for (const char* sub : {"c/wc30", "c/in", "c/inmail", "c/mail", "c/out", "c/old"})
    std::filesystem::create_directories(dir.Sub(sub));
  WriteFile(dir.Sub("work/QUIL.CFG"),
            "WILDCAT C:\\WC30\r\n"
            "INFILES C:\\IN\r\n"
            "INMAIL c:\\inmail\\\r\n"
            "MAIL C:\\MAIL\r\n"
            "OUTFILES C:\\OUT\r\n"
            "OLDFILES C:\\OLD\r\n"
            "ORIGZONE 2\r\n"
            "NETNODE 250/17\r\n"
            "AREA C:\\FILES\\UTIL UTILS\r\n"
            "2:250/1 SECRET *\r\n"
            "AREA C:\\FILES\\NODE NODELIST 12\r\n"
            "2:250/1 SECRET *\r\n");
  platform::Environment env;
  env.Set("QUIL_DRIVE_C", dir.Sub("c"));
  quil::Run run(env, dir.Sub("work"));
  DateTime moment;
  moment.year = 1992; moment.month = 3; moment.day = 7;
  moment.hour = 12; moment.minute = 34; moment.second = 56;
  run.clock = platform::Clock::Frozen(moment);

  AnnounceState announce;
  ASSERT_TRUE(ReadConfiguration(run.fs, run.config, run.nodeLinks, [&](std::string_view area) {
                ASSERT_TRUE(WriteAreaNumberNotice(run, run.fs, run.clock, run.config, run.tzText, announce, area).ok());
              }).ok());

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Sub("c/inmail")))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names, std::vector<std::string>{"09429084.PKT"});

  PacketSeen packet;
  ASSERT_EQ(ReadFtsPacket(ReadFile(dir.Sub("c/inmail/09429084.PKT")), packet), "");
  EXPECT_EQ(packet.origZone, 2);
  EXPECT_EQ(packet.origNet, 250);
  EXPECT_EQ(packet.origNode, 17);
  EXPECT_EQ(packet.destZone, 2);
  EXPECT_EQ(packet.destNet, 250);
  EXPECT_EQ(packet.destNode, 17);
  EXPECT_EQ(packet.year, 1992);
  EXPECT_EQ(packet.month, 2);
  EXPECT_EQ(packet.productCode, 0x91);
  ASSERT_EQ(packet.messages.size(), 1u);
  const PackedMessageSeen& notice = packet.messages[0];
  EXPECT_EQ(notice.to, "Sysop");
  EXPECT_EQ(notice.from, "QUIL v3.51");
  EXPECT_EQ(notice.subject, "AREA : UTILS does not have a WILDCAT! file area number");
  EXPECT_EQ(notice.date, "07 Mar 92  12:34:56");
  // The kludges from the own address, then the text.
  EXPECT_EQ(notice.text.substr(0, 17), "\x01MSGID: 2:250/17 ");
  const std::string body =
      "\x01"
      "CHRS: CP437 2\r"
      "Please change your QUIL.CFG file and put in a WILDCAT! file\r"
      "area number for the area that appears in your SUBJECT line!\r\r";
  ASSERT_GE(notice.text.size(), body.size());
  EXPECT_EQ(notice.text.substr(notice.text.size() - body.size()), body);
  // The line is then read with an empty area number.
  ASSERT_EQ(run.nodeLinks.size(), 2u);
  EXPECT_EQ(run.nodeLinks[0].areaName.View(), "UTILS");
  EXPECT_TRUE(run.nodeLinks[0].wcAreaNumber.Empty());
}

}  // namespace
}  // namespace quil::test
