// Flow files for the mailer: see flow_file.h.
#include "outbound/outbound_state.h"
#include "outbound/flow_file.h"

#include <cassert>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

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
    platform::Status made = fs.MakeDirectory(found);
    // Another program may have made it at the same moment.
    if (!made.ok() && !fs.DirectoryExists(found))
      OutboundWriteFailed(report, UnableText("create", found, made));
  }
  return found;
}

}  // namespace

std::string FlowDirectory(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                          const FidoAddress& target, std::uint16_t ownZone) {
  std::string dir = WithSlash(MailerPath(fs, config.outbound.View()));
  if (target.zone != ownZone) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03x", static_cast<unsigned>(target.zone));
    dir = ExistingOrMade(report, fs, dir.substr(0, dir.size() - 1) + suffix);
  }
  if (target.IsPoint()) dir = ExistingOrMade(report, fs, dir + PointDirectoryName(target));
  return dir;
}

std::vector<std::string> FlowLines(const AttachEntry& entry) {
  std::vector<std::string> lines;
  lines.reserve(2);
  if (!entry.controlPath.empty()) lines.push_back("#" + entry.controlPath);
  lines.push_back((entry.removeFile ? "^" : entry.truncateFile ? "#" : "") + entry.filePath);
  return lines;
}

namespace {

// The flow files found since the last append, for `flavour`: all of them
// forgotten first when OUTBOUND or the own zone are not the ones they
// were found for.
std::map<std::string, std::string, std::less<>>& KeptFlowPaths(const Configuration& config, std::uint16_t ownZone,
                                                               OutboundPathCache& paths, Flavour flavour) {
  if (paths.ownZone != ownZone || paths.outbound != config.outbound.View()) {
    for (auto& kept : paths.flowPaths) kept.clear();
    paths.ownZone = ownZone;
    paths.outbound = config.outbound.View();
  }
  return paths.flowPaths[static_cast<std::size_t>(flavour)];
}

// The flow file `address` gets for `flavour`, looked up on disk, and
// whether it is there already (on disk or with entries waiting); nothing,
// logged as not queued, for an address that is none.
std::optional<std::string> LookUpFlowFile(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                          RunSummary& summary, OutboundState& outbound, std::string_view address,
                                          Flavour flavour, std::uint16_t ownZone, bool& existed) {
  std::optional<FidoAddress> target = ParseAddress(address, ownZone);
  // The reader refuses node lines that are not addresses; a table built
  // otherwise still gets no flow file under a made-up name.
  if (!target || ownZone == 0) {
    NotQueued(report, summary,
              "Not queued, not a FidoNet address : " + std::string(target ? config.origZone.View() : address));
    return std::nullopt;
  }
  std::string wanted = FlowDirectory(report, fs, config, *target, ownZone);
  wanted += FlowFileName(*target, flavour);
  existed = true;
  if (auto waiting = outbound.pendingFlowFiles.find(wanted); waiting != outbound.pendingFlowFiles.end())
    return waiting->second;
  // An existing flow file of the node in another case is the one to use.
  std::string flowPath = fs.Resolve(wanted).value_or(wanted);
  // An existing flow file is the mailer's queue for the node: QUIL adds
  // to it and must not claim to have made it.
  existed = outbound.pendingFlowFiles.count(flowPath) != 0 || fs.FileExists(flowPath);
  outbound.pendingFlowFiles.emplace(std::move(wanted), flowPath);
  return flowPath;
}

}  // namespace

void WriteFlowEntry(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                    const platform::Clock& clock, const Configuration& config, RunSummary& summary,
                    OutboundState& outbound, const AttachEntry& entry) {
  // An earlier run's entries go first.
  AppendQueuedFlowEntries(report, fs, env, clock, MailerPath(fs, config.outbound.View()), outbound);

  const std::string_view address = entry.target.address.View();
  const Flavour flavour = FlagFlavour(entry.target.flags.View());
  const std::uint16_t ownZone = OwnZone(config);
  std::map<std::string, std::string, std::less<>>& kept = KeptFlowPaths(config, ownZone, outbound.paths, flavour);
  std::string flowPath;
  bool existed = true;
  if (auto known = kept.find(address); known != kept.end()) {
    flowPath = known->second;
    assert(outbound.pendingFlowFiles.count(flowPath) != 0 && "a kept flow file has entries waiting");
  } else {
    std::optional<std::string> found =
        LookUpFlowFile(report, fs, config, summary, outbound, address, flavour, ownZone, existed);
    if (!found) return;
    flowPath = std::move(*found);
    kept.emplace(address, flowPath);
  }
  // The entry reaches the flow file with the others of its batch (the
  // append logs it then); here it is queued.
  (void)existed;  // the append tells a new flow file from one that was there
  LogLine(report, "    * Queued for : " + flowPath);
  ShowEntry(report, address, flowPath);
  PendFlowEntry(outbound, QueuedFlowEntry{std::move(flowPath), FlowLines(entry), false, entry.supersedes});
  ++summary.forwarded;
}

}  // namespace quil
