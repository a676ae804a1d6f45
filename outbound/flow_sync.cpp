// Making a received file's flow entries durable: see flow_sync.h.
#include "outbound/flow_sync.h"

#include "outbound/attach_entry.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace quil {

void NoteFlowWritten(OutboundState& outbound, const std::string& path) { outbound.unsyncedFlowFiles.insert(path); }

void SyncFlowFiles(Reporter& report, const platform::FileSystem& fs, OutboundState& outbound) {
  for (const std::string& path : outbound.unsyncedFlowFiles) {
    platform::File file;
    int rc = file.Open(fs, path, platform::OpenMode::kRead);
    // The mailer may have sent and removed the file meanwhile: nothing to keep.
    if (rc == platform::kDosFileNotFound || rc == platform::kDosPathNotFound) continue;
    if (rc == 0) rc = file.Sync();
    int closed = file.Close();
    if (rc == 0) rc = closed;
    if (rc != 0) OutboundWriteFailed(report, UnableText("sync", path, rc));
  }
  outbound.unsyncedFlowFiles.clear();
}

}  // namespace quil
