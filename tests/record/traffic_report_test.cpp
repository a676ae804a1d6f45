// The report's figures from a record whose rows are known: the span, the
// echo and link filters, what waits since when, and the JSON form.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "record/traffic_report.h"
#include "tests/support/temp_dir.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1709649000;

class TrafficReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Open(dir.Sub("QUIL.DB")).ok());
    auto in = [&](std::int64_t ago, std::string echo, std::string sender, std::string file, std::uint64_t size,
                  Outcome outcome, std::string why = "") {
      const std::vector<std::string> to =
          outcome == Outcome::kTossed ? std::vector<std::string>{"1:234/7"} : std::vector<std::string>{};
      db.Add(Received{kNow - ago, std::move(echo), "1", std::move(sender), std::move(file), size, outcome,
                      std::move(why), "", to});
    };
    // Each tossed file is queued to 1:234/7, which collects nothing.
    in(3600, "UTILS", "1:234/6", "A.ZIP", 100, Outcome::kTossed);
    in(7200, "UTILS", "1:234/6", "B.ZIP", 300, Outcome::kTossed);
    in(2 * kDay, "NODES", "1:234/8", "NODELIST.001", 5000, Outcome::kTossed);
    in(60, "UTILS", "1:234/9", "C.ZIP", 0, Outcome::kRefused, "no matching AREA, NET/NODE or PASSWORD");
    in(120, "UTILS", "1:234/6", "D.ZIP", 0, Outcome::kHeld, "Held : waiting for D.ZIP");
    in(30, "UTILS", "1:234/6", "A.ZIP", 100, Outcome::kDuplicate, "duplicate of the one received 2024-03-05");
    in(10 * kDay, "UTILS", "1:234/6", "OLD.ZIP", 999, Outcome::kTossed);  // outside 7 days, still waiting
    ASSERT_TRUE(db.Commit(kNow).ok());
  }
  Report Gather(ReportFilter filter) {
    filter.now = kNow;
    Report r;
    EXPECT_TRUE(GatherReport(db, filter, r).ok());
    return r;
  }
  test::TempDir dir;
  TrafficRecord db;
};

TEST_F(TrafficReport, FiguresOfTheSpanPerEchoAndLink) {
  Report r = Gather({});
  EXPECT_EQ(r.tossed.files, 3);
  EXPECT_EQ(r.tossed.bytes, 5400);
  EXPECT_EQ(r.duplicate.files, 1);
  EXPECT_EQ(r.held.files, 1);
  EXPECT_EQ(r.refused.files, 1);
  EXPECT_EQ(r.forwarded.files, 3);
  EXPECT_EQ(r.forwarded.bytes, 5400);
  ASSERT_EQ(r.echoes.size(), 2u);
  EXPECT_EQ(r.echoes[0].echo, "NODES");
  EXPECT_EQ(r.echoes[1].in.bytes, 400);
  EXPECT_EQ(r.echoes[1].out.files, 2);
  // Links: two senders, one downlink whose oldest waiting copy is older
  // than the span.
  ASSERT_EQ(r.links.size(), 3u);
  EXPECT_EQ(r.links[0].link, "1:234/6");
  EXPECT_EQ(r.links[0].in.files, 2);
  EXPECT_FALSE(r.links[0].oldestWaiting.has_value());
  EXPECT_EQ(r.links[1].link, "1:234/7");
  EXPECT_EQ(r.links[1].out.bytes, 5400);
  EXPECT_EQ(r.links[1].waiting, 4);
  EXPECT_EQ(r.links[1].oldestWaiting, kNow - 10 * kDay);
  // Held and refused newest first; largest and newest of the tossed.
  ASSERT_EQ(r.refusedFiles.size(), 2u);
  EXPECT_EQ(r.refusedFiles[0].file, "C.ZIP");
  EXPECT_EQ(r.refusedFiles[1].outcome, "held");
  ASSERT_EQ(r.largest.size(), 3u);
  EXPECT_EQ(r.largest[0].file, "NODELIST.001");
  EXPECT_EQ(r.newest[0].file, "A.ZIP");

  EXPECT_EQ(Gather({0, 30, "", ""}).tossed.files, 4);
}

TEST_F(TrafficReport, AnEchoOrALinkAlone) {
  Report utils = Gather({0, 7, "UTILS", ""});
  EXPECT_EQ(utils.tossed.bytes, 400);
  EXPECT_EQ(utils.forwarded.files, 2);
  ASSERT_EQ(utils.echoes.size(), 1u);
  Report link = Gather({0, 7, "", "1:234/7"});
  EXPECT_EQ(link.tossed.files, 0);  // it sent nothing
  EXPECT_EQ(link.forwarded.bytes, 5400);
  ASSERT_EQ(link.links.size(), 1u);
  EXPECT_EQ(link.links[0].waiting, 4);
}

// With the delivery record's table of the copies still waiting, what waits
// is what it holds and the copies of the rows written since its last check.
TEST_F(TrafficReport, WhatWaitsComesFromTheDeliveryRecordWhereThereIsOne) {
  // Its check took in the first four rows: of their three copies, only
  // B.ZIP's still waits; NODELIST.001's and A.ZIP's were taken.
  ASSERT_EQ(sqlite3_exec(db.Handle(),
                         "CREATE TABLE IF NOT EXISTS waiting(received INTEGER NOT NULL, link TEXT NOT NULL,"
                         " file TEXT NOT NULL, PRIMARY KEY(received, link)) WITHOUT ROWID;"
                         "INSERT INTO waiting SELECT id, '1:234/7', file FROM received WHERE file = 'B.ZIP';"
                         "INSERT INTO meta(key, value) VALUES('delivered', 4);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Report r = Gather({});
  ASSERT_EQ(r.links.size(), 3u);
  EXPECT_EQ(r.links[1].waiting, 2);  // B.ZIP, and OLD.ZIP written after the check
  EXPECT_EQ(r.links[1].oldestWaiting, kNow - 10 * kDay);
  EXPECT_EQ(r.links[1].out.files, 3) << "what went out does not change";
  const Report nodes = Gather({0, 7, "NODES", ""});
  ASSERT_EQ(nodes.links.size(), 2u);
  EXPECT_EQ(nodes.links[1].waiting, 0) << "NODES's copy was taken";
  EXPECT_FALSE(nodes.links[1].oldestWaiting.has_value());
}

TEST_F(TrafficReport, TheJsonFormHoldsTheFigures) {
  const std::string json = ReportJson(Gather({}));
  for (const char* part : {"\"tossed\": {\"files\": 3, \"bytes\": 5400}", "\"forwarded\": {\"copies\": 3, \"bytes\": 5400}",
                           "{\"link\": \"1:234/7\", \"filesIn\": 0, \"bytesIn\": 0, \"copiesOut\": 3, \"bytesOut\": 5400, "
                           "\"waiting\": 4, \"oldestWaiting\": 1708785000}",
                           "\"oldestWaiting\": null", "\"outcome\": \"held\", \"reason\": \"Held : waiting for D.ZIP\""})
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  EXPECT_EQ(JsonString("a\"b\\c\x01\x81"), "\"a\\\"b\\\\c\\u0001\\u0081\"");
  const std::string text = ReportText(Gather({}));
  EXPECT_NE(text.find("Received: 3 tossed (5400 bytes), 1 duplicate, 1 held, 1 refused"), std::string::npos) << text;
}

}  // namespace
}  // namespace quil::record
