// The status page: see status_page.h.
#include "record/status_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/host_file.h"
#include "text/cp437.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// The echoes given a colour of their own in the daily charts, the busiest
// first; the others share one.
constexpr const char* kPalette[] = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759",
                                    "#76b7b2", "#edc948", "#b07aa1", "#9c755f"};
constexpr int kColoured = sizeof kPalette / sizeof kPalette[0];
constexpr const char* kOtherColour = "#9aa0a6";

// Nothing may be fetched, run or sent: only the inline style and the
// page's own inline SVG are drawn.
constexpr const char* kHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
    "img-src data:; form-action 'none'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"referrer\" content=\"no-referrer\">\n"
    "<title>QUIL traffic</title>\n<style>\n"
    ":root{color-scheme:light dark}\n"
    "body{font:15px/1.45 system-ui,-apple-system,'Segoe UI',sans-serif;margin:0 auto;max-width:64rem;"
    "padding:.75rem}\n"
    "h1{font-size:1.35rem;margin:.2rem 0}h2{font-size:1.1rem;margin:1.6rem 0 .5rem}\n"
    "p.span{margin:.2rem 0 .8rem;opacity:.8}\n"
    ".totals{display:flex;flex-wrap:wrap;gap:.5rem}\n"
    ".totals div{border:1px solid #8886;border-radius:.4rem;padding:.35rem .6rem;flex:1 1 9rem}\n"
    ".totals b{display:block;font-size:1.2rem}\n"
    ".scroll{overflow-x:auto}\n"
    "table{border-collapse:collapse;width:100%;font-size:.92rem}\n"
    "th,td{padding:.25rem .45rem;border-bottom:1px solid #8884;text-align:left;vertical-align:top}\n"
    "th{font-weight:600}td.n,th.n{text-align:right;white-space:nowrap}td.w{overflow-wrap:anywhere}\n"
    "svg{display:block;width:100%;height:auto}\n"
    ".axis{display:flex;justify-content:space-between;font-size:.8rem;opacity:.8}\n"
    ".legend{font-size:.85rem;margin:.3rem 0}.legend span{display:inline-block;margin-right:.9rem}\n"
    ".legend i{display:inline-block;width:.8em;height:.8em;margin-right:.3em;vertical-align:-.05em}\n"
    ".bar{margin:.35rem 0}.bar div{display:flex;justify-content:space-between;gap:.5rem;font-size:.9rem}\n"
    ".bar svg{height:.6rem}.late{color:#b36b00;font-weight:600}.dead{color:#c62828;font-weight:700}\n"
    ".none{opacity:.7;font-style:italic}\n"
    "ul.files{list-style:none;margin:0;padding:0}ul.files li{border-bottom:1px solid #8884;padding:.35rem 0}\n"
    ".fh{display:flex;flex-wrap:wrap;column-gap:.9rem;font-size:.92rem}.fh b{font-size:1rem}\n"
    "svg.chart{height:9rem}\n"
    "@media (max-width:40rem){body{font-size:14px}table{font-size:.8rem}th,td{padding:.2rem .25rem}}\n"
    "</style>\n</head>\n<body>\n";

// A text that came with a file, safe in an element or an attribute, its
// bytes read as code page 437; control bytes, which no name or
// description means to show, are the replacement character.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (ch < 0x20 || ch == 0x7F)
          AppendUtf8(out, u'\uFFFD');
        else if (ch >= 0x80)
          AppendUtf8(out, Cp437ToUnicode(ch));
        else
          out += static_cast<char>(ch);
    }
  }
  return out;
}

// A count with its thousands apart (a narrow no-break space), as a reader
// takes a long byte count in at a glance.
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\xE2\x80\xAF";
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string TimeText(std::int64_t unix, const char* picture = "%Y-%m-%d %H:%M") {
  return platform::UtcText(unix, picture);
}

