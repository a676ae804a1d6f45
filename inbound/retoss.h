// Inbound room: giving refused control files another run (RETOSS, -R).
//
// A refused TIC or FLE is renamed to BFF so no run takes it up again. When
// the sysop has put right what refused it (a node line, a password, an
// area), RETOSS renames every INFILES *.BFF whose file is still there back
// to the extension it had, and the run then takes them up as usual; one
// refused again becomes BFF again.
//
// The extension is told by the content, since the BFF name no longer
// says it: a TIC has keyword lines, an "Area " line among them; an FLE is
// positional, its file named on line 2. A BFF that is neither, whose file
// is gone, or whose old name is taken again is left as it is, with a line
// saying why.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/run.h"

namespace quil {

enum class ControlForm { kTic, kFle };

// What a refused control file is, and the file it names, from its lines.
struct RefusedControl {
  ControlForm form = ControlForm::kTic;
  std::string fileName;
  std::string longName{};  // a TIC's LFILE: the file may lie under that name instead
};

// Nothing when the lines are neither form.
[[nodiscard]] std::optional<RefusedControl> ReadRefusedControl(const platform::FileSystem& fs, const Configuration& config, std::string_view path);

// Renames the BFFs back (see above); every one is logged.
void RetossRefusedControlFiles(Reporter& report, const platform::FileSystem& fs, const Configuration& config);

}  // namespace quil
