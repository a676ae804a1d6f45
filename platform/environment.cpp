// Platform room: the process environment as a value (see environment.h).
// Only FromProcess reads the real environment; everything else works on
// the snapshot, so tests can build their own.
#include "platform/environment.h"

#include <cstring>

extern char** environ;

namespace quil::platform {

Environment Environment::FromProcess() {
  Environment env;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    const char* eq = std::strchr(*p, '=');
    // An entry without '=' is malformed; there is no name/value to keep.
    if (eq == nullptr) continue;
    env.Set(std::string_view(*p, static_cast<std::size_t>(eq - *p)), eq + 1);
  }
  return env;
}

void Environment::Set(std::string_view name, std::string_view value) {
  vars_.insert_or_assign(std::string(name), std::string(value));
}

void Environment::Unset(std::string_view name) {
  auto it = vars_.find(name);
  if (it != vars_.end()) vars_.erase(it);
}

std::optional<std::string> Environment::Get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::string Environment::GetOr(std::string_view name, std::string_view fallback) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::string(fallback);
  return it->second;
}

}  // namespace quil::platform
