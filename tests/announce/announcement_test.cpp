// Announcements tests: whole packets, byte for byte, for the announcement
// messages and the sysop notice, and their well-formedness as a mail
// processor would read them.
#include <gtest/gtest.h>

#include "announce/announcement.h"
#include "announce/area_number_notice.h"
#include "announce/msgid_serial.h"
#include "announce/post_announcements.h"
#include "tests/announce/poster_of.h"
#include "tests/announce/announce_fixture.h"
#include "tests/announce/fts_packet_reader.h"

namespace quil::test {
namespace {

const std::string kDefaultSender = "QUIL v3.51";
const std::string kDefaultSubject = "Files available for FREQ or downloading";
const std::string kDefaultNote = "Files are available for FREQ or download!";
const std::string kDefaultOrigin = "QUIL v3.51 Posting Process! (1:234/56)";

// Names, AREA line and kludges: MSGID from the own address.
std::string Head(const std::string& sender, const std::string& subject, const std::string& area,
                 const std::string& serial, const std::string& own = "1:234/56") {
  return "All\0"s + sender + "\0"s + subject + "\0"s + "AREA: " + area + "\r" +
         "\x01MSGID: " + own + " " + serial + "\r" + "\x01PID: QUIL 3.51\r" +
         "\x01TZUTC: 0000\r" + "\x01" "CHRS: CP437 2\r" + "\r" +
         "The following file(s) have been received:\r" + "\r";
}

std::string FileBlock(const std::string& origin, const std::string& columns,
                      const std::string& description) {
  return "From    : " + origin + "\r" + columns + "Desc.   : " + description + "\r" + "\r";
}

// The closing lines, the zero byte of the text and the end of the packet.
std::string Tail(const std::string& note, const std::string& origin,
                 const std::string& netNode = "234/56") {
  return note + "\r" + "\r" + "--- QUIL v3.51\r" + " * Origin: " + origin + "\r" +
         "SEEN-BY: " + netNode + "\r" + "\x01PATH: " + netNode + "\r\0"s + "\0\0"s;
}

const std::string kQuilLine = "Filename: QUIL351.ZIP          Size: 1,234         Date: 3/7/92\r";
// 123,456 bytes: the size label at column 32, the date label at column 52.
const std::string kNodelistLine = "Filename: NODELIST.ZIP         Size: 123,456       Date: 3/7/92\r";
const std::string kReadmeLine = "Filename: README.TXT           Size: 99            Date: 12/31/91\r";

class AnnouncementTest : public AnnounceTest {
 protected:
  AnnounceRecord Quil(std::string_view area = "FILEANN") {
    return Record(area, "1:100/200", "QUIL351.ZIP", "      1,234", "The file echo processor");
  }
  AnnounceRecord Nodelist(std::string_view area = "FILEANN") {
    return Record(area, "1:100/201", "NODELIST.ZIP", "    123,456", "Nodelist");
  }
  AnnounceRecord Readme(std::string_view area = "FILEANN") {
    AnnounceRecord r = Record(area, "1:100/202", "README.TXT", "         99", "Read me");
    r.date = "12/31/91";
    return r;
  }

  // The packet's bytes, after checking it is well formed with one message.
  std::string WellFormed(const std::string& name) {
    std::string bytes = Inmail(name);
    PacketSeen seen;
    EXPECT_EQ(ReadFtsPacket(bytes, seen), "") << name;
    EXPECT_EQ(seen.messages.size(), 1u) << name;
    return bytes;
  }
};

TEST_F(AnnouncementTest, OneAreaTwoFilesWithAllDefaults) {
  ASSERT_EQ(kNodelistLine.size(), 64u);
  announcements = {Quil(), Nodelist()};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());

  ASSERT_EQ(InmailNames(), std::vector<std::string>{"09429084.PKT"});
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(1, 234, 56) + ExpectedMessageHeader(234, 56) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN", Serial()) +
                FileBlock("1:100/200", kQuilLine, "The file echo processor") +
                FileBlock("1:100/201", kNodelistLine, "Nodelist") + Tail(kDefaultNote, kDefaultOrigin));
  for (const AnnounceRecord& r : announcements) EXPECT_TRUE(r.postToArea.Empty());
}

