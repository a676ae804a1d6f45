// The shared control-file output: see control_file.h.
#include "formats/control_file.h"

namespace quil {

ControlFile ControlFile::Create(const platform::FileSystem& fs, std::string_view name, platform::File claimed) {
  ControlFile out{std::string(name)};
  if (claimed.IsOpen()) {
    out.file_ = std::move(claimed);
    return out;
  }
  if (platform::Status created = out.file_.Create(fs, name); !created.ok()) out.failure_ = created.WithPath(name);
  return out;
}

void ControlFile::Raw(std::string_view text) { pending_.append(text); }

void ControlFile::Line(std::string_view text) {
  Raw(text);
  Raw("\r\n");
}

platform::Status ControlFile::Finish() {
  if (!failure_.ok()) return failure_;
  // Made durable by the forwarder, all control files of a received file
  // with one sync, before a flow line or message points the mailer at them.
  platform::Status written = file_.Write(pending_);
  platform::Status closed = file_.Close();
  if (!written.ok()) return written.WithPath(name_);
  if (!closed.ok()) return closed.WithPath(name_);
  return {};
}

}  // namespace quil
