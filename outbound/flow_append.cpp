// Appending to a flow file under its busy flag: see flow_append.h.
#include "outbound/outbound_state.h"
#include "outbound/flow_append.h"

#include "outbound/attach_entry.h"
#include "outbound/busy_flag.h"
#include "outbound/dequeue.h"
#include "outbound/flow_sync.h"
#include "platform/file.h"
#include "run/log.h"

#include <optional>

namespace quil {
namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Where the new lines supersede older entries of the flow file
// (dequeue.h): writes the flow file anew without them, beside itself and
// renamed over it, then removes their copies and control files. False
// when nothing is superseded (the lines are then appended as they are).
bool RewriteWithoutSuperseded(Reporter& report, const platform::FileSystem& fs, OutboundState& outbound,
                              const std::string& flowPath, const FlowBatch& batch) {
  if (batch.superseding.empty()) return false;
  // A flow file is small; one that is not (or no plain file at all) is
  // only appended to.
  constexpr std::uint64_t kLargestRewritten = 16u << 20;
  std::optional<platform::FileInfo> info = fs.Stat(flowPath);
  std::string existing;
  if (info && !info->isDirectory && info->size > 0 && info->size <= kLargestRewritten)
    (void)platform::ReadWholeFile(fs, flowPath, existing);
  if (!MaySupersede(existing, batch)) return false;
  DequeuePlan plan = PlanDequeue(fs, existing, batch);
  if (plan.taken.empty()) return false;
  const std::string fresh = flowPath + ".quil";
  platform::Status written = platform::WriteWholeFile(fs, fresh, JoinLines(plan.lines), platform::IfExists::kReplace,
                                                      platform::DirectorySync::kSkip);
  if (written.What() == platform::write_step::kCreate)
    OutboundWriteFailed(report, UnableText("create", fresh, 0) + SystemFailureNote(written));
  if (!written.ok()) OutboundWriteFailed(report, UnableText("write", fresh, written));
  if (platform::Status renamed = fs.ReplaceWith(fresh, flowPath); !renamed.ok())
    OutboundWriteFailed(report, UnableText("rename", fresh, renamed));
  NoteFlowWritten(outbound, flowPath);
  for (const DequeuePlan::Taken& taken : plan.taken) {
    LogLine(report, "    * Dequeued, superseded : " + taken.copy + " for " + flowPath);
    // What cannot go now the end-of-run clean-up takes: nothing names it.
    (void)fs.Erase(taken.copy);
    (void)fs.RemoveDirectory(taken.copy.substr(0, taken.copy.rfind('/')));
    (void)fs.Erase(taken.control);
  }
  return true;
}

}  // namespace

FlowAppend AppendFlowLines(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                           const platform::Clock& clock, OutboundState& outbound, const std::string& flowPath,
                           const FlowBatch& batch) {
  std::optional<BusyFlag> flag = BusyFlag::Acquire(report, fs, env, clock, outbound, BusyFlagPath(flowPath));
  if (!flag) {
    outbound.busyFlowFiles.insert(flowPath);
    return FlowAppend::kBusy;
  }

  if (RewriteWithoutSuperseded(report, fs, outbound, flowPath, batch)) {
    flag->Release();
    return FlowAppend::kAppended;
  }
  platform::File file;
  if (platform::Status opened = file.OpenAppend(fs, flowPath, true); !opened.ok())
    OutboundWriteFailed(report, UnableText("create", flowPath, 0) + SystemFailureNote(opened));
  std::uint64_t before = 0;
  platform::Status written = file.Size(before);
  if (written.ok()) written = file.Write(JoinLines(batch.lines));
  if (!written.ok()) {
    // Take the half-written entry back; the flag still keeps the mailer out.
    // An undo that fails leaves a cut line for the mailer: the sysop hears
    // of it before the stop.
    int undo = before == 0 ? 0 : file.Truncate(before).Dos();
    int closed = file.Close().Dos();
    if (before == 0) undo = fs.Erase(flowPath).Dos();  // the file is new: it goes
    if (undo != 0 || closed != 0)
      LogLine(report, "    * Unable to take back a part of an entry written to " + flowPath +
                          " - IOResult = " + std::to_string(undo != 0 ? undo : closed));
    OutboundWriteFailed(report, UnableText("write", flowPath, written));
  }
  if (platform::Status closed = file.Close(); !closed.ok())
    OutboundWriteFailed(report, UnableText("close", flowPath, closed));
  NoteFlowWritten(outbound, flowPath);
  flag->Release();
  return FlowAppend::kAppended;
}

}  // namespace quil
