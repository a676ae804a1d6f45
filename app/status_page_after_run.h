// The status page written after each run, when QUIL.CFG names one with
// STATUSPAGE <file> (record/status_page.h): the last kPageDays days of the
// traffic record as they stand once the run has written its rows.
//
// The page is for looking at only: a page that cannot be written is
// logged and the run ends as it would have without it.
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "run/reporter.h"

namespace quil {

void WriteStatusPageAfterRun(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                             std::string_view statusPage, const std::string& recordPath);

}  // namespace quil
