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
    std::optional<platform::FileInfo> info = fs.Stat(path);
    // The mailer may have sent and removed the file meanwhile: nothing to keep.
    if (!info) continue;
    if (!synced.insert(info->device).second) continue;
    int rc = fs.SyncFileSystem(info->device, path);
    if (rc != 0) OutboundWriteFailed(report, UnableText("sync", path, rc));
  }
  outbound.unsyncedFlowFiles.clear();
}

}  // namespace quil
