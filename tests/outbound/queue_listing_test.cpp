// What waits for whom, read from the outbound: flow files of every zone
// and point, QUIL's own queue file, FIDO-mode attach messages, each line
// as any mailer writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outbound/attach_entry.h"
#include "outbound/attach_message.h"
#include "outbound/queue_listing.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

using test::AgeFile;

TEST(FlowLines, AreReadAsAnyMailerWritesThem) {
  struct Case {
    const char* line;
    bool waits;
    char mark;
    const char* path;
  };
  const Case cases[] = {
      {"#/out/TK1.TIC\r", true, '#', "/out/TK1.TIC"},  {"^/spool/A.ZIP", true, '^', "/spool/A.ZIP"},
      {"-/spool/A.ZIP", true, '-', "/spool/A.ZIP"},    {"/files/A.ZIP  ", true, 0, "/files/A.ZIP"},
      {"~/files/A.ZIP", false, 0, ""},                 {"~#/out/TK1.TIC", false, 0, ""},
      {"", false, 0, ""},                              {"   \r", false, 0, ""},
      {"#", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<FlowLine> line = ParseFlowLine(c.line);
    ASSERT_EQ(line.has_value(), c.waits) << c.line;
    if (!line) continue;
    EXPECT_EQ(line->mark, c.mark) << c.line;
    EXPECT_EQ(line->path, c.path) << c.line;
  }
}

class QueueListingTest : public ::testing::Test {
 protected:
  std::int64_t Now() const { return f.run->clock.NowUnix(); }
  QueueListing List() const { return ListQueues(f.run->fs, f.run->env, f.run->config); }
  const LinkQueue* Find(const QueueListing& listing, const char* address) const {
    for (const LinkQueue& queue : listing.links)
      if (queue.address.Text() == address) return &queue;
    return nullptr;
  }
  test::OutboundFixture f{OutboundMode::kBinkley};
};

TEST_F(QueueListingTest, EveryZoneAndPointIsTheLinkItsNamesSay) {
  f.MakeDir("outbound.002/00c80001.pnt");
  f.MakeDir("outbound/00ea0007.pnt");
  f.Write("o/TK1.TIC", "tic one");
  f.Write("p/BAR.ZIP", "bar bytes");
  // A hold link's queue as QUIL writes it, a line the mailer sent, a line
  // whose file is gone, and a spool copy to be removed after sending.
  f.Write("outbound/00ea0007.hlo", "~#" + f.Out("TK0.TIC") + "\r\n#" + f.Out("TK1.TIC") + "\r\n" + f.FilePath() +
                                        "\r\n^" + f.Path("p/GONE.ZIP") + "\r\n^" + f.Path("p/BAR.ZIP") + "\r\n");
  f.Write("outbound/00ea0007.pnt/00000003.flo", f.FilePath() + "\r\n");
  f.Write("outbound.002/00c80001.pnt/0000000a.clo", f.FilePath() + "\r\n");
  f.Write("outbound.002/00c80001.dlo", f.FilePath() + "\r\n");
  // Names that are no flow file of a link.
  f.Write("outbound/00ea0007.bsy", "");
  f.Write("outbound/notaflow.flo", f.FilePath() + "\r\n");
  f.Write("outbound/00ea0007.pnt/00000000.flo", f.FilePath() + "\r\n");
  AgeFile(f.Out("TK1.TIC"), Now(), 3 * 86400);
  AgeFile(f.Path("p/BAR.ZIP"), Now(), 86400);
  AgeFile(f.FilePath(), Now(), 30 * 86400);

  const QueueListing listing = List();
  EXPECT_TRUE(listing.complete);
  std::vector<std::string> links;
  for (const LinkQueue& queue : listing.links) links.push_back(queue.address.Text());
  EXPECT_EQ(links, (std::vector<std::string>{"1:234/7", "1:234/7.3", "2:200/1", "2:200/1.10"}));

  const LinkQueue& hold = *Find(listing, "1:234/7");
  ASSERT_EQ(hold.files.size(), 4u);
  EXPECT_EQ(hold.files[0].path, f.Out("TK1.TIC"));
  EXPECT_TRUE(hold.files[0].control);
  EXPECT_EQ(hold.files[0].flavour, Flavour::kHold);
  // The file after its control file was queued when that was written.
  EXPECT_EQ(hold.files[1].since, Now() - 3 * 86400);
  EXPECT_FALSE(hold.files[2].present);
  EXPECT_EQ(hold.files[3].mark, '^');
  EXPECT_EQ(hold.files[3].since, Now() - 86400);
  const QueueTotals totals = TotalsOf(hold);
  EXPECT_EQ(totals.files, 2u);
  EXPECT_EQ(totals.controls, 1u);
  EXPECT_EQ(totals.missing, 1u);
  EXPECT_EQ(totals.bytes, 7u + 8u + 9u);
  EXPECT_EQ(totals.oldest, Now() - 3 * 86400);
  // A file queued alone has its own time.
  EXPECT_EQ(TotalsOf(*Find(listing, "2:200/1")).oldest, Now() - 30 * 86400);
  EXPECT_EQ(Find(listing, "2:200/1")->files[0].flavour, Flavour::kDirect);
  EXPECT_EQ(Find(listing, "2:200/1.10")->files[0].flavour, Flavour::kCrash);
}

TEST_F(QueueListingTest, EntriesLeftInTheQueueFileWaitOnceAndOnlyInsideTheOutbound) {
  f.Write("o/TK1.TIC", "tic one");
  f.Write("o/TK2.TIC", "tic two");
  const std::string flow = f.Path("outbound/00ea0007.flo");
  // TK1's entry reached its flow file before a kill; TK2's did not; one
  // entry names a flow file outside the outbound.
  f.Write("outbound/00ea0007.flo", "#" + f.Out("TK1.TIC") + "\r\n" + f.FilePath() + "\r\n");
  f.Write("QUILFLOW.QUE", flow + "\t#" + f.Out("TK1.TIC") + "\t" + f.FilePath() + "\r\n" + flow + "\t#" +
                              f.Out("TK2.TIC") + "\t" + f.FilePath() + "\r\n" + f.Path("p/00ea0008.flo") + "\t" +
                              f.FilePath() + "\r\n");
  const QueueListing listing = List();
  ASSERT_EQ(listing.links.size(), 1u);
  const LinkQueue& queue = listing.links[0];
  ASSERT_EQ(queue.files.size(), 4u);
  EXPECT_EQ(queue.files[0].source, QueueSource::kFlowFile);
  EXPECT_EQ(queue.files[2].source, QueueSource::kFlowQueue);
  EXPECT_EQ(queue.files[2].path, f.Out("TK2.TIC"));
}

TEST_F(QueueListingTest, AnOutboundThatIsNotThereMakesTheListingIncomplete) {
  f.run->config.outbound = f.Path("nowhere") + "/";
  EXPECT_FALSE(List().complete);
}

TEST(QueueListingFido, AttachMessagesWaitUntilMarkedSent) {
  test::OutboundFixture f(OutboundMode::kFido);
  f.Write("o/TK1.TIC", "tic one");
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                     AttachEntry{ForwardTarget{"2:200/1.4", "PW", "H"}, f.FilePath(), f.Out("TK1.TIC"), false, false, {}});
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                     AttachEntry{ForwardTarget{"1:234/7", "PW", "I"}, f.FilePath(), "", false, false, {}});
  const QueueListing listing = ListQueues(f.run->fs, f.run->env, f.run->config);
  ASSERT_EQ(listing.links.size(), 2u);
  EXPECT_EQ(listing.links[0].address.Text(), "1:234/7");
  EXPECT_EQ(listing.links[0].files[0].flavour, Flavour::kImmediate);
  const LinkQueue& point = listing.links[1];
  EXPECT_EQ(point.address.Text(), "2:200/1.4");
  ASSERT_EQ(point.files.size(), 2u);
  EXPECT_EQ(point.files[0].path, f.FilePath());
  EXPECT_EQ(point.files[0].flavour, Flavour::kHold);
  EXPECT_TRUE(point.files[1].control);

  // The mailer marks a message it has sent (and a kill/sent one goes).
  std::vector<std::string> messages = f.Names("mail");
  ASSERT_EQ(messages.size(), 2u);
  for (const std::string& name : messages) {
    std::string bytes = test::ReadFile(f.Path("mail/" + name));
    bytes[186] = static_cast<char>(bytes[186] | 0x08);
    f.Write("mail/" + name, bytes);
  }
  EXPECT_TRUE(ListQueues(f.run->fs, f.run->env, f.run->config).links.empty());
}

}  // namespace
}  // namespace quil
