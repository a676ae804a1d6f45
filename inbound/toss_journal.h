// The run journal's side of one toss: the intent for a received file, its
// steps as they are done, and its end once the control file is gone.
//
// The order is what lets a later run finish a killed one (resume.h): the
// intent is durable before the file is moved, a step is noted only after
// it is done, and the intent ends only after the control file was removed
// (or kept under another name). A journal that cannot be written ends the
// run (code 8, "Unable to write QUIL.JNL - IOResult = n" and the system's
// reason): going on would move files no later run could account for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tic_record.h"
#include "inbound/intake.h"
#include "run/run.h"

namespace quil {

// Opens the intent for `tic`'s file, about to go to `destination` (a host
// path) and then to `links`.
void BeginIntent(Reporter& report, const Configuration& config, Intake& intake, const TicRecord& tic, std::string destination,
                 std::vector<std::string> links);

// Notes a step of the open intent; nothing when no intent is open. A step
// the next run can tell from the disk (moved, recorded, queued to a flow
// file) may go out with the next line: kWithNext.
void MarkIntentStep(Reporter& report, Intake& intake, JournalStep step, std::string_view detail = "",
                    JournalWrite when = JournalWrite::kNow);

// Notes the open intent queued to `links`, in one write.
void MarkIntentQueued(Reporter& report, Intake& intake, const std::vector<std::string>& links,
                      JournalWrite when = JournalWrite::kNow);

// Ends the open intent, if any.
void FinishIntent(Reporter& report, Intake& intake);
// Ends the intents `ids` (of files committed together), in one write.
void FinishIntents(Reporter& report, Intake& intake, const std::vector<std::uint64_t>& ids);

// The journal's place: beside QUIL.LOG.
[[nodiscard]] std::string JournalPath(std::string_view logName);

}  // namespace quil
