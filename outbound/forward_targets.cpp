// Choosing the forwarding targets: see forward_targets.h.
#include "outbound/forward_targets.h"

namespace quil {
namespace {

bool InSeenBy(const TicRecord& tic, std::string_view address) {
  for (const SeenByEntry& seen : tic.seenBy) {
    if (seen.address.Empty()) break;  // the first empty entry ends the list
    if (SameAddress(seen.address.View(), address, 0)) return true;
  }
  return false;
}

}  // namespace

ForwardTable ChooseForwardTargets(const NodeLinkList& links, const TicRecord& tic,
                                  std::string_view acceptedArea) {
  ForwardTable targets;
  for (const NodeLink& link : links) {
    std::string_view address = link.address.View();
    if (link.areaName.View() != acceptedArea) continue;
    if (SameAddress(address, tic.origin.View(), 0) || SameAddress(address, tic.from.View(), 0))
      continue;
    if (FlagPassive(link.flags.View())) continue;
    if (InSeenBy(tic, address)) continue;
    targets.push_back(ForwardTarget{link.address, link.password, link.flags});
  }
  return targets;
}

}  // namespace quil
