// The status page in a real browser: Debian's chromium, headless, opens
// the page the quil program's `quil report --html` wrote from a record
// whose rows are known, from file://. It must say nothing on its console (the page runs no
// script and may load nothing), and every number it shows must be the one
// `quil report --json` gives for the same span. Screenshots at a phone's
// width (390 px) and a desktop's (1280 px) are kept in the test's
// directory, or in QUIL_PAGE_SHOTS when that names one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "record/traffic_record.h"
#include "tests/support/chromium.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1767312000 + 15 * 3600;  // 2026-01-02 15:00 UTC

// A week of a small node: three echoes, four links (one collects, one is
// a little late, one has collected nothing for ten days), refusals, and
// texts from TICs that would be markup if they were not escaped.
void WriteRecord(const std::string& path) {
  record::TrafficRecord db;
  ASSERT_TRUE(db.Open(path).ok());
  using record::Outcome;
  auto in = [&](std::int64_t ago, std::string echo, std::string file, std::uint64_t size, Outcome outcome,
                std::vector<std::string> to, std::string why = "", std::string desc = "") {
    db.Add(record::Received{kNow - ago, std::move(echo), "3", "1:234/6", std::move(file), size, outcome,
                            std::move(why), std::move(desc), std::move(to)});
  };
  in(10 * kDay, "NODES", "NODELIST.Z91", 210000, Outcome::kTossed, {"1:234/9"}, "", "Nodelist, day 91");
  in(4 * kDay, "A&B<1>", "X.ZIP", 777, Outcome::kTossed, {"1:234/7"}, "", "it's \"quoted\"");
  in(2 * kDay + 3600, "NODES", "NODEDIFF.A98", 12345, Outcome::kTossed, {"1:234/7", "1:234/10"});
  in(3 * 3600, "UTILS", "TOOL.ZIP", 1234567, Outcome::kTossed, {"1:234/7", "1:234/8"}, "",
     "<script>alert('x')</script> & a \x81" "ber tool");
  in(2 * 3600, "UTILS", "SMALL.ZIP", 99, Outcome::kTossed, {"1:234/7", "1:234/8"}, "", "small");
  in(3600, "UTILS", "BAD.ZIP", 500, Outcome::kRefused, {}, "Bad password from 1:234/6 <b>", "");
  in(1800, "UTILS", "LATE.ZIP", 0, Outcome::kHeld, {}, "Held : waiting for LATE.ZIP", "");
  in(600, "UTILS", "SMALL.ZIP", 99, Outcome::kDuplicate, {}, "duplicate", "");
  ASSERT_TRUE(db.Commit(kNow).ok());
  // 1:234/7 took all its copies a little after they were queued.
  ASSERT_EQ(sqlite3_exec(db.Handle(),
                         "INSERT INTO taken(received, link, time)"
                         " SELECT received, link, queued + 60 FROM forwarded WHERE link = '1:234/7'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
}

std::string Digits(const std::string& shown) {
  std::string d;
  for (char ch : shown)
    if ((ch >= '0' && ch <= '9') || ch == '-') d += ch;
  return d;
}

std::string TimeText(std::int64_t unix) {
  const std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[24];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// The JSON value a page key names: "received.tossed.files",
// "echoes.<echo>.<field>", "links.<link>.<field>", "refused.<i>.<field>",
// "newest.<i>.<field>", "from", "to"; null when there is none.
nlohmann::json Lookup(const nlohmann::json& report, const std::string& key) {
  const std::size_t first = key.find('.'), last = key.rfind('.');
  if (first == std::string::npos) return report.value(key, nlohmann::json());
  const std::string list = key.substr(0, first), field = key.substr(last + 1);
  const std::string name = key.substr(first + 1, last - first - 1);
  if (list == "received" || list == "forwarded") {
    nlohmann::json at = report[list];
    if (list == "received") at = at.value(name, nlohmann::json());
    return at.is_object() ? at.value(field, nlohmann::json()) : nlohmann::json();
  }
  if (list == "echoes" || list == "links") {
    const char* nameField = list == "echoes" ? "echo" : "link";
    for (const nlohmann::json& item : report[list])
      if (item[nameField] == name) return item.value(field, nlohmann::json());
    return nullptr;
  }
  const std::size_t index = std::stoul(name);
  if (!report[list].is_array() || index >= report[list].size()) return nullptr;
  return report[list][index].value(field, nlohmann::json());
}

bool PngWidthIs(const std::string& png, unsigned width) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return false;
  const auto b = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(png[i])); };
  return (b(16) << 24 | b(17) << 16 | b(18) << 8 | b(19)) == width;
}

