// Who an announcement comes from: see announce_sender.h.
#include "announce/announce_sender.h"

#include "announce/packet.h"

namespace quil {
namespace {

FidoAddress OwnSender(const Configuration& config, const NodeLinkList& nodeLinks, const FidoAddress& main,
                      std::string_view areaName) {
  for (const NodeLink& link : nodeLinks) {
    if (link.Area().areaName.View() != areaName) continue;
    std::optional<FidoAddress> address = ParseAddress(link.address.View(), main.zone);
    if (!address || !(*address == main)) continue;
    if (std::optional<FidoAddress> aka = OwnAka(config, FlagAkaNumber(link.flags.View()))) return *aka;
    return main;
  }
  return main;
}

}  // namespace

AnnounceSender SenderOf(const Configuration& config, const NodeLinkList& nodeLinks,
                        const AnnounceRecord& record) {
  AnnounceSender sender;
  // Set first, because OwnSender compares the links with it.
  sender.destination = OwnMainAddress(config).value_or(FidoAddress{});
  sender.own = OwnSender(config, nodeLinks, sender.destination, record.areaName.View());
  sender.headerOrigin =
      config.postFromOrigin ? HeaderAddress(config, record.origin.View()) : sender.own;
  return sender;
}

}  // namespace quil
