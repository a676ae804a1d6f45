// quil report's words: the forms it answers in, its usage errors (exit 2)
// and a record it cannot read (exit 1), through the program's early words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/report_command.h"
#include "record/traffic_record.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

constexpr std::int64_t kNow = 1709649000;

struct Answer {
  int code;
  std::string out, err;
};

Answer Report(const std::vector<std::string>& words, const std::string& path) {
  Answer a{0, "", ""};
  a.code = RunReport(words, path, kNow, [&a](std::string_view t) { a.out += t; },
                     [&a](std::string_view t) { a.err += t; });
  return a;
}

TEST(ReportCommand, AnswersInTextOrJsonForTheWordsGiven) {
  test::TempDir dir;
  const std::string path = dir.Sub("QUIL.DB");
  {
    record::TrafficRecord db;
    ASSERT_TRUE(db.Open(path).ok());
    db.Add(record::Received{kNow - 60, "UTILS", "1", "1:234/6", "A.ZIP", 100, record::Outcome::kTossed, "", "", {}});
    db.Add(record::Received{kNow - 3 * 86400, "NODES", "2", "1:234/6", "N.001", 50, record::Outcome::kTossed, "", "", {}});
    ASSERT_TRUE(db.Commit(kNow).ok());
  }
  EXPECT_TRUE(AsksForReport({"report"}));
  EXPECT_TRUE(AsksForReport({"REPORT", "--json"}));
  EXPECT_FALSE(AsksForReport({"-N"}));

  struct Case {
    std::vector<std::string> words;
    std::string part;  // found in the output
  } cases[] = {
      {{}, "Received: 2 tossed (150 bytes)"},
      {{"--days", "1"}, "Received: 1 tossed (100 bytes)"},
      {{"--area", "nodes"}, "Received: 1 tossed (50 bytes)"},
      {{"--link", "1:234/7"}, "Received: 0 tossed"},
      {{"--json", "--days", "2"}, "\"tossed\": {\"files\": 1, \"bytes\": 100}"},
  };
  for (const Case& c : cases) {
    Answer a = Report(c.words, path);
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_NE(a.out.find(c.part), std::string::npos) << c.part << "\n" << a.out;
  }
}

TEST(ReportCommand, UsageErrorsAndAnUnreadableRecord) {
  test::TempDir dir;
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"--days"}, {"--days", "0"}, {"--days", "7x"}, {"--days", "401"}, {"--area"}, {"--what"}, {"extra"}}) {
    Answer a = Report(words, dir.Sub("QUIL.DB"));
    EXPECT_EQ(a.code, 2) << words[0];
    EXPECT_NE(a.err.find("usage: quil report"), std::string::npos) << a.err;
  }
  EXPECT_EQ(Report({"--json", "--html", "x.html"}, dir.Sub("QUIL.DB")).code, 2);
  // No record yet: said in words, and none is made.
  Answer missing = Report({}, dir.Sub("QUIL.DB"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("there is no traffic record yet"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("made by the first run"), std::string::npos) << missing.err;
  EXPECT_FALSE(test::Exists(dir.Sub("QUIL.DB")));
  // A record that is there but cannot be read says why, with its code.
  test::WriteFile(dir.Sub("BAD.DB"), std::string(4096, 'x'));
  Answer bad = Report({}, dir.Sub("BAD.DB"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("(code "), std::string::npos) << bad.err;
  // A page that cannot be written.
  Answer page = Report({"--html", dir.Sub("no/dir/page.html")}, dir.Sub("QUIL.DB"));
  EXPECT_EQ(page.code, 1);
  EXPECT_NE(page.err.find("Unable to write the page"), std::string::npos) << page.err;
}

}  // namespace
}  // namespace quil
