// Flow files for the mailer: see flow_file.h.
#include "outbound/outbound_state.h"
#include "outbound/flow_file.h"

#include <cstdio>

#include "outbound/flow_queue.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {
namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

void ShowEntry(Reporter& report, std::string_view address, std::string_view path) {
  ShowForwarded(report, "Forwarding file to    : ", address, "Created Outbound File : ", path);
}

}  // namespace

std::string FlowFileName(const FidoAddress& target, Flavour flavour) {
  char name[16];
  if (target.IsPoint())
    std::snprintf(name, sizeof name, "%08x.%s", static_cast<unsigned>(target.point),
                  FlavourExtension(flavour));
  else
    std::snprintf(name, sizeof name, "%04x%04x.%s", static_cast<unsigned>(target.net),
                  static_cast<unsigned>(target.node), FlavourExtension(flavour));
  return name;
}

std::string PointDirectoryName(const FidoAddress& target) {
  char name[16];
  std::snprintf(name, sizeof name, "%04x%04x.pnt", static_cast<unsigned>(target.net),
                static_cast<unsigned>(target.node));
  return name;
}

std::string FlowFileRelativePath(const FidoAddress& target, std::uint16_t ownZone,
                                 std::string_view outboundName, Flavour flavour) {
  std::string path(outboundName);
  if (target.zone != ownZone) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03x", static_cast<unsigned>(target.zone));
    path += suffix;
  }
  path += "/";
  if (target.IsPoint()) path += PointDirectoryName(target) + "/";
  return path + FlowFileName(target, flavour);
}

namespace {

// `dir` (with '/') as it exists on disk, in any letter case, made when
// missing.
std::string ExistingOrMade(Reporter& report, const platform::FileSystem& fs, const std::string& dir) {
  std::string found = WithSlash(fs.Resolve(dir).value_or(dir));
  if (!fs.DirectoryExists(found)) {
    int rc = fs.MakeDirectory(found);
    // Another program may have made it at the same moment.
    if (rc != 0 && !fs.DirectoryExists(found))
      OutboundWriteFailed(report, UnableText("create", found, rc));
  }
  return found;
}

}  // namespace

std::string FlowDirectory(Run& run, const FidoAddress& target, std::uint16_t ownZone) {
  std::string dir = WithSlash(MailerPath(run.fs, run.config.outbound.View()));
  if (target.zone != ownZone) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03x", static_cast<unsigned>(target.zone));
    dir = ExistingOrMade(run, run.fs, dir.substr(0, dir.size() - 1) + suffix);
  }
  if (target.IsPoint()) dir = ExistingOrMade(run, run.fs, dir + PointDirectoryName(target));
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
  std::uint16_t ownZone = OwnZone(run.config);
  std::optional<FidoAddress> target = ParseAddress(address, ownZone);
  // The reader refuses node lines that are not addresses; a table built
  // otherwise still gets no flow file under a made-up name.
  if (!target || ownZone == 0) {
    NotQueued(run, "Not queued, not a FidoNet address : " +
                       std::string(target ? run.config.origZone.View() : address));
    return;
  }

  std::string dir = FlowDirectory(run, *target, ownZone);
  std::string wanted = dir + FlowFileName(*target, FlagFlavour(entry.target.flags.View()));
  std::string flowPath;
  bool existed = true;
  if (auto waiting = outbound.pendingFlowFiles.find(wanted); waiting != outbound.pendingFlowFiles.end()) {
    flowPath = waiting->second;
  } else {
    // An existing flow file of the node in another case is the one to use.
    flowPath = run.fs.Resolve(wanted).value_or(wanted);
    // An existing flow file is the mailer's queue for the node: QUIL adds
    // to it and must not claim to have made it.
    existed = outbound.pendingFlowFiles.count(flowPath) != 0 || run.fs.FileExists(flowPath);
    outbound.pendingFlowFiles.emplace(wanted, flowPath);
  }
  LogLine(run, (existed ? "    * Appended : " : "    * Created : ") + flowPath);
  PendFlowEntry(outbound, QueuedFlowEntry{flowPath, FlowLines(entry)});
  ++run.summary.forwarded;
  ShowEntry(run, address, flowPath);
}

}  // namespace quil
