// Finishing what a killed run left: the run journal's open intents, before
// the FLE and TIC passes take up new work.
//
// For each intent the files on disk tell how far the toss came:
//   control file gone         every step was done (the control file goes
//                             last): the intent only ends
//   file at its destination   moved (also when the kill fell between the
//                             move and its note): the control file is
//                             taken up again with the file where it lies;
//                             the record is added, or updated when the
//                             name is there, the file is queued to the
//                             links still missing and announced if it was
//                             not; then the control file is removed
//   file in INFILES and at    a move by copy was cut short after the copy
//   the destination, equal    was in place: the INFILES copy goes, then
//                             as above
//   file neither in INFILES   a passthrough file every link got its own
//   nor at a destination in   copy of, erased right before the control
//   a passthrough directory   file: the control file goes, the intent ends
//   otherwise                 not moved: the intent ends and the pass
//                             takes the control file up as new
// Each intent gets one log line that says which of these it was.
#pragma once

#include "inbound/intake.h"
#include "run/run.h"
#include "run/run_journal.h"

namespace quil {

enum class ResumeAction {
  kNothingLeft,    // the intent only ends
  kLeaveToPass,    // the intent ends; the control file waits for its pass
  kFinishMove,     // remove the INFILES copy, then kCompleteSteps
  kCompleteSteps,  // take the control file up with the file in place
  kPassedOn,       // erase the control file; the intent ends
};

// What the disk shows of one intent's files.
struct ResumeFacts {
  bool controlPresent = false;      // the control file in INFILES
  bool sourcePresent = false;       // the file in INFILES
  bool destinationPresent = false;  // the file at the intent's destination
  bool sameBytes = false;           // both present and equal (size and CRC)
  bool passthrough = false;         // the destination is a passthrough directory
};

[[nodiscard]] ResumeAction DecideResume(const Intent& intent, const ResumeFacts& facts);

// Works off every open intent of `intake.journal`.
void ResumeUnfinished(Run& run, Intake& intake);

}  // namespace quil