// A passthrough file's own name and a size past 1 GB are wider than their
// columns: what follows moves on, one blank after them, nothing is cut.
TEST_F(AnnouncementTest, ANameOrSizeWiderThanItsColumnMovesTheNextOne) {
  const std::string longName = "The_forty_character_name_of_a_pass.tgz.z";
  AnnounceRecord wide = Record("FILEANN", "1:100/200", longName, "5,368,709,120", "Wide");
  AnnounceRecord sized = Record("FILEANN", "1:100/201", "BIG.ISO", "99,999,999,999,999", "Sized");
  announcements = {wide, sized};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  ASSERT_EQ(InmailNames().size(), 1u);
  const std::string bytes = WellFormed(InmailNames()[0]);
  EXPECT_NE(bytes.find("Filename: " + longName + " Size: 5,368,709,120 Date: 3/7/92\r"), std::string::npos);
  EXPECT_NE(bytes.find("Filename: BIG.ISO              Size: 99,999,999,999,999 Date: 3/7/92\r"),
            std::string::npos);
}

TEST_F(AnnouncementTest, AreasXYXGiveTwoPacketsInOrderOfFirstAppearance) {
  announcements = {Quil("FILEANN"), Nodelist("SYSOPS"), Readme("FILEANN")};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());

  ASSERT_EQ(InmailNames(), (std::vector<std::string>{"09429084.PKT", "09429085.PKT"}));
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(1, 234, 56) + ExpectedMessageHeader(234, 56) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN", Serial(0)) +
                FileBlock("1:100/200", kQuilLine, "The file echo processor") +
                FileBlock("1:100/202", kReadmeLine, "Read me") + Tail(kDefaultNote, kDefaultOrigin));
  EXPECT_EQ(WellFormed("09429085.PKT"),
            ExpectedPacketHeader(1, 234, 56) + ExpectedMessageHeader(234, 56) +
                Head(kDefaultSender, kDefaultSubject, "SYSOPS", Serial(1)) +
                FileBlock("1:100/201", kNodelistLine, "Nodelist") + Tail(kDefaultNote, kDefaultOrigin));
}

// POSTFROMORIGIN: the header fields come from the file's Origin, as
// before; MSGID, SEEN-BY, PATH and the Origin line still name the own
// address, and the packet carries the password either way.
TEST_F(AnnouncementTest, PostFromOriginPutsTheFilesOriginIntoTheHeaders) {
  run.config.postFromOrigin = true;
  run.config.packetPassword = "SECRET";
  AnnounceRecord r = Quil();
  r.origin = "2:300/400";
  announcements = {r};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(2, 300, 400, "SECRET") + ExpectedMessageHeader(300, 400) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN", Serial()) +
                FileBlock("2:300/400", kQuilLine, "The file echo processor") +
                Tail(kDefaultNote, kDefaultOrigin));
}

// The area's node line for the own address names the AKA the message
// comes from; the destination stays the own main address.
TEST_F(AnnouncementTest, TheAreasOwnNodeLineChoosesTheAka) {
  run.config.akaTable[0] = "1:234/1";
  run.config.akaTable[1] = "2:99/7";
  run.config.akaCount = 2;
  NodeLink own;
  own.areaName = "QUILNET";
  own.address = "1:234/56";
  own.flags = "*A2";
  NodeLink other = own;
  other.areaName = "ELSEWHERE";
  other.flags = "*A1";
  run.nodeLinks = {other, own};
  announcements = {Quil()};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(2, 99, 7) + ExpectedMessageHeader(99, 7) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN", Serial(), "2:99/7") +
                FileBlock("1:100/200", kQuilLine, "The file echo processor") +
                Tail(kDefaultNote, "QUIL v3.51 Posting Process! (2:99/7)", "99/7"));
}

