// Free names for kept control files: see free_name.h.
#include "inbound/free_name.h"

#include "platform/open_regular.h"
#include "text/strings.h"

namespace quil {

std::optional<std::string> FreeControlFileName(const platform::FileSystem& fs, std::string_view wanted) {
  // Any entry takes a name, a directory or a dangling link as much as a file.
  auto taken = [&fs](std::string_view name) { return platform::KindOfName(fs, name) != platform::NameKind::kMissing; };
  if (!taken(wanted)) return std::string(wanted);
  std::string extension = ExtensionOf(wanted);
  for (int k = 0; k < 1000; ++k) {
    std::string digits = std::to_string(k);
    std::string keep = extension.substr(0, extension.size() > 3 - digits.size() ? 3 - digits.size()
                                                                                : extension.size());
    std::string candidate = ForceExtension(wanted, keep + digits);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace quil
