// Inbound room: see area_create.h.
#include "inbound/area_create.h"

#include <string>
#include <vector>

#include "announce/announce_state.h"
#include "announce/netmail_message.h"
#include "config/config_reader.h"
#include "config/config_rewrite.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kMaxCreatedTag = 25;
// What a LOCAL DESCRIPTION line keeps of an Areadesc: the line stays well
// inside the 255 characters QUIL.CFG reads.
constexpr std::size_t kMaxDescription = 200;

std::string StatusText(const platform::Status& status) {
  return std::string(status.What()) + " " + status.Path() + ", DOS error " + std::to_string(status.Dos());
}

bool HasArea(const Configuration& config, const NodeLinkList& nodeLinks, std::string_view tag) {
  for (const AreaEntry& area : config.areas)
    if (area.name.View() == tag) return true;
  for (const NodeLink& link : nodeLinks)
    if (link.areaName.View() == tag) return true;
  return false;
}

// The Areadesc line the TIC brought, as passed on (control characters
// already blanked), or empty.
std::string AreaDescription(const TicRecord& tic) {
  for (const std::string& line : tic.passOnLines)
    if (StartsWithIgnoreCase(line, "AREADESC ")) {
      std::string text = Trim(line.substr(9));
      if (text.size() > kMaxDescription) text.resize(kMaxDescription);
      return text;
    }
  return {};
}

// The sender's flags on its new node line: it sends the area's files.
std::string SenderFlags(std::string_view linkFlags) {
  if (linkFlags == kNoFlagsWord || linkFlags.empty()) return "*";
  if (linkFlags.find('*') != std::string_view::npos) return std::string(linkFlags);
  return "*" + std::string(linkFlags);
}

// QUIL.CFG back as it was before the block went in.
void PutBack(Reporter& report, const platform::FileSystem& fs) {
  platform::Status back = fs.CopyFile(kConfigBackupName, kConfigTemporaryName);
  if (back.ok()) back = fs.ReplaceWith(kConfigTemporaryName, "QUIL.CFG");
  if (!back.ok())
    LogLine(report, "    * Unable to put QUIL.CFG back from " + std::string(kConfigBackupName) + " (" +
                        StatusText(back) + ")");
}

void TellSysop(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
               std::string_view tzText, const Configuration& config, const std::vector<std::string>& lines,
               const std::string& tag) {
  const FidoAddress own = OwnMainAddress(config).value_or(FidoAddress{});
  NetmailMessage notice{kVersionText, own, "Sysop", own, "Area " + tag + " created", {}, lines};
  // A counter of its own: the packet takes the next free name in INMAIL
  // whatever the run's announcements take later (packet.h).
  AnnounceState announce;
  std::string name;
  // The area is there whatever becomes of the notice; the log tells both.
  if (platform::Status written = WriteNetmailPacket(report, fs, clock, config, tzText, announce, notice, name);
      !written.ok())
    LogLine(report, "    * Unable to tell the sysop by netmail: " + std::string(written.What()) + written.Path());
}

}  // namespace

bool IsCreatableTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxCreatedTag || tag.front() == '.' || tag.back() == '.') return false;
  for (char c : tag) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '!' || c == '.';
    if (!plain) return false;
  }
  return tag.find("..") == std::string_view::npos;
}

bool CreateAreaForTic(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                      std::string_view tzText, Configuration& config, NodeLinkList& nodeLinks,
                      const TicRecord& tic) {
  const std::string tag = tic.areaName.Str();
  if (config.autoCreateDir.Empty() || tag.empty() || HasArea(config, nodeLinks, tag)) return false;
  const LinkLine* link = config.FindLink(tic.from.View());
  if (link == nullptr || !link->mayCreate) return false;
  // Only the link itself creates: its TIC password, as for any of its files.
  if (!EqualsIgnoreCase(tic.password.View(), link->password.View())) return false;
  if (!IsCreatableTag(tag)) {
    LogLine(report, "    * Area " + BlankControlChars(tag) + " is not created: not a plain word for a directory name");
    return false;
  }
  for (const std::string& mask : config.autoCreateRefuse)
    if (platform::WildcardMatch(mask, tag)) {
      LogLine(report, "    * Area " + tag + " is not created: AUTOCREATEREFUSE " + mask);
      return false;
    }

  const bool passthrough = config.autoCreateArea.Empty();
  const std::string directory = passthrough ? config.autoCreateDir.Str() + tag : config.autoCreateDir.Str();
  if (passthrough && !fs.DirectoryExists(directory)) {
    if (platform::Status made = fs.MakeDirectory(directory); !made.ok()) {
      LogLine(report, "    * Area " + tag + " is not created: its directory cannot be made (" + StatusText(made) + ")");
      return false;
    }
  }
  const std::string areaLine =
      "AREA " + directory + " " + tag + " " + (passthrough ? std::string("P") : config.autoCreateArea.Str());
  const long after = config.areas.empty() ? 0 : config.areas.back().lastLine;
  std::vector<CfgEdit> edits{{CfgEdit::Kind::kInsertAfter, after, areaLine}};
  if (const std::string description = AreaDescription(tic); !description.empty())
    edits.push_back({CfgEdit::Kind::kInsertAfter, after, "LOCAL DESCRIPTION " + description});
  edits.push_back({CfgEdit::Kind::kInsertAfter, after, link->address.Str() + " " + SenderFlags(link->flags.View())});
  if (platform::Status written = RewriteConfiguration(fs, edits); !written.ok()) {
    LogLine(report, "    * Area " + tag + " is not created: QUIL.CFG cannot be rewritten (" + StatusText(written) + ")");
    return false;
  }

  // The new block as a reading makes it, so the run treats it as any other.
  Configuration fresh;
  NodeLinkList freshLinks;
  if (ConfigFailure failure = ReadConfiguration(fs, fresh, freshLinks, AreaNumberNoticeWriter{}); !failure.ok()) {
    LogLine(report, "    * Area " + tag + " is not created: QUIL.CFG does not read with it (" + failure.message + ")");
    PutBack(report, fs);
    return false;
  }
  for (const AreaEntry& area : fresh.areas)
    if (area.name.View() == tag) config.areas.push_back(area);
  for (const NodeLink& node : freshLinks)
    if (node.areaName.View() == tag) nodeLinks.push_back(node);

  const std::string what = passthrough ? "a passthrough area in " + directory
                                       : "BBS file area " + config.autoCreateArea.Str();
  LogLine(report, "    * Area " + tag + " created for " + link->address.Str() + ": " + what);
  TellSysop(report, fs, clock, tzText, config,
            {"The area " + tag + " was created in QUIL.CFG for the TIC " + link->address.Str() + " sent:",
             "", areaLine, "", "Link other systems to it with quil filefix or their requests."},
            tag);
  return true;
}

}  // namespace quil
