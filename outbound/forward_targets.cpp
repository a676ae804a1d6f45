// Choosing the forwarding targets: see forward_targets.h.
#include "outbound/forward_targets.h"

#include <optional>
#include <vector>

#include "address/fido_address.h"

namespace quil {
namespace {

// The addresses a received file has been to (the own ones, its origin,
// its sender and its seen-by list), parsed once for all the links they are
// compared with. One that does not parse matches nothing, as a comparison
// with it would.
std::vector<FidoAddress> BeenTo(const TicRecord& tic, const std::vector<FidoAddress>& own) {
  std::vector<FidoAddress> been(own);
  auto add = [&been](std::string_view text) {
    if (std::optional<FidoAddress> address = ParseAddress(text, 0)) been.push_back(*address);
  };
  add(tic.origin.View());
  add(tic.from.View());
  for (const SeenByEntry& seen : tic.seenBy) {
    if (seen.address.Empty()) break;  // the first empty entry ends the list
    add(seen.address.View());
  }
  return been;
}

bool HasBeenTo(const std::vector<FidoAddress>& been, std::string_view address) {
  std::optional<FidoAddress> link = ParseAddress(address, 0);
  if (!link) return false;
  for (const FidoAddress& at : been)
    if (at == *link) return true;
  return false;
}

}  // namespace

ForwardTable ChooseForwardTargets(const NodeLinkList& links, const TicRecord& tic, std::string_view acceptedArea,
                                  const std::vector<FidoAddress>& own) {
  ForwardTable targets;
  std::optional<std::vector<FidoAddress>> been;  // at the first link of the area
  for (const NodeLink& link : links) {
    if (link.Area().areaName.View() != acceptedArea) continue;
    if (!been) been = BeenTo(tic, own);
    if (HasBeenTo(*been, link.address.View())) continue;
    if (FlagPassive(link.flags.View()) || link.paused) continue;
    targets.push_back(ForwardTarget{link.address, link.password, link.flags});
  }
  return targets;
}

}  // namespace quil
