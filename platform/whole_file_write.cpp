// Platform room: writing a whole file, durably or for a later sync (see
// WriteWholeFile in file.h).
//
// The order matters for a stop of the machine at any moment: the bytes
// are synced before the file is closed (and before a caller renames it
// into place), and the directory after that, so what survives is the
// whole file under its name, or nothing of it.
#include <unistd.h>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/host_path.h"

namespace quil::platform {

namespace host {

void RemoveUnfinished(const FileSystem& fs, const std::string& hostPath) {
  fs.PrepareChange(hostPath);
  if (::unlink(hostPath.c_str()) == 0) fs.NoteRemoved(hostPath);
}

}  // namespace host

namespace {

WriteResult WriteSyncClose(File& file, std::string_view bytes, bool syncBytes) {
  if (int rc = file.Write(bytes); rc != kDosOk) return {rc, WriteStep::kWrite};
  if (syncBytes) {
    if (int rc = file.Sync(); rc != kDosOk) return {rc, WriteStep::kSync};
  }
  if (int rc = file.Close(); rc != kDosOk) return {rc, WriteStep::kClose};
  return {};
}

WriteResult WriteWhole(const FileSystem& fs, std::string_view path, std::string_view bytes, IfExists ifExists,
                       bool syncBytes, DirectorySync sync) {
  File file;
  int opened = ifExists == IfExists::kRefuse ? file.CreateNew(fs, path) : file.Create(fs, path);
  if (opened != kDosOk) return {opened, WriteStep::kCreate};
  const std::string hostPath = file.HostPath();
  WriteResult result = WriteSyncClose(file, bytes, syncBytes);
  if (result.error == kDosOk && sync == DirectorySync::kSync) {
    if (int rc = host::SyncDirectory(host::Parent(hostPath)); rc != kDosOk)
      result = {rc, WriteStep::kSyncDirectory};
  }
  if (result.error != kDosOk) {
    // Closed first, should the write have failed: the failure being
    // reported is the write's, not the close's.
    if (file.IsOpen()) static_cast<void>(file.Close());
    host::RemoveUnfinished(fs, hostPath);
  }
  return result;
}

}  // namespace

WriteResult WriteWholeFile(const FileSystem& fs, std::string_view path, std::string_view bytes,
                           IfExists ifExists, DirectorySync sync) {
  return WriteWhole(fs, path, bytes, ifExists, true, sync);
}

WriteResult WriteWholeFileUnsynced(const FileSystem& fs, std::string_view path, std::string_view bytes,
                                   IfExists ifExists) {
  return WriteWhole(fs, path, bytes, ifExists, false, DirectorySync::kSkip);
}

}  // namespace quil::platform
