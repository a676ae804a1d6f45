// Who an announcement comes from: see announce_sender.h.
#include "announce/announce_sender.h"

#include "announce/packet.h"

namespace quil {
namespace {

FidoAddress OwnSender(const Run& run, const FidoAddress& main, std::string_view areaName) {
  for (const NodeLink& link : run.nodeLinks) {
    if (link.areaName.View() != areaName) continue;
    std::optional<FidoAddress> address = ParseAddress(link.address.View(), main.zone);
    if (!address || !(*address == main)) continue;
    if (std::optional<FidoAddress> aka = OwnAka(run.config, FlagAkaNumber(link.flags.View()))) return *aka;
    return main;
  }
  return main;
}

}  // namespace

AnnounceSender SenderOf(const Run& run, const AnnounceRecord& record) {
  AnnounceSender sender;
  sender.destination = OwnMainAddress(run.config).value_or(FidoAddress{});
  sender.own = OwnSender(run, sender.destination, record.areaName.View());
  sender.headerOrigin =
      run.config.postFromOrigin ? HeaderAddress(run.config, record.origin.View()) : sender.own;
  return sender;
}

}  // namespace quil
