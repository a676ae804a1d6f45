// quil report: see report_command.h.
#include "app/report_command.h"

#include <charconv>

#include "record/status_page.h"
#include "record/traffic_report.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr int kUsageExit = 2;
constexpr int kUnreadableExit = 1;

struct ReportWords {
  record::ReportFilter filter;
  bool json = false;
  bool daysGiven = false;
  std::string html;  // --html FILE: the page goes there
  std::string error;
};

ReportWords ParseReportWords(const std::vector<std::string>& words) {
  ReportWords w;
  for (std::size_t i = 0; i < words.size() && w.error.empty(); ++i) {
    const std::string& word = words[i];
    const bool hasValue = i + 1 < words.size();
    if (word == "--json") {
      w.json = true;
      if (!w.html.empty()) w.error = "--json and --html are two forms: give one";
    } else if (word == "--days" || word == "--area" || word == "--link" || word == "--html") {
      if (!hasValue) {
        w.error = "option " + word + " needs a value";
        break;
      }
      const std::string& value = words[++i];
      if (word == "--html") {
        w.html = value;
        if (w.json) w.error = "--json and --html are two forms: give one";
      } else if (word == "--area") {
        w.filter.area = Upper(value);
      } else if (word == "--link") {
        w.filter.link = value;
      } else {
        int days = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), days);
        if (ec != std::errc() || end != value.data() + value.size() || days < 1 || days > 400)
          w.error = "--days takes a number of days from 1 to 400: " + value;
        w.filter.days = days;
        w.daysGiven = true;
      }
    } else {
      w.error = "unknown word for report: " + word;
    }
  }
  return w;
}

}  // namespace

bool AsksForReport(const std::vector<std::string>& args) { return !args.empty() && Upper(args[0]) == "REPORT"; }

int RunReport(const std::vector<std::string>& words, const std::string& recordPath, std::int64_t now,
              const OutputFn& standardOutput, const OutputFn& standardError) {
  auto err = [&](std::string_view text) {
    if (standardError) standardError(text);
  };
  ReportWords w = ParseReportWords(words);
  if (!w.error.empty()) {
    err("quil: " + w.error + "\nusage: quil report [--days N] [--area TAG] [--link ADDRESS] [--json | --html FILE]\n");
    return kUsageExit;
  }
  w.filter.now = now;
  if (!w.html.empty()) {
    // The page shows a month unless asked otherwise, as its daily charts do.
    if (!w.daysGiven) w.filter.days = record::kPageDays;
    platform::Status written = record::WriteStatusPage(recordPath, w.filter, w.html);
    if (!written.ok()) {
      err("quil: Unable to write the page " + w.html + ": " + std::string(written.What()) +
          (written.SystemError() != 0 ? " (" + written.SystemText() + ")" : " (code " + std::to_string(written.Code()) + ")") +
          "\n");
      return kUnreadableExit;
    }
    return 0;
  }
  record::TrafficRecord db;
  platform::Status opened = db.OpenToRead(recordPath);
  record::Report report;
  if (opened.ok()) opened = record::GatherReport(db, w.filter, report);
  if (record::IsNoRecordYet(opened)) {
    err("quil: there is no traffic record yet: " + recordPath +
        " is made by the first run that receives a file\n");
    return kUnreadableExit;
  }
  if (!opened.ok()) {
    err("quil: " + std::string(opened.What()) + " " + recordPath + " (code " + std::to_string(opened.Code()) +
        ")\n");
    return kUnreadableExit;
  }
  if (standardOutput) standardOutput(w.json ? record::ReportJson(report) : record::ReportText(report));
  return 0;
}

}  // namespace quil