TEST(StatusPageBrowser, ShowsTheReportsNumbersWithoutAConsoleMessage) {
  std::string whyNot;
  const std::string chromium = test::FindChromium(whyNot);
  if (chromium.empty()) GTEST_SKIP() << whyNot;

  const std::string quil = std::string(QUIL_BINARY_DIR) + "/quil";
  if (::access(quil.c_str(), X_OK) != 0) GTEST_SKIP() << "build the quil target first";

  // The program itself, in the directory of its QUIL.DB, at the record's now.
  test::TempDir dir;
  const std::string page = dir.Sub("status.html");
  WriteRecord(dir.Sub("QUIL.DB"));
  const std::vector<std::string> env = {"QUIL_CLOCK=2026-01-02T15:00:00", "TZ=0"};
  const test::ProgramResult json = test::RunProgramProcess(quil, {"report", "--json", "--days", "30"}, dir.path(), env);
  ASSERT_EQ(json.code, 0) << json.err;
  const test::ProgramResult html = test::RunProgramProcess(quil, {"report", "--html", page}, dir.path(), env);
  ASSERT_EQ(html.code, 0) << html.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report["to"], kNow);

  const test::BrowserRun run =
      test::RunHeadless(chromium, {"--window-size=1280,2000", "--dump-dom"}, "file://" + page, dir.path());
  ASSERT_TRUE(run.finished) << run.errors;
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const std::string& line : run.console) ADD_FAILURE() << "console: " << line;
  ASSERT_NE(run.dom.find("<h1>QUIL traffic</h1>"), std::string::npos) << run.dom.substr(0, 2000);

  // The TICs' texts are text: no element of theirs reached the page.
  EXPECT_EQ(run.dom.find("<script"), std::string::npos);
  EXPECT_NE(run.dom.find("Bad password from 1:234/6 &lt;b&gt;"), std::string::npos);
  EXPECT_NE(run.dom.find("&lt;script&gt;alert('x')&lt;/script&gt; &amp; a \xC3\xBC" "ber tool"), std::string::npos)
      << "the description, escaped";
  EXPECT_NE(run.dom.find("A&amp;B&lt;1&gt;"), std::string::npos);

  // Every number shown is the report's; every echo and link is shown.
  const std::regex figure("data-k=\"([^\"]*)\"[^>]*>([^<]*)<");
  std::map<std::string, std::string> shown;
  for (auto it = std::sregex_iterator(run.dom.begin(), run.dom.end(), figure); it != std::sregex_iterator(); ++it) {
    std::string key = (*it)[1];
    for (std::size_t at; (at = key.find("&amp;")) != std::string::npos;) key.replace(at, 5, "&");
    for (std::size_t at; (at = key.find("&lt;")) != std::string::npos;) key.replace(at, 4, "<");
    for (std::size_t at; (at = key.find("&gt;")) != std::string::npos;) key.replace(at, 4, ">");
    shown[key] = (*it)[2];
    const nlohmann::json expected = Lookup(report, key);
    ASSERT_TRUE(expected.is_number()) << key << " is not in the report";
    const std::int64_t n = expected.get<std::int64_t>();
    const bool isTime = key == "from" || key == "to" || key.ends_with(".time") || key.ends_with(".oldestWaiting");
    EXPECT_EQ(isTime ? (*it)[2].str() : Digits((*it)[2]), isTime ? TimeText(n) : std::to_string(n)) << key;
  }
  for (const char* key : {"received.tossed.files", "received.tossed.bytes", "received.duplicate.files",
                          "received.held.files", "received.refused.files", "forwarded.copies", "forwarded.bytes"})
    EXPECT_TRUE(shown.count(key)) << key;
  for (const nlohmann::json& e : report["echoes"])
    EXPECT_TRUE(shown.count("echoes." + e["echo"].get<std::string>() + ".bytesIn")) << e;
  for (const nlohmann::json& l : report["links"]) {
    const std::string key = "links." + l["link"].get<std::string>() + ".";
    EXPECT_TRUE(shown.count(key + "waiting")) << l;
    EXPECT_EQ(shown.count(key + "oldestWaiting") != 0, !l["oldestWaiting"].is_null()) << l;
  }
  EXPECT_TRUE(shown.count("refused.1.size"));  // the held file and the refused one
  EXPECT_TRUE(shown.count("newest.1.size"));   // today's two
  EXPECT_NE(run.dom.find("1:234/9 (not collecting)"), std::string::npos) << "the dead link stands out";

  // Looked at by a person: the page at a phone's width and at a desktop's.
  const char* shots = std::getenv("QUIL_PAGE_SHOTS");
  const std::string into = shots != nullptr && *shots != '\0' ? shots : dir.path();
  for (auto [name, width] : {std::pair{"page-phone.png", 390u}, std::pair{"page-desktop.png", 1280u}}) {
    const std::string png = into + "/" + name;
    const test::BrowserRun shot = test::RunHeadless(
        chromium, {"--window-size=" + std::to_string(width) + ",2600", "--screenshot=" + png}, "file://" + page,
        dir.path());
    EXPECT_TRUE(shot.finished) << shot.errors;
    for (const std::string& line : shot.console) ADD_FAILURE() << "console: " << line;
    EXPECT_TRUE(PngWidthIs(test::ReadFile(png), width)) << png;
  }
  EXPECT_EQ(test::ProcessesNaming(dir.Sub("chromium-profile")), 0) << "a chromium process outlived its run";
}

// A console message is seen: the check above would catch a page that
// tried to load or run anything.
TEST(StatusPageBrowser, ItsConsoleCheckSeesAPageThatTriesToLoad) {
  std::string whyNot;
  const std::string chromium = test::FindChromium(whyNot);
  if (chromium.empty()) GTEST_SKIP() << whyNot;
  test::TempDir dir;
  test::WriteFile(dir.Sub("p.html"),
                  "<!DOCTYPE html><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">"
                  "<p>x</p><img src=\"http://192.0.2.1/x.png\">");
  const test::BrowserRun run = test::RunHeadless(chromium, {"--dump-dom"}, "file://" + dir.Sub("p.html"), dir.path());
  ASSERT_TRUE(run.finished) << run.errors;
  EXPECT_FALSE(run.console.empty()) << run.errors;
  EXPECT_EQ(test::ProcessesNaming(dir.Sub("chromium-profile")), 0);
}

}  // namespace
}  // namespace quil
