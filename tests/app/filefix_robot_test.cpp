// The area manager by netmail in a whole run: the requests the tosser left
// in FILEFIXMAIL are worked before the intake, QUIL.CFG rewritten, the
// replies left in INMAIL as packets for the tosser to route, the requests
// removed or kept, and no password anywhere in the log or the replies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "filefix/stored_message.h"
#include "tests/filefix/stored_message_bytes.h"
#include "tests/inbound/toss_tree.h"
#include "tests/support/binkd_fixture.h"
#include "tests/support/hpt_fixture.h"
#include "tests/support/program_run.h"
#include "text/strings.h"

namespace quil {
namespace {

using test::RunQuil;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One netmail message of a packet QUIL wrote.
struct PacketMessage {
  std::uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0;
  std::string to, from, subject, text;
};

std::uint16_t WordOf(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

PacketMessage ReadPacket(const std::string& path) {
  const std::string b = test::ReadFile(path);
  PacketMessage m;
  EXPECT_GT(b.size(), 58u + 34u);
  if (b.size() < 58 + 34) return m;
  std::size_t at = 58;
  EXPECT_EQ(WordOf(b, at), 2);
  m.origNode = WordOf(b, at + 2);
  m.destNode = WordOf(b, at + 4);
  m.origNet = WordOf(b, at + 6);
  m.destNet = WordOf(b, at + 8);
  m.attribute = WordOf(b, at + 10);
  at += 34;
  for (std::string* field : {&m.to, &m.from, &m.subject, &m.text}) {
    const std::size_t end = b.find('\0', at);
    *field = b.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_EQ(b.substr(at), std::string(2, '\0'));  // the packet's end
  return m;
}

std::vector<PacketMessage> Replies(const test::BbsTree& tree) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tree.C("InMail")))
    if (e.path().extension() == ".PKT") names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  std::vector<PacketMessage> replies;
  for (const std::string& name : names) replies.push_back(ReadPacket(name));
  return replies;
}

// 1:234/7 has a LINK line (FileFix password HUSH) and is on UTILS and
// NODES by its address alone; FIDONEWS has 1:234/6 alone.
struct RobotTree : test::BbsTree {
  std::string cfg;
  explicit RobotTree(const std::string& extra = "") {
    test::WriteFile(C("NetMail/.keep"), "");
    cfg = "FILEFIXMAIL C:\\NETMAIL\r\n" + extra + "LINK 1:234/7 PW7 - FILEFIX HUSH\r\n" +
          test::ReadFile(dir.Sub("QUIL.CFG"));
    for (std::size_t at; (at = cfg.find("1:234/7 PW7 -\r\n")) != std::string::npos;) cfg.replace(at, 15, "1:234/7\r\n");
    cfg.replace(cfg.rfind("1:234/7\r\n"), 9, "");
    test::WriteFile(dir.Sub("QUIL.CFG"), cfg);
  }
  std::string Mail(const std::string& name) const { return C("NetMail/" + name); }
  // A request as the node's tosser stores it: to 1:234/5 from 1:234/node.
  void Request(const std::string& name, std::uint16_t node, const std::string& to, const std::string& subject,
               const std::string& text) const {
    test::Msg m;
    m.origNet = m.destNet = 234;
    m.origNode = node;
    m.destNode = 5;
    m.from = "Joe Downlink";
    m.to = to;
    m.subject = subject;
    m.text = "\x01MSGID: 1:234/" + std::to_string(node) + " 0000abcd\r" + text;
    test::WriteFile(Mail(name), m.Bytes());
  }
};

TEST(FileFixRobot, RequestsWorkedRefusedAndAnsweredBeforeTheIntake) {
  RobotTree tree;
  tree.Request("1.MSG", 7, "FileFix", "hush", "+FIDONEWS\r-UTILS\r%QUERY\r---\r+NODES\r");
  tree.Request("2.MSG", 7, "FileMgr", "nope", "-NODES\r");
  test::Msg toSysop;
  toSysop.to = "Sysop";
  test::WriteFile(tree.Mail("3.msg"), toSysop.Bytes());
  tree.Request("10.MSG", 9, "allfix", "hush", "+UTILS\r");
  tree.Receive("TK000001.TIC", "FIDONEWS", "NEWS.TXT", "the news");

  test::ProgramResult r = RunQuil({}, tree.Root(), tree.Environment());
  ASSERT_EQ(r.code, 0) << r.err;

  // The change is this run's: the new link already gets the file.
  const std::string log = test::ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_TRUE(Has(log, "    * Forwarding file to : 1:234/7")) << log;
  for (const char* line :
       {"    * FileFix: request from 1:234/7 in 1.MSG (3 lines)\r\n",
        "    * FileFix: 1:234/7 linked to FIDONEWS (by netmail)\r\n",
        "    * FileFix: 1:234/7 unlinked from UTILS (by netmail)\r\n",
        "    * FileFix: request from 1:234/7 in 2.MSG refused: wrong password\r\n",
        "    * FileFix: request from 1:234/9 in 10.MSG refused: no LINK line\r\n"})
    EXPECT_TRUE(Has(log, line)) << line << log;
  // Requests are worked by number: 2 after 1, 10 after 2.
  EXPECT_LT(log.find("in 2.MSG"), log.find("in 10.MSG"));

  std::string want = tree.cfg;
  want.replace(want.find("1:234/7\r\n"), 9, "");
  want.replace(want.find("1:234/6 SECRET *\r\n", want.find("FIDONEWS")), 18, "1:234/6 SECRET *\r\n1:234/7\r\n");
  EXPECT_EQ(test::ReadFile(tree.dir.Sub("QUIL.CFG")), want);
  EXPECT_EQ(test::ReadFile(tree.dir.Sub("QUIL.BAK")), tree.cfg);

  EXPECT_FALSE(test::Exists(tree.Mail("1.MSG")));
  EXPECT_FALSE(test::Exists(tree.Mail("2.MSG")));
  EXPECT_FALSE(test::Exists(tree.Mail("10.MSG")));
  EXPECT_EQ(test::ReadFile(tree.Mail("3.msg")), toSysop.Bytes());

  std::vector<PacketMessage> replies = Replies(tree);
  ASSERT_EQ(replies.size(), 3u);
  const PacketMessage& worked = replies[0];
  EXPECT_EQ(worked.from, "FileFix");
  EXPECT_EQ(worked.to, "Joe Downlink");
  EXPECT_EQ(worked.subject, "Reply from FileFix");
  EXPECT_EQ(worked.origNet, 234);
  EXPECT_EQ(worked.origNode, 5);
  EXPECT_EQ(worked.destNode, 7);
  EXPECT_EQ(worked.attribute, 0x0001);
  EXPECT_TRUE(worked.text.starts_with("\x01INTL 1:234/7 1:234/5\r\x01MSGID: 1:234/5 ")) << worked.text;
  for (const char* part : {"\x01PID: QUIL 3.51\r", "\x01REPLY: 1:234/7 0000abcd\r",
                           "+FIDONEWS: linked\r-UTILS: unlinked\r* NODES\r* FIDONEWS\r\r--- QUIL v3.51\r"})
    EXPECT_TRUE(Has(worked.text, part)) << part << worked.text;
  EXPECT_FALSE(Has(worked.text, "+NODES"));  // after the tear line
  EXPECT_EQ(replies[1].from, "FileMgr");
  EXPECT_TRUE(Has(replies[1].text, "is not the area manager's password of 1:234/7")) << replies[1].text;
  EXPECT_EQ(replies[2].from, "AllFix");
  EXPECT_EQ(replies[2].destNode, 9);
  EXPECT_TRUE(Has(replies[2].text, "1:234/9 is not a link of this system")) << replies[2].text;

  for (std::string secret : {"HUSH", "hush", "PW7", "nope"}) {
    EXPECT_FALSE(Has(log, secret)) << secret;
    for (const PacketMessage& reply : replies) EXPECT_FALSE(Has(reply.subject + reply.text, secret)) << secret;
  }
  test::ProgramResult check = RunQuil({"--check"}, tree.Root(), tree.Environment());
  EXPECT_EQ(check.code, 0) << check.out;
}

// A long reply comes in several messages below the limit; a kept request
// is marked received and never answered again.
TEST(FileFixRobot, LongRepliesSplitAndKeptRequestsAnsweredOnce) {
  RobotTree tree("FILEFIXKEEP\r\n");
  std::string many;
  for (int i = 0; i < 150; ++i) many += "%HELP\r";
  tree.Request("1.MSG", 7, "FileFix", "HUSH", many);
  const std::string request = test::ReadFile(tree.Mail("1.MSG"));

  test::ProgramResult r = RunQuil({}, tree.Root(), tree.Environment());
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<PacketMessage> replies = Replies(tree);
  ASSERT_GT(replies.size(), 1u);
  std::size_t helpLines = 0;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].subject,
              "Reply from FileFix (" + std::to_string(i + 1) + "/" + std::to_string(replies.size()) + ")");
    const std::size_t tear = replies[i].text.find("\r\r--- QUIL v3.51\r");
    ASSERT_NE(tear, std::string::npos);
    const std::size_t body = replies[i].text.find("\r", replies[i].text.find("\x01REPLY: ")) + 1;
    EXPECT_LE(tear + 1 - body, 8000u);
    for (std::size_t at = 0; (at = replies[i].text.find("%HELP            this text\r", at)) != std::string::npos; ++at)
      ++helpLines;
  }
  EXPECT_EQ(helpLines, 150u);

  std::string marked = request;
  marked[186] = static_cast<char>(marked[186] | 0x04);
  EXPECT_EQ(test::ReadFile(tree.Mail("1.MSG")), marked);
  r = RunQuil({}, tree.Root(), tree.Environment());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Replies(tree).size(), replies.size());
}

