// Making a received file's flow entries durable: see flow_sync.h.
#include "outbound/flow_sync.h"

#include <cstdint>
#include <optional>
#include <set>

#include "outbound/attach_entry.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace quil {

void NoteFlowWritten(OutboundState& outbound, const std::string& path) { outbound.unsyncedFlowFiles.insert(path); }

void SyncFlowFiles(Reporter& report, const platform::FileSystem& fs, OutboundState& outbound) {
  // One commit per file system holding them, not one per flow file: the
  // outbound and its zone and point directories are nearly always one.
  std::set<std::uint64_t> synced;
  for (const std::string& path : outbound.unsyncedFlowFiles) {
    // The file system of a directory is looked up once: the kept handle
    // commits it whether or not this file is still there.
    const std::string directory = path.substr(0, path.find_last_of('/') + 1);
    auto known = outbound.fileSystemOf.find(directory);
    if (known == outbound.fileSystemOf.end()) {
      std::optional<platform::FileInfo> info = fs.Stat(path);
      // The mailer may have sent and removed the file meanwhile: nothing to keep.
      if (!info) continue;
      known = outbound.fileSystemOf.emplace(directory, info->device).first;
    }
    if (!synced.insert(known->second).second) continue;
    if (platform::Status done = fs.SyncFileSystem(known->second, path); !done.ok())
      OutboundWriteFailed(report, UnableText("sync", path, done));
  }
  outbound.unsyncedFlowFiles.clear();
}

}  // namespace quil
