// The control-file output shared by the TIC, FLE and hatch writers.
//
// At most one control file is open at a time. CreateControlFile creates (or
// empties) it. The writer then adds its lines and calls Finish, which
// writes them in one piece and returns the failure of the create, the
// write or the close (a full disk) with the control file's name as its
// path, instead of letting a half-written control file pass as sent; the
// forwarder and the hatch show it ("Unable to create <name> - aborting.
// IOResult = n") and stop with code 2 (outbound/control_file_stop.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace quil {

class ControlFile {
 public:
  // Creates `name` (a path text); a failure is kept for Finish. With
  // `claimed`, a file the caller has made (empty, exclusively) and holds
  // open, it is written through that descriptor, not opened again.
  static ControlFile Create(const platform::FileSystem& fs, std::string_view name, platform::File claimed = {});

  // Adds one line and CR LF.
  void Line(std::string_view text);
  // Adds text as it stands.
  void Raw(std::string_view text);
  // Writes what was added and closes the file; the failure of the create,
  // the write or the close is returned.
  [[nodiscard]] platform::Status Finish();

  const std::string& Name() const { return name_; }

 private:
  explicit ControlFile(std::string name) : name_(std::move(name)) {}
  std::string name_;
  platform::Status failure_;  // the create's
  platform::File file_;
  std::string pending_;  // a control file is small: written once, at Finish
};

// The name the rest of the system uses; `claimed` as for Create.
inline ControlFile CreateControlFile(const platform::FileSystem& fs, std::string_view name,
                                     platform::File claimed = {}) {
  return ControlFile::Create(fs, name, std::move(claimed));
}

}  // namespace quil