// binkd carries what `from` (address, outbound) queued for `to` into
// `to`'s inbound: a server for `to`, one client run for `from`. True once
// a packet arrived; both processes are stopped before it returns.
bool Carry(const std::string& binkd, const std::string& dir, const test::HptNode& from, const test::HptNode& to) {
  const int port = test::FreeLoopbackPort();
  if (port == 0) return false;
  test::BinkdNode client{from.address, dir + "/binkd-client", from.Outbound(), dir + "/binkd-client/in", 1, 0,
                         {{to.address, "127.0.0.1:" + std::to_string(port), "SESSION"}}};
  test::BinkdNode server{to.address, dir + "/binkd-server", dir + "/binkd-server/out", to.Inbound(), 1, port,
                         {{from.address, "-", "SESSION"}}};
  for (const test::BinkdNode* n : {&client, &server}) {
    std::filesystem::create_directories(n->directory);
    std::filesystem::create_directories(n->outbound);
    std::filesystem::create_directories(n->inbound);
    n->WriteConfig();
  }
  auto arrived = [&] {
    for (const auto& e : std::filesystem::directory_iterator(to.Inbound()))
      if (Upper(e.path().extension().string()) == ".PKT") return true;
    return false;
  };
  test::BinkdProcess process;
  if (!process.StartServer(binkd, server)) return false;
  const bool ran = test::RunBinkdClient(binkd, client, 30000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ran && !arrived() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  process.Stop();
  std::filesystem::remove_all(client.directory);
  std::filesystem::remove_all(server.directory);
  return arrived();
}

// The whole way: the link writes its request with hpt, binkd carries it,
// the node's hpt tosses it into QUIL's FILEFIXMAIL, QUIL answers into
// INMAIL, the node's hpt tosses the reply and packs it for the link, binkd
// carries it, and the link's hpt tosses it into its netmail, where it is
// read: every command of the area manager, answered.
TEST(FileFixRobot, ARequestWrittenWithHptIsAnsweredInTheLinksNetmail) {
  std::string why;
  const std::string hpt = test::FindHpt(QUIL_SOURCE_DIR, why);
  if (hpt.empty()) GTEST_SKIP() << why;
  const std::string binkd = test::EnsureBinkd(why);
  if (binkd.empty()) GTEST_SKIP() << why;
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";

  RobotTree tree;
  test::HptNode node{tree.dir.Sub("node"), "1:234/5", {"1:234/7"}, tree.C("NetMail"), tree.C("InMail")};
  test::HptNode link{tree.dir.Sub("link"), "1:234/7", {"1:234/5"}, "", ""};
  node.WriteConfig();
  link.WriteConfig();
  auto logs = [&] { return test::ReadFile(node.LogPath()) + test::ReadFile(link.LogPath()); };

  const std::string request = tree.dir.Sub("request.txt");
  test::WriteFile(request, "+FIDONEWS\r\n-UTILS\r\n%LIST\r\n%QUERY\r\n%UNLINKED\r\n%PAUSE\r\n%RESUME\r\n%HELP\r\n");
  ASSERT_EQ(test::RunHpt(hpt, link, {"post", "-nf", "Joe Downlink", "-nt", "FileFix", "-af", "1:234/7", "-at",
                                     "1:234/5", "-s", "hush", "-z", "", request}),
            0)
      << logs();
  ASSERT_EQ(test::RunHpt(hpt, link, {"pack"}), 0) << logs();
  ASSERT_TRUE(Carry(binkd, tree.dir.path(), link, node)) << logs();
  ASSERT_EQ(test::RunHpt(hpt, node, {"toss"}), 0) << logs();

  test::ProgramResult r = RunQuil({}, tree.Root(), tree.Environment());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string log = test::ReadFile(tree.dir.Sub("QUIL.LOG"));
  ASSERT_TRUE(Has(log, "    * FileFix: 1:234/7 linked to FIDONEWS (by netmail)")) << log << logs();

  ASSERT_EQ(test::RunHpt(hpt, node, {"toss"}), 0) << logs();
  ASSERT_EQ(test::RunHpt(hpt, node, {"pack"}), 0) << logs();
  ASSERT_TRUE(Carry(binkd, tree.dir.path(), node, link)) << logs();
  ASSERT_EQ(test::RunHpt(hpt, link, {"toss"}), 0) << logs();

  std::optional<StoredMessage> reply;
  for (const auto& e : std::filesystem::directory_iterator(link.Netmail())) {
    std::optional<StoredMessage> m = ParseStoredMessage(test::ReadFile(e.path().string()), 1);
    if (m && m->from == "FileFix") reply = m;
  }
  ASSERT_TRUE(reply.has_value()) << logs();
  EXPECT_EQ(reply->to, "Joe Downlink");
  EXPECT_EQ(reply->subject, "Reply from FileFix");
  EXPECT_EQ(reply->origin.Text(), "1:234/5");
  EXPECT_EQ(reply->destination.Text(), "1:234/7");
  std::string text;
  for (const std::string& line : reply->lines) text += line + "\n";
  for (const char* line : {"+FIDONEWS: linked\n", "-UTILS: unlinked\n", "  UTILS\n",
                           "%PAUSE: nothing is sent to you until %RESUME\n", "%RESUME: files are sent to you again\n",
                           "%HELP            this text\n"})
    EXPECT_TRUE(Has(text, line)) << line << text;
  EXPECT_FALSE(Has(text, "hush"));
}

}  // namespace
}  // namespace quil
