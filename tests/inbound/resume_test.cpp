// What the next run does with a killed run's intent, by what the journal
// noted and what the disk shows.
#include <gtest/gtest.h>

#include "inbound/resume.h"

namespace quil {
namespace {

TEST(Resume, DecisionFollowsTheJournalAndTheDisk) {
  struct Case {
    const char* what;
    bool moved;  // the journal noted the move
    ResumeFacts facts;  // control, source, destination, same bytes, passthrough
    ResumeAction action;
  };
  const Case cases[] = {
      {"control file gone: every step was done", true, {false, false, true, false}, ResumeAction::kNothingLeft},
      {"control file gone before any note", false, {false, true, false, false}, ResumeAction::kNothingLeft},
      {"killed before the move", false, {true, true, false, false}, ResumeAction::kLeaveToPass},
      {"killed between the move and its note", false, {true, false, true, false}, ResumeAction::kCompleteSteps},
      {"moved and noted", true, {true, false, true, false}, ResumeAction::kCompleteSteps},
      {"moved, and a new file of the name received since", true, {true, true, true, false},
       ResumeAction::kCompleteSteps},
      {"copy in place, INFILES copy not yet removed", false, {true, true, true, true}, ResumeAction::kFinishMove},
      {"another file stands at the destination", false, {true, true, true, false}, ResumeAction::kLeaveToPass},
      {"file in neither place", true, {true, false, false, false}, ResumeAction::kLeaveToPass},
      {"passed on: every link's copy made, the file erased", true, {true, false, false, false, true},
       ResumeAction::kPassedOn},
      {"passthrough file not moved yet", false, {true, true, false, false, true}, ResumeAction::kLeaveToPass},
  };
  for (const Case& c : cases) {
    Intent intent;
    intent.moved = c.moved;
    EXPECT_EQ(DecideResume(intent, c.facts), c.action) << c.what;
  }
}

}  // namespace
}  // namespace quil