// A span of seconds as days and hours ("3 d 4 h"), hours and minutes
// under a day.
std::string AgeText(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / kDaySeconds, hours = seconds % kDaySeconds / 3600;
  if (days > 0) return std::to_string(days) + " d " + std::to_string(hours) + " h";
  return std::to_string(hours) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

// A number and the place in the JSON form it stands for.
std::string Figure(const std::string& key, std::int64_t n) {
  return "<span data-k=\"" + Html(key) + "\">" + Grouped(n) + "</span>";
}
std::string Cell(const std::string& key, std::int64_t n) {
  return "<td class=\"n\" data-k=\"" + Html(key) + "\">" + Grouped(n) + "</td>";
}
std::string TimeCell(const std::string& key, std::int64_t unix) {
  return "<td class=\"n\" data-k=\"" + Html(key) + "\">" + TimeText(unix) + "</td>";
}

std::string Totals(const Report& r) {
  auto box = [](const char* title, const std::string& body) {
    return std::string("<div>") + title + "<b>" + body + "</b></div>\n";
  };
  std::string t = "<div class=\"totals\">\n";
  t += box("Tossed", Figure("received.tossed.files", r.tossed.files) + " files");
  t += box("Bytes tossed", Figure("received.tossed.bytes", r.tossed.bytes));
  t += box("Copies forwarded", Figure("forwarded.copies", r.forwarded.files));
  t += box("Bytes forwarded", Figure("forwarded.bytes", r.forwarded.bytes));
  t += box("Duplicates", Figure("received.duplicate.files", r.duplicate.files));
  t += box("Held", Figure("received.held.files", r.held.files));
  t += box("Refused", Figure("received.refused.files", r.refused.files));
  return t + "</div>\n";
}

// The echoes of the daily figures, the most bytes first: the first
// kColoured keep their own colour.
std::vector<std::string> EchoesByBytes(const std::vector<DayFigures>& daily) {
  std::map<std::string, std::int64_t> bytes;
  for (const DayFigures& d : daily) bytes[d.echo] += d.in.bytes;
  std::vector<std::pair<std::string, std::int64_t>> order(bytes.begin(), bytes.end());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> names;
  for (const auto& [name, n] : order) names.push_back(name);
  return names;
}

// One stacked bar a day, the oldest on the left: the coloured echoes from
// the bottom in the legend's order, the others together on top; each
// piece names its echo (or the others), day and figure in its title.
// `files` picks the count to draw.
std::string DailyChart(const Report& r, const PageFigures& page, bool files) {
  constexpr int kWidth = 600, kHeight = 160;
  const std::int64_t today = r.filter.now / kDaySeconds, first = today - kPageDays + 1;
  const std::vector<std::string> echoes = EchoesByBytes(page.daily);
  const std::size_t pieces = std::min<std::size_t>(echoes.size(), kColoured) + (echoes.size() > kColoured ? 1 : 0);
  // piece[day][i]: echo i's figure (i < kColoured), or the others' (last).
  std::vector<std::vector<std::int64_t>> piece(kPageDays, std::vector<std::int64_t>(pieces, 0));
  for (const DayFigures& d : page.daily) {
    if (d.day < first || d.day > today) continue;
    const std::size_t at = static_cast<std::size_t>(std::find(echoes.begin(), echoes.end(), d.echo) - echoes.begin());
    piece[d.day - first][std::min<std::size_t>(at, kColoured)] += files ? d.in.files : d.in.bytes;
  }
  std::int64_t highest = 0;
  for (const auto& day : piece) {
    std::int64_t total = 0;
    for (std::int64_t n : day) total += n;
    highest = std::max(highest, total);
  }
  const std::int64_t top = std::max<std::int64_t>(1, highest);

  std::string s = "<svg viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                  "\" class=\"chart\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" +
                  (files ? "files" : "bytes") + " per day\">\n";
  s += "<line x1=\"0\" y1=\"" + std::to_string(kHeight - 0.5) + "\" x2=\"" + std::to_string(kWidth) + "\" y2=\"" +
       std::to_string(kHeight - 0.5) + "\" stroke=\"#888\" stroke-width=\"1\"/>\n";
  const double slot = static_cast<double>(kWidth) / kPageDays;
  char rect[160];
  for (std::size_t day = 0; day < piece.size(); ++day) {
    double stacked = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::int64_t n = piece[day][i];
      if (n <= 0) continue;
      const double h = static_cast<double>(n) * (kHeight - 2) / static_cast<double>(top);
      stacked += h;
      const bool other = i >= static_cast<std::size_t>(kColoured);
      std::snprintf(rect, sizeof rect, "<rect x=\"%.1f\" y=\"%.2f\" width=\"%.1f\" height=\"%.2f\" fill=\"%s\">",
                    day * slot + 1, kHeight - 1 - stacked, slot - 2, h, other ? kOtherColour : kPalette[i]);
      s += rect;
      s += "<title>" + (other ? "the other echoes" : Html(echoes[i])) + " " +
           TimeText((first + static_cast<std::int64_t>(day)) * kDaySeconds, "%Y-%m-%d") + ": " + Grouped(n) +
           (files ? " files" : " bytes") + "</title></rect>\n";
    }
  }
  s += "</svg>\n";
  s += "<div class=\"axis\"><span>" + TimeText(first * kDaySeconds, "%m-%d") + "</span><span>highest day " +
       Grouped(highest) + (files ? " files" : " bytes") + "</span><span>" + TimeText(today * kDaySeconds, "%m-%d") +
       "</span></div>\n";
  return s;
}

