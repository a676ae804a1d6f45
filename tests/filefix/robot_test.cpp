// The area manager by netmail: stored messages read as the tossers write
// them, which of them are requests and whose, and the reply cut into
// messages.
#include <gtest/gtest.h>

#include "filefix/robot.h"
#include "filefix/stored_message.h"
#include "tests/config/config_test_support.h"
#include "tests/filefix/stored_message_bytes.h"

namespace quil::test {
namespace {

TEST(StoredMessage, HeaderKludgesAndLinesAsTossersWriteThem) {
  Msg m;
  m.from = std::string(36, 'F');  // a full field without its zero
  m.text = "\x01INTL 2:5020/1 2:5020/2\r\x01" "FMPT 7\r\x01MSGID: 2:5020/2.7 1a2b3c4d\r"
           "+TOOLS\r\n-UTILS\r\x8D%QUERY\n\r---\r";
  std::optional<StoredMessage> read = ParseStoredMessage(m.Bytes(), 1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->from, std::string(36, 'F'));
  EXPECT_EQ(read->to, "FileFix");
  EXPECT_EQ(read->subject, "Sesame");
  EXPECT_EQ(read->origin.Text(), "2:5020/2.7");
  EXPECT_EQ(read->destination.Text(), "2:5020/1");
  EXPECT_EQ(read->msgid, "2:5020/2.7 1a2b3c4d");
  EXPECT_EQ(read->lines, (std::vector<std::string>{"+TOOLS", "-UTILS", "%QUERY", "", "---"}));

  // Without kludges: the own zone, no points. The eight bytes after the
  // nets are dates to some tossers, so they never make a zone or a point.
  Msg bare;
  bare.destZone = 0x5e22;
  bare.origPoint = 0xbe81;
  read = ParseStoredMessage(bare.Bytes(), 1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->origin.Text(), "1:109/200");
  EXPECT_EQ(read->destination.Text(), "1:109/300");

  EXPECT_FALSE(ParseStoredMessage(std::string(kStoredMessageHeaderSize - 1, '\0'), 1).has_value());
  // Text up to the end of the file when the zero byte is missing.
  std::string cut = m.Bytes();
  cut.pop_back();
  EXPECT_EQ(ParseStoredMessage(cut, 1)->lines.size(), 5u);
}

TEST(StoredMessage, MarkedReceivedChangesTheAttributeAlone) {
  Msg m;
  m.attribute = 0x0101;
  const std::string bytes = m.Bytes();
  const std::string marked = MarkedReceived(bytes);
  EXPECT_EQ(ParseStoredMessage(marked, 1)->attribute, 0x0105);
  std::string back = marked;
  back[kStoredAttributeOffset] = bytes[kStoredAttributeOffset];
  EXPECT_EQ(back, bytes);

  for (auto [name, is] : std::vector<std::pair<std::string, bool>>{
           {"1.MSG", true}, {"0017.msg", true}, {".msg", false}, {"1.MSG.tmp", false}, {"a1.MSG", false},
           {"lastread", false}, {"1.PKT", false}})
    EXPECT_EQ(IsStoredMessageName(name), is) << name;
}

// 1:109/200 has a FileFix password, 1:109/100 none; the own addresses are
// 1:109/300 and the AKA 2:5020/1.
class RobotTest : public ConfigTest {
 protected:
  void SetUp() override { ASSERT_EQ(ReadWith(""), std::nullopt); }
  std::optional<int> ReadWith(const std::string& extra) {
    Cfg() = Configuration{};
    Links().clear();
    return Read(GoodConfig("", "AKA 2:5020/1\r\nLINK 1:109/100 UP *\r\nLINK 1:109/200 DOWN - FILEFIX Sesame" + extra,
                           "AREA C:\\FILES\\UTIL UTILS 5\r\n1:109/100\r\n1:109/200\r\n"));
  }
  RobotRequest Judge(const Msg& m) { return JudgeRequest(Cfg(), *ParseStoredMessage(m.Bytes(), 1)); }
};

TEST_F(RobotTest, WhoseRequestAndWhatItAsks) {
  struct Case {
    const char* what;
    Msg message;
    RobotVerdict verdict;
  };
  auto with = [](auto change) {
    Msg m;
    change(m);
    return m;
  };
  const Case cases[] = {
      {"to FileFix with the password", Msg{}, RobotVerdict::kWork},
      {"another robot name, at the AKA, the password in another case",
       with([](Msg& m) {
         m.to = " filemgr ";
         m.subject = "  SESAME ";
         m.text = "\x01INTL 2:5020/1 1:109/200\r+TOOLS\r";
       }),
       RobotVerdict::kWork},
      {"to the sysop", with([](Msg& m) { m.to = "Sysop"; }), RobotVerdict::kNotForRobot},
      {"to another system", with([](Msg& m) { m.destNode = 301; }), RobotVerdict::kNotForRobot},
      {"kept from an earlier run", with([](Msg& m) { m.attribute |= kStoredAttrReceived; }),
       RobotVerdict::kNotForRobot},
      {"from a robot", with([](Msg& m) { m.from = "ALLFIX"; }), RobotVerdict::kFromRobot},
      {"from a system without a LINK line", with([](Msg& m) { m.origNode = 999; }), RobotVerdict::kUnknownLink},
      {"a wrong password", with([](Msg& m) { m.subject = "Sesam"; }), RobotVerdict::kWrongPassword},
      {"an empty subject from a link without a password",
       with([](Msg& m) {
         m.origNode = 100;
         m.subject = "";
       }),
       RobotVerdict::kWrongPassword},
  };
  for (const Case& c : cases) EXPECT_EQ(Judge(c.message).verdict, c.verdict) << c.what;

  Msg m;
  m.text = "\x01MSGID: 1:109/200 1\r+TOOLS\r\r-UTILS\r---- not a tear line\r--- hpt\r+GAMES\r";
  RobotRequest request = Judge(m);
  EXPECT_EQ(request.robotName, "FileFix");
  ASSERT_NE(request.link, nullptr);
  EXPECT_EQ(request.link->address.Str(), "1:109/200");
  EXPECT_EQ(request.commands, (std::vector<std::string>{"+TOOLS", "", "-UTILS", "---- not a tear line"}));
}

TEST_F(RobotTest, NamesSwitchAndRefusalsAsConfigured) {
  ASSERT_EQ(ReadWith("\r\nFILEFIXNAMES Robbie AreaMgr\r\nFILEFIXROBOT OFF\r\nFILEFIXKEEP"), std::nullopt);
  EXPECT_EQ(Cfg().robotNames, (std::vector<std::string>{"Robbie", "AreaMgr"}));
  EXPECT_TRUE(Cfg().keepRequests);
  Msg m;
  m.to = "AREAMGR";
  RobotRequest request = Judge(m);
  EXPECT_EQ(request.verdict, RobotVerdict::kRobotOff);
  EXPECT_EQ(request.robotName, "AreaMgr");
  m.to = "FileFix";
  EXPECT_EQ(Judge(m).verdict, RobotVerdict::kNotForRobot);
  // No refusal names the password or the subject.
  for (RobotVerdict v : {RobotVerdict::kRobotOff, RobotVerdict::kUnknownLink, RobotVerdict::kWrongPassword}) {
    const std::vector<std::string> text = RefusalText(v, *ParseStoredMessage(m.Bytes(), 1));
    ASSERT_FALSE(text.empty());
    for (const std::string& line : text) EXPECT_EQ(line.find("Sesame"), std::string::npos) << line;
  }

  for (const char* bad : {"\r\nFILEFIXROBOT MAYBE", "\r\nFILEFIXKEEP 1", "\r\nFILEFIXNAMES"})
    EXPECT_EQ(ReadWith(bad), 3) << bad;
}

TEST(Robot, RepliesAreCutBetweenLinesBelowTheLimit) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) lines.push_back("line " + std::to_string(i) + std::string(i % 7, 'x'));
  const std::vector<std::vector<std::string>> parts = SplitReply(lines, 120);
  EXPECT_GT(parts.size(), 1u);
  std::vector<std::string> joined;
  for (const auto& part : parts) {
    std::size_t bytes = 0;
    for (const std::string& line : part) bytes += line.size() + 1;
    EXPECT_LE(bytes, 120u);
    EXPECT_FALSE(part.empty());
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, lines);

  EXPECT_EQ(SplitReply({}, 120), std::vector<std::vector<std::string>>(1));
  const auto cut = SplitReply({"short", std::string(300, 'y'), "after"}, 120);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[1][0], std::string(119, 'y'));
}

}  // namespace
}  // namespace quil::test
