// The security check of received control files: see sender_check.h.
#include "inbound/sender_check.h"

#include "inbound/traffic.h"
#include "run/error_report.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {

SenderMatch MatchSender(const NodeLinkList& links, std::string_view areaName,
                        std::string_view from, std::string_view password) {
  for (const NodeLink& link : links) {
    // Both addresses are in their written form; compared by their numbers.
    if (link.areaName.View() != areaName || !SameAddress(link.address.View(), from, 0) ||
        link.password.View() != password)
      continue;
    if (FlagAccepts(link.flags.View())) return {SenderVerdict::kAccepted, link};
    if (FlagPassive(link.flags.View())) continue;
    return {SenderVerdict::kRefused, link};
  }
  return {};
}

std::string MaskPassword(std::string_view password) {
  if (password.empty()) return {};
  return std::string(password.substr(0, 1)) + std::string(password.size() - 1, '*');
}

std::string RefusalReason(const NodeLinkList& links, std::string_view areaName, std::string_view from,
                          std::string_view password, SenderVerdict verdict) {
  const std::string area(areaName), sender(from);
  if (verdict == SenderVerdict::kRefused)
    return "The node line of " + sender + " in area " + area + " has no * flag: it sends no files";
  bool areaKnown = false, nodeKnown = false, passwordRight = false;
  for (const NodeLink& link : links) {
    if (link.areaName.View() != areaName) continue;
    areaKnown = true;
    if (!SameAddress(link.address.View(), from, 0)) continue;
    nodeKnown = true;
    if (link.password.View() == password) passwordRight = true;
  }
  if (!areaKnown) return "Unknown file echo: QUIL.CFG has no AREA " + area;
  if (!nodeKnown) return "Unknown node: " + sender + " has no node line in area " + area;
  if (!passwordRight) return "Wrong password from " + sender + " for area " + area;
  return sender + " is a passive (&) link of area " + area + ": it sends no files";
}

std::optional<NodeLink> CheckSender(Reporter& report, const NodeLinkList& nodeLinks, TicRecord& tic,
                                    const SenderCheckLayout& layout) {
  if (!tic.addressFault.Empty()) {
    std::string line = "    * Not a FidoNet address: " + tic.addressFault.Str();
    LogLine(report, line);
    ActivityWrite(report, layout.refusedRow, layout.refusedCol, line.substr(0, 79), kCheckTextAttr);
    tic.rejected = true;
    NoteWhy(tic, line);
    return std::nullopt;
  }
  SenderMatch match = MatchSender(nodeLinks, tic.areaName.View(), tic.from.View(), tic.password.View());
  if (match.verdict == SenderVerdict::kAccepted) return match.link;

  if (match.verdict == SenderVerdict::kRefused) {
    std::string line = "    * We DO NOT accept files from this system: " + tic.from.Str();
    LogLine(report, line);
    ReportToStandardError(report, line + " (area " + tic.areaName.Str() + ", file " + tic.fileName.Str() + ")");
    ActivityWrite(report, layout.refusedRow, layout.refusedCol, line.substr(0, 79), kCheckTextAttr);
  }
  if (layout.beforeLines) layout.beforeLines(report);
  const std::string reason =
      RefusalReason(nodeLinks, tic.areaName.View(), tic.from.View(), tic.password.View(), match.verdict);
  const std::string lines[] = {
      "    *  " + reason,
      "    *  AREA = " + tic.areaName.Str(),
      "    *  NET/NODE = " + tic.from.Str(),
      "    *  PASSWORD = " + MaskPassword(tic.password.View()),
  };
  for (int i = 0; i < 4; ++i) {
    LogLine(report, lines[i]);
    ActivityWrite(report, layout.linesRow + i, layout.linesCol, lines[i].substr(0, 79), kCheckTextAttr);
  }
  ReportToStandardError(report, "refused " + tic.fileName.Str() + " in area " + tic.areaName.Str() + " from " +
                                    tic.from.Str() + ": " + reason);
  tic.rejected = true;
  NoteWhy(tic, reason);
  return std::nullopt;
}

}  // namespace quil
