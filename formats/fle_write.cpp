// Writing forwarded FLE files: see fle_write.h.
#include "formats/fle_write.h"

#include "formats/tic_writer.h"
#include "formats/fle_write.h"  // the forwarding room declares the writer it calls
#include "report/control_file.h"

namespace quil {

std::vector<std::string> ForwardFleLines(const Configuration& config, const TicRecord& tic,
                                         const ForwardTable& targets, std::size_t current) {
  const ForwardTarget& target = targets.at(current);
  std::vector<std::string> lines;
  auto add = [&lines](std::string_view text) { lines.push_back(ControlFileLine(text)); };

  add("Area: " + tic.areaName.Str());
  add(tic.fileName.View());
  add(tic.description.View());
  add("Origin: " + tic.origin.Str());
  add("From: " + SenderAddress(config, target.flags.View()) + " " + target.password.Str());
  add(kCreatedByLine);
  for (std::string& line : ForwardSeenByLines(config, tic, targets)) lines.push_back(std::move(line));
  return lines;
}

void WriteForwardFle(Run& run, std::string_view directory, const TicRecord& tic,
                     const ForwardTable& targets, std::size_t current) {
  ControlFile out = CreateControlFile(run, std::string(directory) + tic.outName.Str());
  for (const std::string& line : ForwardFleLines(run.config, tic, targets, current)) out.Line(line);
  out.Finish();
}

}  // namespace quil
