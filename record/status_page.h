// The status page: the traffic record's figures as one HTML file a sysop
// opens in a browser, from file:// or behind any web server.
//
// The file is whole in itself: its style is inline, its charts are plain
// SVG drawn here, it runs no script and its Content-Security-Policy lets
// it load nothing at all, so it never reaches the network. It is laid out
// in one column that a phone's width holds; tables too wide for one
// scroll sideways inside their own box.
//
// What it shows, top to bottom:
//   the span and the totals           (Report: received, forwarded)
//   files and bytes per day and echo  (PageFigures.daily: two stacked
//                                      bar charts, the kPageDays days)
//   bytes out per link                (Report.links: bars)
//   the oldest waiting copy per link  (Report.links: bars of its age; a
//                                      link that has not collected for a
//                                      day is amber, for kDeadDays red)
//   per echo and per link             (Report: tables)
//   today's new files                 (PageFigures.today, descriptions)
//   held and refused files            (Report.refusedFiles, reasons)
//
// Every number on it is one the record gives: a count, a byte count, a
// time; the ages are the record's times against the report's `to`. Each
// element showing one carries `data-k`, the place of that number in the
// report's JSON form (traffic_report.h), e.g. data-k="received.tossed.files",
// data-k="echoes.UTILS.bytesIn", data-k="links.1:234/7.oldestWaiting" (a
// time, shown as "YYYY-MM-DD HH:MM"), so a check can hold the page against
// `quil report --json`. Every text that came with a file (echo, file and
// sender names, descriptions, reasons) is escaped: a TIC cannot put markup
// on the page. Those texts are read as code page 437, as the DOS
// programs that wrote them meant them.
#pragma once

#include <string>

#include "platform/status.h"
#include "record/traffic_report.h"

namespace quil::record {

// A link whose oldest waiting copy is this many days old is drawn red.
inline constexpr int kDeadDays = 7;

[[nodiscard]] std::string StatusPageHtml(const Report& report, const PageFigures& page);

// Gathers the figures of `filter` from the record at `recordPath` and
// writes their page to the host path `pagePath` in one step
// (platform::ReplaceHostFile). A record no run has made yet gives the page
// of a node without traffic.
[[nodiscard]] platform::Status WriteStatusPage(const std::string& recordPath, const ReportFilter& filter,
                                               const std::string& pagePath);

}  // namespace quil::record