// Every message gets a serial of its own: one more than the last, also in
// a later run and when the clock has gone back; the serial file survives
// a crash between its two writes.
TEST_F(AnnouncementTest, MsgidSerialsNeverRepeat) {
  announcements = {Quil()};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  EXPECT_EQ(ReadFile(dir.Sub("QUILMSID.DAT")), Serial(0) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("QUILMSID.NEW")));

  const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(Serial(0), nullptr, 16));
  run.clock = platform::Clock::Frozen(DateTime{1991, 1, 1, 0, 0, 0, 0, 2});  // stepped back
  std::uint32_t serial = 0;
  ASSERT_TRUE(NextMsgidSerial(run.fs, run.clock, serial).ok());
  EXPECT_EQ(serial, first + 1);
  // A crash while serial first + 2 was recorded: QUILMSID.NEW written,
  // QUILMSID.DAT torn.
  char latest[16];
  std::snprintf(latest, sizeof latest, "%08x\r\n", first + 2);
  WriteFile(dir.Sub("QUILMSID.NEW"), latest);
  WriteFile(dir.Sub("QUILMSID.DAT"), "00");
  ASSERT_TRUE(NextMsgidSerial(run.fs, run.clock, serial).ok());
  EXPECT_EQ(serial, first + 3);
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("QUILMSID.NEW")));

  EXPECT_EQ(ParseMsgidSerial("0000abcd\r\n").value_or(0), 0xabcdu);
  EXPECT_EQ(ParseMsgidSerial("FFFFFFFF").value_or(0), 0xFFFFFFFFu);
  EXPECT_FALSE(ParseMsgidSerial("123456789"));
  EXPECT_FALSE(ParseMsgidSerial("12x4"));
  EXPECT_FALSE(ParseMsgidSerial(""));
  EXPECT_FALSE(ParseMsgidSerial("1234\r\n5678"));
}

// The Origin line keeps to 79 characters and always ends in the address.
TEST(OriginLine, CutToSeventyNineAndEndsInTheAddress) {
  EXPECT_EQ(OriginLine("Quilroad BBS", "1:234/56"), " * Origin: Quilroad BBS (1:234/56)");
  EXPECT_EQ(OriginLine("Quilroad BBS (1:234/56)", "1:234/56"), " * Origin: Quilroad BBS (1:234/56)");
  std::string line = OriginLine(std::string(66, 'x'), "65535:65535/65535.65535");
  EXPECT_EQ(line.size(), 79u);
  EXPECT_EQ(line.substr(line.size() - 27), "x (65535:65535/65535.65535)");
  EXPECT_EQ(TzutcText(5 * 3600), "-0500");
  EXPECT_EQ(TzutcText(-5400), "0130");
  EXPECT_EQ(TzutcText(0), "0000");
}

TEST_F(AnnouncementTest, NothingToAnnounceWritesNoPacket) {
  AnnounceRecord r = Quil("");
  announcements = {r};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  announcements.clear();
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  EXPECT_TRUE(InmailNames().empty());
  EXPECT_EQ(announce.packetCounter, 0);
}

TEST_F(AnnouncementTest, SysopNoticeForAThirtyCharacterAreaName) {
  const std::string area = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // 79 characters in full; packet readers take 71.
  const std::string subject = "AREA : ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 does not have a WILDCAT! file are";
  ASSERT_EQ(subject.size(), 71u);
  run.config.packetPassword = "PKTPW";
  ASSERT_TRUE(WriteAreaNumberNotice(run, run.fs, run.clock, run.config, run.tzText, announce, area).ok());

  ASSERT_EQ(InmailNames(), std::vector<std::string>{"09429084.PKT"});
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(1, 234, 56, "PKTPW") + ExpectedMessageHeader(234, 56) + "Sysop\0"s +
                "QUIL v3.51\0"s + subject + "\0"s + "\x01MSGID: 1:234/56 " + Serial() + "\r" +
                "\x01PID: QUIL 3.51\r" + "\x01TZUTC: 0000\r" + "\x01" "CHRS: CP437 2\r" +
                "Please change your QUIL.CFG file and put in a WILDCAT! file\r" +
                "area number for the area that appears in your SUBJECT line!\r" + "\r\0"s +
                "\0\0"s);
}

TEST_F(AnnouncementTest, NoticeAndAnnouncementShareThePacketCounter) {
  ASSERT_TRUE(WriteAreaNumberNotice(run, run.fs, run.clock, run.config, run.tzText, announce, "UTILS").ok());
  announcements = {Quil()};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  EXPECT_EQ(InmailNames(), (std::vector<std::string>{"09429084.PKT", "09429085.PKT"}));
  PacketSeen notice;
  ASSERT_EQ(ReadFtsPacket(Inmail("09429084.PKT"), notice), "");
  EXPECT_EQ(notice.messages.at(0).to, "Sysop");
}

}  // namespace
}  // namespace quil::test
