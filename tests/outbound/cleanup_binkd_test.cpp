// End to end with a real mailer: QUIL's flow writer queues control files
// for three systems, binkd on loopback reaches one of them, and the
// clean-up afterwards keeps exactly the control files that are still
// listed on pending flow lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbound/attach_entry.h"
#include "outbound/cleanup.h"
#include "outbound/flow_file.h"
#include "outbound/flow_queue.h"
#include "tests/outbound/outbound_fixture.h"
#include "tests/support/binkd_fixture.h"

namespace quil {
namespace {

using List = std::vector<std::string>;

TEST(CleanupWithBinkd, KeepsExactlyWhatTheMailerHasNotSent) {
  std::string whyNot;
  const std::string binkd = test::EnsureBinkd(whyNot);
  if (binkd.empty()) GTEST_SKIP() << whyNot;
  const int port = test::FreeLoopbackPort();
  ASSERT_NE(port, 0);

  test::OutboundFixture f(OutboundMode::kBinkley);
  for (const char* dir : {"a", "a-in", "b", "b-in", "b-out"}) f.MakeDir(dir);
  auto out = [&f](std::string_view name) { return f.Out(name); };
  const std::vector<std::pair<const char*, std::string>> controls = {
      {"TK429083.TIC", "sent in an earlier session\r\n"},
      {"TK429084.TIC", "for 1:234/6, reachable\r\n"},
      {"TK429085.TIC", "for 1:234/7, not reachable\r\n"},
      {"TK429086.FLE", "for 2:200/1 in zone 2, not reachable\r\n"},
      {"TK429087.TIC", "named by nothing\r\n"},
  };
  for (const auto& [name, text] : controls) test::WriteFile(out(name), text);

  // What forwarding queues for the three targets, and a file sent to the
  // first without control file.
  const ForwardTarget six{"1:234/6", "PW6", ""}, seven{"1:234/7", "PW7", ""}, zone2{"2:200/1", "PW2", "F"};
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{six, f.FilePath(), out("TK429083.TIC"), false, false, std::nullopt});
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{six, f.FilePath(), out("TK429084.TIC"), false, false, std::nullopt});
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{six, f.FilePath(), "", false, false, std::nullopt});
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{seven, f.FilePath(), out("TK429085.TIC"), false, false, std::nullopt});
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{zone2, f.FilePath(), out("TK429086.FLE"), false, false, std::nullopt});
  AppendPendingFlowEntries(*f.run, f.run->fs, f.run->env, f.run->clock, f.outbound);
  ASSERT_EQ(f.Names("outbound"), (List{"00ea0006.flo", "00ea0007.flo"}));
  ASSERT_EQ(f.Names("outbound.002"), (List{"00c80001.flo"}));
  // The mailer sent TK429083.TIC in an earlier session and marked its line.
  std::string sixFlow = test::ReadFile(f.Path("outbound/00ea0006.flo"));
  ASSERT_EQ(sixFlow.substr(0, 1), "#");
  test::WriteFile(f.Path("outbound/00ea0006.flo"), "~" + sixFlow.substr(1));
  const std::string sevenFlow = test::ReadFile(f.Path("outbound/00ea0007.flo"));
  const std::string zoneFlow = test::ReadFile(f.Path("outbound.002/00c80001.flo"));

  test::BinkdNode a;
  a.address = "1:234/5";
  a.directory = f.Path("a");
  a.outbound = f.Path("outbound");
  a.inbound = f.Path("a-in");
  a.links = {{"1:234/6", "127.0.0.1:" + std::to_string(port), "PW6"},
             {"1:234/7", "-", "PW7"},
             {"2:200/1", "-", "PW2"}};
  a.WriteConfig();
  test::BinkdNode b;
  b.address = "1:234/6";
  b.directory = f.Path("b");
  b.outbound = f.Path("b-out");
  b.inbound = f.Path("b-in");
  b.port = port;
  b.links = {{"1:234/5", "-", "PW6"}};
  b.WriteConfig();

  test::BinkdProcess server;
  ASSERT_TRUE(server.StartServer(binkd, b)) << test::ReadFile(b.directory + "/console.txt");
  ASSERT_TRUE(test::RunBinkdClient(binkd, a, 20000)) << test::ReadFile(a.LogPath());
  server.Stop();

  // 1:234/6 got its control file and the file, byte for byte; the mailer
  // truncated the control file ("#") and removed the flow file.
  EXPECT_EQ(test::ReadFile(f.Path("b-in/TK429084.TIC")), "for 1:234/6, reachable\r\n");
  EXPECT_EQ(test::ReadFile(f.Path("b-in/FOO.ZIP")), "the file");
  EXPECT_FALSE(test::Exists(f.Path("b-in/TK429083.TIC"))) << "a sent line is not sent again";
  EXPECT_FALSE(test::Exists(f.Path("outbound/00ea0006.flo")));
  EXPECT_EQ(test::ReadFile(out("TK429084.TIC")), "");
  // The others still wait, untouched.
  EXPECT_EQ(test::ReadFile(f.Path("outbound/00ea0007.flo")), sevenFlow);
  EXPECT_EQ(test::ReadFile(f.Path("outbound.002/00c80001.flo")), zoneFlow);

  CleanupReport report = CleanSentControlFiles(*f.run, f.run->fs, f.run->env, f.run->config);
  std::string outfiles = f.run->config.outfiles.Str();
  outfiles = outfiles.substr(f.Path("").size(), outfiles.size() - f.Path("").size() - 1);
  EXPECT_EQ(f.Names(outfiles), (List{"TK429085.TIC", "TK429086.FLE"}));
  EXPECT_EQ(report.kept, 2u);
  EXPECT_EQ(report.deleted, 3u);
  EXPECT_EQ(test::ReadFile(out("TK429085.TIC")), "for 1:234/7, not reachable\r\n");
}

}  // namespace
}  // namespace quil
