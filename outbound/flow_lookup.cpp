// Whether a link's flow file already lists a file: see flow_lookup.h.
#include "outbound/flow_lookup.h"

#include <optional>
#include <string>

#include "address/fido_address.h"
#include "outbound/attach_message.h"
#include "outbound/cleanup_messages.h"
#include "outbound/flow_file.h"
#include "outbound/flow_queue.h"
#include "platform/file.h"

namespace quil {
namespace {

using Sends = std::function<bool(std::string_view path)>;

bool LineSends(std::string_view line, const Sends& sends) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && (line[0] == '#' || line[0] == '^' || line[0] == '~')) line.remove_prefix(1);
  return !line.empty() && sends(line);
}

bool TextSends(std::string_view text, const Sends& sends) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (LineSends(text.substr(0, end), sends)) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool FlowListsFile(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                   const ForwardTarget& target, const Sends& sends) {
  const std::uint16_t ownZone = OwnZone(config);
  std::optional<FidoAddress> address = ParseAddress(target.address.View(), ownZone);
  if (!address || ownZone == 0) return false;
  const std::string wanted =
      FlowDirectory(report, fs, config, *address, ownZone) + FlowFileName(*address, FlagFlavour(target.flags.View()));
  const std::string flowPath = fs.Resolve(wanted).value_or(wanted);
  std::string text;
  if (platform::ReadWholeFile(fs, flowPath, text).ok() && TextSends(text, sends)) return true;
  for (const QueuedFlowEntry& entry : ReadFlowQueue(fs)) {
    if (entry.flowPath != flowPath) continue;
    for (const std::string& line : entry.lines)
      if (LineSends(line, sends)) return true;
  }
  return false;
}

bool AttachListsFile(const platform::FileSystem& fs, const Configuration& config, const ForwardTarget& target,
                     const Sends& sends) {
  std::optional<FidoAddress> address = ParseAddress(target.address.View(), OwnZone(config));
  std::optional<FidoAddress> own = OwnMainAddress(config);
  std::optional<std::string> mail = fs.ResolveExisting(config.mail.View());
  if (!address || !own || !mail) return false;
  // The kludges name the target's zone and point; the header its net and node.
  std::string kludges = AttachText(*own, *address, target.flags.View(), nullptr);
  kludges.pop_back();  // the closing zero byte
  for (const platform::DirEntry& entry : fs.Find(*mail, "*.MSG")) {
    std::string bytes;
    if (!platform::ReadWholeFile(fs, entry.hostPath, bytes).ok() || bytes.size() < kMessageHeaderSize) continue;
    auto word = [&bytes](std::size_t at) {
      return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    if (!IsOwnMessageSender(std::string_view(bytes.c_str())) || word(166) != address->node ||
        word(174) != address->net || bytes.compare(kMessageHeaderSize, kludges.size(), kludges) != 0)
      continue;
    std::string_view subject(bytes.c_str() + 72);
    if (subject.size() > kSubjectLength) subject = subject.substr(0, kSubjectLength);
    if (sends(subject.substr(0, subject.find(' ')))) return true;
  }
  return false;
}

}  // namespace quil
