// OLDFILES names: see toss_names.h.
#include "inbound/toss_names.h"

#include <algorithm>

#include "platform/open_regular.h"
#include "text/strings.h"

namespace quil {
namespace {

std::string Extension3(std::string_view name) { return ExtensionOf(name).substr(0, 3); }

}  // namespace

std::optional<std::string> FreeOldFilesName(const platform::FileSystem& fs, std::string_view directory,
                                            std::string_view fileName) {
  const std::string dir(directory);
  // Any entry takes a name, a directory or a dangling link as much as a file.
  auto taken = [&](const std::string& name) {
    return platform::KindOfName(fs, dir + name) != platform::NameKind::kMissing;
  };

  std::string name(fileName);
  if (!taken(name)) return name;
  // Each round builds on the name the last one made, not on `fileName`: X without an extension
  // gives X.0, X.01, X.012, then X.013 to X.019.
  for (int k = 0; k <= 9; ++k) {
    std::string extension = Extension3(name);
    char digit = static_cast<char>('0' + k);
    if (extension.size() == 3) extension[2] = digit;
    else extension += digit;
    name = ForceExtension(name, extension);
    if (!taken(name)) return name;
  }
  // Taken from `fileName` again, because `name` now carries the digits of the first loop.
  const std::string own = Extension3(fileName);
  for (int k = 10; k <= 999; ++k) {
    std::string digits = std::to_string(k);
    // The digits push out the extension's end: for ZIP, 10 gives Z10 and 100 gives 100. Stopping
    // at 999 keeps the unsigned subtraction from wrapping.
    std::string extension = own.substr(0, std::min(own.size(), 3 - digits.size())) + digits;
    name = ForceExtension(fileName, extension);
    if (!taken(name)) return name;
  }
  return std::nullopt;
}

}  // namespace quil