std::string Legend(const PageFigures& page) {
  const std::vector<std::string> echoes = EchoesByBytes(page.daily);
  if (echoes.empty()) return "<p class=\"none\">No files tossed in these days.</p>\n";
  std::string s = "<div class=\"legend\">";
  for (std::size_t i = 0; i < echoes.size() && i < kColoured; ++i)
    s += "<span><i style=\"background:" + std::string(kPalette[i]) + "\"></i>" + Html(echoes[i]) + "</span>";
  if (echoes.size() > kColoured)
    s += "<span><i style=\"background:" + std::string(kOtherColour) + "\"></i>the " +
         std::to_string(echoes.size() - kColoured) + " other echoes</span>";
  return s + "</div>\n";
}

// A bar as long as `n` is of `top`.
std::string Bar(std::int64_t n, std::int64_t top, const char* colour) {
  char width[32];
  std::snprintf(width, sizeof width, "%.2f", top > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(top) : 0);
  return std::string("<svg viewBox=\"0 0 100 4\" preserveAspectRatio=\"none\" aria-hidden=\"true\">"
                     "<rect width=\"100\" height=\"4\" fill=\"#8882\"/><rect width=\"") +
         width + "\" height=\"4\" fill=\"" + colour + "\"/></svg>";
}

std::string BytesOutPerLink(const Report& r) {
  std::vector<const LinkFigures*> links;
  for (const LinkFigures& l : r.links)
    if (l.out.files > 0) links.push_back(&l);
  if (links.empty()) return "<p class=\"none\">Nothing forwarded in these days.</p>\n";
  std::stable_sort(links.begin(), links.end(),
                   [](const LinkFigures* a, const LinkFigures* b) { return a->out.bytes > b->out.bytes; });
  const std::int64_t top = links.front()->out.bytes;
  std::string s;
  for (const LinkFigures* l : links)
    s += "<div class=\"bar\"><div><span>" + Html(l->link) + "</span><span>" +
         Figure("links." + l->link + ".bytesOut", l->out.bytes) + " bytes, " +
         Figure("links." + l->link + ".copiesOut", l->out.files) + (l->out.files == 1 ? " copy" : " copies") +
         "</span></div>" +
         Bar(l->out.bytes, top, kPalette[0]) + "</div>\n";
  return s;
}

