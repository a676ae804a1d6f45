// End to end with a real mailer: what the outbound listing says waits for
// a hold link is exactly what binkd sends it when it calls, byte counts
// included; what waits for another link stays listed; and once the link
// has called nothing is listed for it.
//
// The own node 1:234/5 runs binkd as a server over QUIL's outbound; the
// hold link 1:234/7 calls it (a poll) and collects. Its queue holds what
// QUIL queues (control file and file), a "^" copy, a line the mailer sent
// before, and a line whose file is gone.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "outbound/attach_entry.h"
#include "outbound/flow_file.h"
#include "outbound/flow_queue.h"
#include "outbound/queue_listing.h"
#include "tests/outbound/outbound_fixture.h"
#include "tests/support/binkd_fixture.h"

namespace quil {
namespace {

// path -> bytes of every file binkd's log says it sent ("sent: PATH (N, ...").
std::map<std::string, std::uint64_t> SentByLog(const std::string& log) {
  std::map<std::string, std::uint64_t> sent;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(" sent: ");
    if (at == std::string::npos) continue;
    const std::size_t open = line.find(" (", at + 7);
    if (open == std::string::npos) continue;
    sent[line.substr(at + 7, open - at - 7)] = std::stoull(line.substr(open + 2));
  }
  return sent;
}

std::map<std::string, std::uint64_t> Listed(const LinkQueue& queue) {
  std::map<std::string, std::uint64_t> listed;
  for (const WaitingFile& file : queue.files)
    if (file.present) listed[file.path] = file.bytes;
  return listed;
}

TEST(QueueWithBinkd, WhatTheListingShowsForAHoldLinkIsWhatBinkdSends) {
  std::string whyNot;
  const std::string binkd = test::EnsureBinkd(whyNot);
  if (binkd.empty()) GTEST_SKIP() << whyNot;
  const int port = test::FreeLoopbackPort();
  ASSERT_NE(port, 0);

  test::OutboundFixture f(OutboundMode::kBinkley);
  for (const char* dir : {"a", "a-in", "b", "b-in", "b-out", "spool"}) f.MakeDir(dir);
  f.Write("o/TK429084.TIC", "for 1:234/7, on hold\r\n");
  f.Write("o/TK429085.TIC", "for 1:234/8\r\n");
  f.Write("p/NEWER.ZIP", "a newer file, somewhat longer");
  f.Write("spool/COPY.ZIP", "a copy the mailer removes");
  const ForwardTarget hold{"1:234/7", "PW7", "H"}, other{"1:234/8", "PW8", ""};
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{hold, f.FilePath(), f.Out("TK429084.TIC"), false, false, {}});
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{hold, f.Path("p/NEWER.ZIP"), "", false, false, {}});
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 AttachEntry{other, f.FilePath(), f.Out("TK429085.TIC"), false, false, {}});
  AppendPendingFlowEntries(*f.run, f.run->fs, f.run->env, f.run->clock, f.outbound);
  const std::string holdFlow = f.Path("outbound/00ea0007.hlo");
  ASSERT_TRUE(test::Exists(holdFlow));
  f.Write("outbound/00ea0007.hlo", test::ReadFile(holdFlow) + "~" + f.Path("p/SENT.ZIP") + "\r\n^" +
                                       f.Path("spool/COPY.ZIP") + "\r\n" + f.Path("p/GONE.ZIP") + "\r\n");
  const std::string otherFlow = test::ReadFile(f.Path("outbound/00ea0008.flo"));

  const QueueListing before = ListQueues(f.run->fs, f.run->env, f.run->config);
  ASSERT_EQ(before.links.size(), 2u);
  ASSERT_EQ(before.links[0].address.Text(), "1:234/7");
  const std::map<std::string, std::uint64_t> listed = Listed(before.links[0]);
  EXPECT_EQ(listed.size(), 4u);
  EXPECT_EQ(TotalsOf(before.links[0]).missing, 1u);

  test::BinkdNode a;
  a.address = "1:234/5";
  a.directory = f.Path("a");
  a.outbound = f.Path("outbound");
  a.inbound = f.Path("a-in");
  a.port = port;
  a.links = {{"1:234/7", "-", "PW7", ""}, {"1:234/8", "-", "PW8", ""}};
  a.WriteConfig();
  test::BinkdNode b;
  b.address = "1:234/7";
  b.directory = f.Path("b");
  b.outbound = f.Path("b-out");
  b.inbound = f.Path("b-in");
  b.links = {{"1:234/5", "127.0.0.1:" + std::to_string(port), "PW7", ""}};
  b.WriteConfig();
  f.Write("b-out/00ea0005.clo", "");  // a poll: the hold link calls

  test::BinkdProcess server;
  ASSERT_TRUE(server.StartServer(binkd, a)) << test::ReadFile(a.directory + "/console.txt");
  ASSERT_TRUE(test::RunBinkdClient(binkd, b, 20000)) << test::ReadFile(b.LogPath());
  server.Stop();

  // Every file listed, with its bytes, and nothing else.
  EXPECT_EQ(SentByLog(test::ReadFile(a.LogPath())), listed) << test::ReadFile(a.LogPath());
  EXPECT_EQ(test::ReadFile(f.Path("b-in/NEWER.ZIP")), "a newer file, somewhat longer");
  EXPECT_EQ(test::ReadFile(f.Path("b-in/COPY.ZIP")), "a copy the mailer removes");
  // Nothing waits for the link that called; the other waits as it did.
  const QueueListing after = ListQueues(f.run->fs, f.run->env, f.run->config);
  ASSERT_EQ(after.links.size(), 1u) << test::ReadFile(a.LogPath());
  EXPECT_EQ(after.links[0].address.Text(), "1:234/8");
  EXPECT_EQ(test::ReadFile(f.Path("outbound/00ea0008.flo")), otherFlow);
}

}  // namespace
}  // namespace quil
