// The files the area manager sends again: see filefix_send.h.
#include "app/filefix_send.h"

#include <algorithm>

#include "inbound/file_crc.h"
#include "inbound/toss_paths.h"
#include "outbound/forward_file.h"
#include "run/log.h"
#include "text/strings.h"
#include "wildcat/file_area.h"

namespace quil {
namespace {

// The directory of the area's files, as a full path with its separator.
std::optional<std::string> AreaDirectory(const platform::FileSystem& fs, const Configuration& config,
                                         const NodeLink& node) {
  if (node.Area().wcAreaNumber.View() == "P") return FullDirectoryText(fs, node.Area().areaDirectory.View());
  const long number = AreaNumberOf(node.Area().wcAreaNumber.View());
  if (number < 1) return std::nullopt;
  FileArea area;
  if (!FileArea::Open(fs, config, area).ok()) return std::nullopt;
  FileAreaRecord record;
  const FileAreaStatus read = area.Read(number, record);
  area.Close();
  if (read != FileAreaStatus::kOk) return std::nullopt;
  return FullDirectoryText(fs, record.AreaPath().View());
}

}  // namespace

AreaFileLister AreaFilesOnDisk(const platform::FileSystem& fs, const Configuration& config,
                               const NodeLinkList& nodes) {
  return [&fs, &config, &nodes](std::string_view tag) -> std::optional<std::vector<AreaFile>> {
    auto node = std::find_if(nodes.begin(), nodes.end(),
                             [tag](const NodeLink& n) { return EqualsIgnoreCase(n.Area().areaName.View(), tag); });
    if (node == nodes.end()) return std::nullopt;
    std::optional<std::string> directory = AreaDirectory(fs, config, *node);
    if (!directory) return std::nullopt;
    const std::string host = fs.ResolveExisting(*directory).value_or(*directory);
    if (!fs.DirectoryExists(host)) return std::nullopt;
    std::vector<AreaFile> files;
    for (const platform::DirEntry& entry : fs.FindNamed(host, [](std::string_view) { return true; })) {
      if (entry.link || entry.info.isDirectory || entry.name.starts_with('.')) continue;
      files.push_back({entry.name, *directory, entry.info.mtimeUnix});
    }
    // Newest first; one second's files by name, so a rescan is the same
    // whenever it is asked.
    std::sort(files.begin(), files.end(), [](const AreaFile& a, const AreaFile& b) {
      return a.mtimeUnix != b.mtimeUnix ? a.mtimeUnix > b.mtimeUnix : a.name < b.name;
    });
    return files;
  };
}

void SendAreaFilesOrStop(Run& run, OutboundState& outbound, const LinkLine& link,
                         const std::vector<FileToSend>& sends) {
  const ForwardTable target{ForwardTarget{link.address, link.password, link.flags}};
  for (const FileToSend& send : sends) {
    const std::string path = send.file.directory + send.file.name;
    const std::string host = run.fs.ResolveExisting(path).value_or(path);
    const std::optional<platform::FileInfo> info = run.fs.Stat(host);
    const std::optional<std::string> crc = info ? ComputeFileCrc(run.fs, host) : std::nullopt;
    if (!info || !crc) {
      LogLine(run, "    * FileFix: " + send.file.name + " of " + send.areaTag + " cannot be read, not sent to " +
                       link.address.Str());
      continue;
    }
    TicRecord tic;
    tic.areaName = Upper(send.areaTag);
    tic.origin = run.config.MainAddress();
    tic.from = run.config.MainAddress();
    tic.fileName = send.file.name;
    tic.placedName = send.file.name;
    tic.destinationDirectory = send.file.directory;
    tic.fileSize = info->size;
    tic.fileTime = info->dosTime;
    tic.computedCrc = *crc;
    ForwardFile(run, outbound, tic, target, LinkProgress{});
  }
}

}  // namespace quil
