// Flow files for the mailer: see flow_file.h.
#include "outbound/outbound_state.h"
#include "outbound/flow_file.h"

#include <cstdio>

#include "outbound/busy_flag.h"
#include "outbound/flow_append.h"
#include "outbound/flow_queue.h"
#include "outbound/flow_sync.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {
namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

void ShowEntry(Run& run, std::string_view address, std::string_view label, std::string_view path) {
  ActivityWrite(run, 10, 2, "Forwarding file to    : ");
  ActivityWrite(run, 10, 24, std::string(17, ' '));
  ActivityWrite(run, 10, 24, address);
  ActivityWrite(run, 11, 2, label);
  ActivityWrite(run, 11, 24, path);
}

}  // namespace

std::string FlowFileName(const NodeNumbers& target, std::string_view flags) {
  const char* extension = flags.find('C') != std::string_view::npos   ? "clo"
                          : flags.find('H') != std::string_view::npos ? "hlo"
                                                                      : "flo";
  char name[16];
  std::snprintf(name, sizeof name, "%04x%04x.%s", target.net, target.node, extension);
  return name;
}

std::string FlowDirectory(Run& run, std::uint16_t zone, std::uint16_t ownZone) {
  std::string outbound = WithSlash(MailerPath(run, run.config.outbound.View()));
  if (zone == ownZone) return outbound;
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03x", zone);
  std::string sibling = outbound.substr(0, outbound.size() - 1) + suffix;
  // An existing zone directory in another case is the one to use.
  std::string dir = WithSlash(run.fs.Resolve(sibling).value_or(sibling));
  if (!run.fs.DirectoryExists(dir)) {
    int rc = run.fs.MakeDirectory(dir);
    // Another program may have made it at the same moment.
    if (rc != 0 && !run.fs.DirectoryExists(dir))
      OutboundWriteFailed(run, UnableText("create", dir, rc));
  }
  return dir;
}

std::vector<std::string> FlowLines(const AttachEntry& entry) {
  std::vector<std::string> lines;
  if (!entry.controlPath.empty()) lines.push_back("#" + entry.controlPath);
  lines.push_back((entry.truncateFile ? "#" : "") + entry.filePath);
  return lines;
}

void WriteFlowEntry(Run& run, OutboundState& outbound, const AttachEntry& entry) {
  AppendQueuedFlowEntries(run, outbound);  // an earlier run's entries go first

  std::string_view address = entry.target.address.View();
  std::optional<NodeNumbers> target = AddressNumbers(address, run.config.origZone.View());
  std::optional<NodeNumbers> own = OwnNumbers(run.config.origZone.View(), run.config.netNode.View());
  if (!target || !own) {
    NotQueued(run, "Not queued, no zone:net/node address : " +
                       std::string(target ? run.config.MainAddress() : std::string(address)));
    return;
  }

  std::string dir = FlowDirectory(run, target->zone, own->zone);
  std::string wanted = dir + FlowFileName(*target, entry.target.flags.View());
  // An existing flow file of the node in another case is the one to use.
  std::string flowPath = run.fs.Resolve(wanted).value_or(wanted);
  std::vector<std::string> lines = FlowLines(entry);
  const bool existed = run.fs.FileExists(flowPath);

  if (outbound.busyFlowFiles.count(flowPath) == 0 &&
      AppendFlowLines(run, outbound, flowPath, lines) == FlowAppend::kAppended) {
    // An existing flow file is the mailer's queue for the node: QUIL added
    // to it and must not claim to have made it.
    LogLine(run, (existed ? "    * Appended : " : "    * Created : ") + flowPath);
    ++run.summary.forwarded;
    ShowEntry(run, address, "Created Outbound File : ", flowPath);
    return;
  }
  LogLine(run, "    * Busy flag held by the mailer : " + BusyFlagPath(flowPath));
  QueueFlowEntry(run, QueuedFlowEntry{flowPath, lines});
  NoteFlowWritten(outbound, std::string(kFlowQueueName));
  LogLine(run, "    * Queued for the next run : " + flowPath);
  ++run.summary.forwarded;
  ShowEntry(run, address, "Queued Outbound File  : ", flowPath);
}

}  // namespace quil
