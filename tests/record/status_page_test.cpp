// The status page's HTML: what a TIC's texts become on it, a dead link
// told apart, the page of a node without a record yet, and its writing in
// one step. What a browser makes of it is app/'s browser test.
#include <gtest/gtest.h>

#include <string>

#include "record/status_page.h"
#include "tests/support/temp_dir.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1767312000 + 12 * 3600;

bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

TEST(StatusPage, TextsFromTicsAreEscapedAndReadAsCodePage437) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"it's & more", "it&#39;s &amp; more"},
      {"M\x81nchen \xB0\xB1", "M\xC3\xBCnchen \xE2\x96\x91\xE2\x96\x92"},
      {"a\x01\x1B[2Jb", "a\xEF\xBF\xBD\xEF\xBF\xBD[2Jb"},
  };
  for (const Case& c : cases) {
    Report r;
    r.filter.now = kNow;
    r.refusedFiles.push_back(FileRow{kNow - 60, c.text, c.text, c.text, 5, "refused", c.text, ""});
    r.echoes.push_back(EchoFigures{c.text, {1, 5}, {}});
    PageFigures page;
    page.today.push_back(FileRow{kNow - 60, c.text, c.text, c.text, 5, "tossed", "", c.text});
    page.daily.push_back(DayFigures{kNow / kDay, c.text, {1, 5}});
    const std::string html = StatusPageHtml(r, page);
    EXPECT_TRUE(Has(html, c.shown)) << c.text;
    // The text itself never stands on the page unescaped (the plain
    // cases aside, which have nothing to escape).
    if (c.text.find_first_of("<>\"'&\x01\x81") != std::string::npos) {
      EXPECT_FALSE(Has(html, c.text)) << c.text;
    }
    EXPECT_FALSE(Has(html, "<script")) << c.text;
  }
}

TEST(StatusPage, ALinkThatStoppedCollectingStandsOut) {
  Report r;
  r.filter.now = kNow;
  r.links.push_back(LinkFigures{"1:234/7", {}, {3, 300}, 1, kNow - 600});                  // just queued
  r.links.push_back(LinkFigures{"1:234/8", {}, {3, 300}, 2, kNow - 2 * kDay});             // late
  r.links.push_back(LinkFigures{"1:234/9", {}, {3, 300}, 3, kNow - kDeadDays * kDay - 1});  // dead
  r.links.push_back(LinkFigures{"1:234/10", {}, {3, 300}, 0, std::nullopt});                // took all
  const std::string html = StatusPageHtml(r, {});
  EXPECT_TRUE(Has(html, "<span class=\"dead\">1:234/9 (not collecting)</span>"));
  EXPECT_TRUE(Has(html, "<span class=\"late\">1:234/8</span>"));
  EXPECT_TRUE(Has(html, "<span>1:234/7</span><span>0 h 10 min, since"));
  EXPECT_FALSE(Has(html, "links.1:234/10.oldestWaiting"));
  // The oldest first: the dead link heads the list.
  EXPECT_LT(html.find("1:234/9 (not"), html.find("<span class=\"late\">1:234/8"));
}

TEST(StatusPage, WrittenWholeAlsoBeforeAnyRecord) {
  test::TempDir dir;
  ReportFilter filter;
  filter.now = kNow;
  filter.days = kPageDays;
  const std::string page = dir.Sub("status.html");
  test::WriteFile(page, "the old page");
  ASSERT_TRUE(WriteStatusPage(dir.Sub("QUIL.DB"), filter, page).ok());
  const std::string html = test::ReadFile(page);
  EXPECT_TRUE(Has(html, "No files tossed in these days."));
  EXPECT_TRUE(Has(html, "<span data-k=\"received.tossed.files\">0</span>"));
  EXPECT_FALSE(test::Exists(dir.Sub("QUIL.DB"))) << "the page makes no record";
  EXPECT_FALSE(test::Exists(page + ".new"));
  // A page that cannot be written leaves the old one.
  EXPECT_FALSE(WriteStatusPage(dir.Sub("QUIL.DB"), filter, dir.Sub("no/such/dir/status.html")).ok());
}

}  // namespace
}  // namespace quil::record
