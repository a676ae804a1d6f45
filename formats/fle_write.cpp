// Writing forwarded FLE files: see fle_write.h.
#include "formats/fle_write.h"

#include "formats/control_file.h"
#include "formats/fle_write.h"  // the forwarding room declares the writer it calls
#include "formats/tic_writer.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {

ForwardedLines FitForwardFleLines(const Configuration& config, const TicRecord& tic, const ForwardTable& targets,
                                  std::size_t current, std::size_t limit) {
  const ForwardTarget& target = targets.at(current);
  std::vector<std::string> lines;
  auto add = [&lines](std::string_view text) { lines.push_back(ControlFileLine(text)); };

  add("Area: " + tic.areaName.Str());
  lines.push_back(BlankControlChars(tic.SentName()));  // not cut: a cut name names no file
  add(tic.description.View());
  add("Origin: " + tic.origin.Str());
  add("From: " + SenderAddress(config, target.flags.View()) + " " + target.password.Str());
  add(kCreatedByLine);
  return FitLines(std::move(lines), {}, {}, ReceivedSeenByLines(tic, config, targets), OwnSeenByLines(config, targets), limit);
}

std::vector<std::string> ForwardFleLines(const Configuration& config, const TicRecord& tic,
                                         const ForwardTable& targets, std::size_t current) {
  return FitForwardFleLines(config, tic, targets, current).lines;
}

platform::Status WriteForwardFle(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                 std::string_view directory, const TicRecord& tic, const ForwardTable& targets,
                                 std::size_t current, platform::File claimed) {
  ControlFile out = CreateControlFile(fs, std::string(directory) + tic.outName.Str(), std::move(claimed));
  ForwardedLines fitted = FitForwardFleLines(config, tic, targets, current);
  for (const std::string& line : fitted.lines) out.Line(line);
  if (platform::Status written = out.Finish(); !written.ok()) return written;
  if (std::string line = LeftOutLine(tic.outName.View(), fitted); !line.empty()) LogLine(report, line);
  return {};
}

}  // namespace quil
