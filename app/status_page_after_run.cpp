// The status page after a run: see status_page_after_run.h.
#include "app/status_page_after_run.h"

#include "record/status_page.h"
#include "run/error_report.h"
#include "run/log.h"

namespace quil {

void WriteStatusPageAfterRun(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                             std::string_view statusPage, const std::string& recordPath) {
  if (statusPage.empty()) return;
  const std::string page = fs.Resolve(statusPage).value_or(std::string(statusPage));
  record::ReportFilter filter;
  filter.now = clock.NowUnix();
  filter.days = record::kPageDays;
  platform::Status written = record::WriteStatusPage(recordPath, filter, page);
  if (written.ok()) return;
  const std::string why = written.Code() != 0 ? std::string(written.What()) + " - code " + std::to_string(written.Code())
                                              : FailureText(written);
  LogLine(report, "    * Unable to write the status page " + std::string(statusPage) + " - " + why +
                      HostPathNote(fs, statusPage));
}

}  // namespace quil