std::string OldestWaiting(const Report& r) {
  std::vector<const LinkFigures*> links;
  for (const LinkFigures& l : r.links)
    if (l.oldestWaiting) links.push_back(&l);
  if (links.empty()) return "<p class=\"none\">Every link has collected all it was sent.</p>\n";
  std::stable_sort(links.begin(), links.end(),
                   [](const LinkFigures* a, const LinkFigures* b) { return *a->oldestWaiting < *b->oldestWaiting; });
  const std::int64_t now = r.filter.now;
  const std::int64_t top = std::max<std::int64_t>(1, now - *links.front()->oldestWaiting);
  std::string s;
  for (const LinkFigures* l : links) {
    const std::int64_t age = now - *l->oldestWaiting;
    const bool dead = age >= kDeadDays * kDaySeconds, late = age >= kDaySeconds;
    const char* cls = dead ? " class=\"dead\"" : late ? " class=\"late\"" : "";
    s += "<div class=\"bar\"><div><span" + std::string(cls) + ">" + Html(l->link) + (dead ? " (not collecting)" : "") +
         "</span><span>" + AgeText(age) + ", since <span data-k=\"" + Html("links." + l->link + ".oldestWaiting") +
         "\">" + TimeText(*l->oldestWaiting) + "</span>, " + Figure("links." + l->link + ".waiting", l->waiting) +
         " waiting</span></div>" + Bar(age, top, dead ? "#c62828" : late ? "#e0a100" : kPalette[2]) + "</div>\n";
  }
  return s;
}

std::string EchoTable(const Report& r) {
  if (r.echoes.empty()) return "<p class=\"none\">No echo had traffic in these days.</p>\n";
  std::string s =
      "<div class=\"scroll\"><table><thead><tr><th>Echo</th><th class=\"n\">Files in</th><th class=\"n\">Bytes in</th>"
      "<th class=\"n\">Copies out</th><th class=\"n\">Bytes out</th></tr></thead><tbody>\n";
  for (const EchoFigures& e : r.echoes) {
    const std::string key = "echoes." + e.echo + ".";
    s += "<tr><td>" + Html(e.echo) + "</td>" + Cell(key + "filesIn", e.in.files) + Cell(key + "bytesIn", e.in.bytes) +
         Cell(key + "copiesOut", e.out.files) + Cell(key + "bytesOut", e.out.bytes) + "</tr>\n";
  }
  return s + "</tbody></table></div>\n";
}

std::string LinkTable(const Report& r) {
  if (r.links.empty()) return "<p class=\"none\">No link had traffic in these days.</p>\n";
  std::string s =
      "<div class=\"scroll\"><table><thead><tr><th>Link</th><th class=\"n\">Files in</th><th class=\"n\">Bytes in</th>"
      "<th class=\"n\">Copies out</th><th class=\"n\">Bytes out</th><th class=\"n\">Waiting</th>"
      "<th class=\"n\">Oldest waiting</th></tr></thead><tbody>\n";
  for (const LinkFigures& l : r.links) {
    const std::string key = "links." + l.link + ".";
    s += "<tr><td>" + Html(l.link) + "</td>" + Cell(key + "filesIn", l.in.files) + Cell(key + "bytesIn", l.in.bytes) +
         Cell(key + "copiesOut", l.out.files) + Cell(key + "bytesOut", l.out.bytes) +
         Cell(key + "waiting", l.waiting) +
         (l.oldestWaiting ? TimeCell(key + "oldestWaiting", *l.oldestWaiting) : std::string("<td class=\"n\">-</td>")) +
         "</tr>\n";
  }
  return s + "</tbody></table></div>\n";
}

