// The FileFix robot: which stored netmail messages are requests to it,
// whose they are, what they ask, and the reply's messages.
//
// A request is a message to one of the robot's names (case-blind) at one
// of the own addresses, not marked received. It is worked when the robot
// is on, its sender has a LINK line with a FileFix password and the
// subject is that password (case-blind, blanks around it ignored); the
// commands are the text's lines, kludges left out, up to the tear line
// ("---" alone or followed by a blank). Otherwise it gets a short refusal.
// A message that claims to come from a robot name is never answered: two
// robots would otherwise answer each other's refusals for ever.
//
// All of this only reads: the caller works the commands (area_manager.h),
// writes the reply and removes or keeps the request.
#pragma once

#include <string>
#include <vector>

#include "filefix/stored_message.h"
#include "run/configuration.h"

namespace quil {

enum class RobotVerdict {
  kNotForRobot,    // another recipient or system, or a kept one: left alone
  kFromRobot,      // not answered, but done with
  kRobotOff,       // refused: FILEFIXROBOT OFF
  kUnknownLink,    // refused: the sender has no LINK line
  kWrongPassword,  // refused: the subject is not its FileFix password (or it has none)
  kWork,
};

struct RobotRequest {
  RobotVerdict verdict = RobotVerdict::kNotForRobot;
  std::string robotName;              // the configured name it was written to
  const LinkLine* link = nullptr;     // kWork and kWrongPassword
  std::vector<std::string> commands;  // kWork: the lines up to the tear line
};

[[nodiscard]] RobotRequest JudgeRequest(const Configuration& config, const StoredMessage& message);

// The lines of a refusal (for a refusing verdict).
[[nodiscard]] std::vector<std::string> RefusalText(RobotVerdict verdict, const StoredMessage& message);

// Why a request was refused, for the log (never the subject: it may be a
// password).
[[nodiscard]] std::string RefusalReason(RobotVerdict verdict);

// The reply's lines in messages of at most `limit` bytes of text each
// (each line counted with its line end), cut between lines only; a line
// longer than `limit` alone is cut. At least one message, even for none.
[[nodiscard]] std::vector<std::vector<std::string>> SplitReply(const std::vector<std::string>& lines,
                                                               std::size_t limit);

// The text of a reply message: most mail tossers and readers handle
// messages of this size, and the area lists of a large node fill several.
inline constexpr std::size_t kReplyMessageLimit = 8000;

}  // namespace quil
