// The FileFix robot: see robot.h.
#include "filefix/robot.h"

#include "text/strings.h"

namespace quil {
namespace {

bool IsRobotName(const Configuration& config, std::string_view name, std::string* configured = nullptr) {
  const std::string trimmed = Trim(name);
  for (const std::string& robot : config.robotNames) {
    if (!EqualsIgnoreCase(trimmed, robot)) continue;
    if (configured != nullptr) *configured = robot;
    return true;
  }
  return false;
}

bool IsTearLine(std::string_view line) { return line == "---" || line.starts_with("--- "); }

}  // namespace

RobotRequest JudgeRequest(const Configuration& config, const StoredMessage& message) {
  RobotRequest request;
  if ((message.attribute & kStoredAttrReceived) != 0) return request;
  if (!IsRobotName(config, message.to, &request.robotName)) return request;
  if (!IsOwnAddress(config, message.destination)) return request;
  if (IsRobotName(config, message.from)) {
    request.verdict = RobotVerdict::kFromRobot;
    return request;
  }
  if (!config.robotOn) {
    request.verdict = RobotVerdict::kRobotOff;
    return request;
  }
  request.link = config.FindLink(message.origin.Text());
  if (request.link == nullptr) {
    request.verdict = RobotVerdict::kUnknownLink;
    return request;
  }
  // A link without a FileFix password is not to be managed by netmail:
  // an empty subject must never pass for it.
  const std::string& password = request.link->fileFixPassword;
  if (password.empty() || !EqualsIgnoreCase(Trim(message.subject), password)) {
    request.verdict = RobotVerdict::kWrongPassword;
    return request;
  }
  request.verdict = RobotVerdict::kWork;
  for (const std::string& line : message.lines) {
    if (IsTearLine(line)) break;
    request.commands.push_back(line);
  }
  return request;
}

std::vector<std::string> RefusalText(RobotVerdict verdict, const StoredMessage& message) {
  const std::string address = message.origin.Text();
  switch (verdict) {
    case RobotVerdict::kRobotOff:
      return {"The area manager of this system is switched off: your request was not worked.",
              "Please write to the sysop."};
    case RobotVerdict::kUnknownLink:
      return {"Your system " + address + " is not a link of this system: your request was not worked."};
    case RobotVerdict::kWrongPassword:
      return {"The subject is not the area manager's password of " + address + ": your request was not worked."};
    default:
      return {};
  }
}

std::string RefusalReason(RobotVerdict verdict) {
  switch (verdict) {
    case RobotVerdict::kRobotOff: return "the robot is switched off";
    case RobotVerdict::kUnknownLink: return "no LINK line";
    case RobotVerdict::kWrongPassword: return "wrong password";
    case RobotVerdict::kFromRobot: return "sent by a robot, not answered";
    default: return {};
  }
}

std::vector<std::vector<std::string>> SplitReply(const std::vector<std::string>& lines, std::size_t limit) {
  std::vector<std::vector<std::string>> parts(1);
  std::size_t used = 0;
  for (const std::string& whole : lines) {
    // A line end follows every line; a line that alone is over the limit
    // is cut, never left to make a message larger.
    std::string line = whole.size() + 1 > limit ? whole.substr(0, limit - 1) : whole;
    if (used + line.size() + 1 > limit) {
      parts.emplace_back();
      used = 0;
    }
    used += line.size() + 1;
    parts.back().push_back(std::move(line));
  }
  return parts;
}

}  // namespace quil