// One file a block: its name, echo, size, sender and time on a line
// that wraps as the width asks, what was said of it below.
std::string FileItem(const FileRow& f, const std::string& sizeKey, const std::string& timeKey, const std::string& said) {
  std::string size = sizeKey.empty() ? Grouped(f.size) : Figure(sizeKey, f.size);
  std::string time = timeKey.empty() ? TimeText(f.time, "%H:%M")
                                     : "<span data-k=\"" + Html(timeKey) + "\">" + TimeText(f.time) + "</span>";
  return "<li><div class=\"fh\"><b class=\"w\">" + Html(f.file) + "</b><span>" + Html(f.echo) + "</span><span>" +
         size + " bytes</span><span>from " + Html(f.sender) + "</span><span>" + time + "</span></div><div class=\"w\">" +
         said + "</div></li>\n";
}

// Today's files: the newest first, as the report's "newest" list, so the
// first of them are that list's and carry its keys.
std::string TodayList(const PageFigures& page) {
  if (page.today.empty()) return "<p class=\"none\">No new files today.</p>\n";
  std::string s = "<ul class=\"files\">\n";
  for (std::size_t i = 0; i < page.today.size(); ++i) {
    const FileRow& f = page.today[i];
    const std::string key = i < static_cast<std::size_t>(kListed) ? "newest." + std::to_string(i) + ".size" : "";
    s += FileItem(f, key, "", f.description.empty() ? "<span class=\"none\">no description</span>" : Html(f.description));
  }
  return s + "</ul>\n";
}

std::string RefusedList(const Report& r) {
  if (r.refusedFiles.empty()) return "<p class=\"none\">Nothing held or refused in these days.</p>\n";
  std::string s = "<ul class=\"files\">\n";
  for (std::size_t i = 0; i < r.refusedFiles.size(); ++i) {
    const FileRow& f = r.refusedFiles[i];
    const std::string key = "refused." + std::to_string(i) + ".";
    s += FileItem(f, key + "size", key + "time", "<b>" + Html(f.outcome) + "</b>: " + Html(f.reason));
  }
  return s + "</ul>\n";
}

}  // namespace

std::string StatusPageHtml(const Report& r, const PageFigures& page) {
  std::string h = kHead;
  h += "<h1>QUIL traffic</h1>\n<p class=\"span\"><span data-k=\"from\">" + TimeText(r.from) +
       "</span> to <span data-k=\"to\">" + TimeText(r.filter.now) + "</span> UTC, the last " +
       std::to_string(r.filter.days) + " days";
  if (!r.filter.area.empty()) h += ", echo " + Html(r.filter.area);
  if (!r.filter.link.empty()) h += ", link " + Html(r.filter.link);
  h += "</p>\n" + Totals(r);
  h += "<h2>Files per day and echo, the last " + std::to_string(kPageDays) + " days</h2>\n" + Legend(page);
  h += DailyChart(r, page, true);
  h += "<h2>Bytes per day and echo</h2>\n" + DailyChart(r, page, false);
  h += "<h2>Bytes out per link</h2>\n" + BytesOutPerLink(r);
  h += "<h2>Oldest copy waiting per link</h2>\n" + OldestWaiting(r);
  h += "<h2>Echoes</h2>\n" + EchoTable(r);
  h += "<h2>Links</h2>\n" + LinkTable(r);
  h += "<h2>New files today</h2>\n" + TodayList(page);
  h += "<h2>Held and refused</h2>\n" + RefusedList(r);
  return h + "</body>\n</html>\n";
}

platform::Status WriteStatusPage(const std::string& recordPath, const ReportFilter& filter,
                                 const std::string& pagePath) {
  TrafficRecord record;
  platform::Status s = record.OpenToRead(recordPath);
  Report report;
  PageFigures page;
  if (s.ok()) {
    s = GatherReport(record, filter, report);
    if (s.ok()) s = GatherPage(record, filter, page);
  } else if (IsNoRecordYet(s)) {
    s = {};
    report.filter = filter;
    report.from = filter.now - static_cast<std::int64_t>(filter.days) * kDaySeconds;
  }
  if (!s.ok()) return s;
  return platform::ReplaceHostFile(pagePath, StatusPageHtml(report, page));
}

}  // namespace quil::record
