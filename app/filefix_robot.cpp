// The area manager by netmail: see filefix_robot.h.
#include "app/filefix_robot.h"

#include <algorithm>

#include "announce/netmail_message.h"
#include "app/announce_stop.h"
#include "config/config_reader.h"
#include "config/config_rewrite.h"
#include "filefix/area_manager.h"
#include "filefix/robot.h"
#include "filefix/stored_message.h"
#include "platform/file.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

// What is read of a request: its header and far more commands than any
// request holds. What lies beyond is not worked.
constexpr std::size_t kRequestReadLimit = 64 * 1024;

constexpr const char* kLogHead = "    * FileFix: ";

// By number: "9.MSG" before "10.MSG" (digits only, so the longer is larger).
bool ByNumber(const platform::DirEntry& a, const platform::DirEntry& b) {
  const std::string_view x = std::string_view(a.name).substr(0, a.name.size() - 4);
  const std::string_view y = std::string_view(b.name).substr(0, b.name.size() - 4);
  std::string_view xs = x.substr(std::min(x.find_first_not_of('0'), x.size()));
  std::string_view ys = y.substr(std::min(y.find_first_not_of('0'), y.size()));
  if (xs.size() != ys.size()) return xs.size() < ys.size();
  return xs != ys ? xs < ys : a.name < b.name;
}

std::string StatusText(const platform::Status& status) {
  return std::string(status.What()) + " " + status.Path() + ", DOS error " + std::to_string(status.Dos());
}

// QUIL.CFG as it stands now, with what the requests before changed.
struct CurrentConfig {
  Configuration config;
  NodeLinkList nodes;
  ConfigFailure failure;
};

CurrentConfig ReadCurrent(const platform::FileSystem& fs) {
  CurrentConfig current;
  current.failure = ReadConfiguration(fs, current.config, current.nodes, AreaNumberNoticeWriter{});
  return current;
}

std::vector<std::string> WorkedReplyText(const RobotRequest& request, const StoredMessage& message,
                                         const AreaManagerResult& result) {
  std::vector<std::string> lines{request.robotName + " at " + message.destination.Text() +
                                     ": your request for " + message.origin.Text() + ", line by line:",
                                 ""};
  if (result.reply.empty()) lines.push_back("(no command; %HELP lists them)");
  lines.insert(lines.end(), result.reply.begin(), result.reply.end());
  return lines;
}

// A reply that cannot be written stops the run as an announcement does.
void PostReplyOrStop(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
               std::string_view tzText, AnnounceState& announce, const Configuration& config,
               const RobotRequest& request, const StoredMessage& message, const std::vector<std::string>& lines) {
  const std::vector<std::vector<std::string>> parts = SplitReply(lines, kReplyMessageLimit);
  NetmailMessage reply;
  reply.fromName = request.robotName;
  reply.from = message.destination;
  reply.toName = Trim(message.from).empty() ? "Sysop" : Trim(message.from);
  reply.to = message.origin;
  reply.replyTo = message.msgid;
  std::string names;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Never the request's subject: it holds the password.
    reply.subject = "Reply from " + request.robotName;
    if (parts.size() > 1) reply.subject += " (" + std::to_string(i + 1) + "/" + std::to_string(parts.size()) + ")";
    reply.lines = parts[i];
    std::string name;
    AnnouncementsWrittenOrStop(report, WriteNetmailPacket(report, fs, clock, config, tzText, announce, reply, name));
    names += (names.empty() ? "" : ", ") + name;
  }
  LogLine(report, std::string(kLogHead) + "reply to " + message.origin.Text() + " in " + names);
}

// Done with the request: removed, or kept and marked received.
void Retire(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
            const platform::DirEntry& entry, std::string_view bytes) {
  platform::Status done;
  if (config.keepRequests) {
    const std::string temporary = entry.hostPath + ".tmp";
    done = platform::WriteWholeFile(fs, temporary, MarkedReceived(bytes), platform::IfExists::kReplace,
                                    platform::DirectorySync::kSkip);
    if (done.ok()) done = fs.ReplaceWith(temporary, entry.hostPath);
    if (!done.ok()) (void)fs.Erase(temporary);
  } else {
    done = fs.Erase(entry.hostPath);
  }
  if (!done.ok())
    LogLine(report, std::string(kLogHead) + "unable to " + (config.keepRequests ? "mark " : "remove ") +
                        entry.hostPath + " (" + StatusText(done) + "); the next run answers it again");
}

}  // namespace

bool WorkFileFixMailOrStop(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                           std::string_view tzText, AnnounceState& announce, const Configuration& runConfig) {
  if (runConfig.fileFixMail.Empty()) return false;
  std::vector<platform::DirEntry> entries = fs.FindNamed(runConfig.fileFixMail.View(), IsStoredMessageName);
  std::sort(entries.begin(), entries.end(), ByNumber);
  bool changed = false;
  CurrentConfig current;
  bool read = false;
  for (const platform::DirEntry& entry : entries) {
    // A link leads to a file that is no netmail of this system's.
    if (entry.link) continue;
    std::string bytes;
    if (!platform::ReadWholeFile(fs, entry.hostPath, bytes).ok()) continue;
    std::optional<StoredMessage> message =
        ParseStoredMessage(std::string_view(bytes).substr(0, kRequestReadLimit), OwnZone(runConfig));
    if (!message || JudgeRequest(runConfig, *message).verdict == RobotVerdict::kNotForRobot) continue;

    if (!read) {
      current = ReadCurrent(fs);
      read = true;
    }
    if (!current.failure.ok()) {
      LogLine(report, std::string(kLogHead) + "QUIL.CFG cannot be read (" + current.failure.message +
                          "); the requests wait for the next run");
      return changed;
    }
    const RobotRequest request = JudgeRequest(current.config, *message);
    const std::string sender = message->origin.Text();
    if (request.verdict == RobotVerdict::kNotForRobot) continue;
    if (request.verdict != RobotVerdict::kWork) {
      LogLine(report, std::string(kLogHead) + "request from " + sender + " in " + entry.name + " refused: " +
                          RefusalReason(request.verdict));
      if (request.verdict != RobotVerdict::kFromRobot)
        PostReplyOrStop(report, fs, clock, tzText, announce, current.config, request, *message,
                  RefusalText(request.verdict, *message));
      Retire(report, fs, current.config, entry, bytes);
      continue;
    }

    LogLine(report, std::string(kLogHead) + "request from " + sender + " in " + entry.name + " (" +
                        std::to_string(request.commands.size()) + " lines)");
    const AreaManagerResult result = WorkAreaRequest(current.config, current.nodes, *request.link, request.commands);
    if (!result.edits.empty()) {
      if (platform::Status written = RewriteConfiguration(fs, result.edits); !written.ok()) {
        LogLine(report, std::string(kLogHead) + "unable to rewrite QUIL.CFG (" + StatusText(written) +
                            "); nothing changed, the requests wait for the next run");
        return changed;
      }
      changed = true;
    }
    for (const std::string& line : result.log) LogLine(report, std::string(kLogHead) + line + " (by netmail)");
    PostReplyOrStop(report, fs, clock, tzText, announce, current.config, request, *message,
              WorkedReplyText(request, *message, result));
    Retire(report, fs, current.config, entry, bytes);
    if (!result.edits.empty()) read = false;  // the next request sees these changes
  }
  return changed;
}

}  // namespace quil
