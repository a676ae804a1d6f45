// quil report: the traffic record's figures for the sysop.
//
//   quil report [--days N] [--area TAG] [--link ADDRESS] [--json | --html FILE]
//
// The last N days (default 7) of QUIL.DB in the current directory, for
// one echo or one link when asked, as text for a terminal or as JSON
// (record/traffic_report.h draws its shape); with --html, the status page
// of the last N days (default 30) written to FILE (record/status_page.h).
// Takes no run lock and writes nothing else. Exit 0; 2 for a usage error;
// 1 when the record cannot be read (there is none yet: said in words) or
// the page not written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

using OutputFn = std::function<void(std::string_view)>;

// True when `args` ask for the report (its first word is "report", in any case).
[[nodiscard]] bool AsksForReport(const std::vector<std::string>& args);

// The words after "report"; `recordPath` the host path of QUIL.DB.
[[nodiscard]] int RunReport(const std::vector<std::string>& words, const std::string& recordPath, std::int64_t now,
                            const OutputFn& standardOutput, const OutputFn& standardError);

}  // namespace quil
