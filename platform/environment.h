// The process environment as a value.
//
// The run reads TZ, WCNODEID, QUIL_CLOCK, QUIL_SCREEN and the drive map
// (QUIL_DRIVE_A .. QUIL_DRIVE_Z) from here, never from getenv() directly, so
// tests build the environment they need without touching the process.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quil::platform {

class Environment {
 public:
  Environment() = default;
  // A snapshot of the process environment.
  [[nodiscard]] static Environment FromProcess();

  void Set(std::string_view name, std::string_view value);
  void Unset(std::string_view name);
  // The value, or nothing when the variable is absent.
  [[nodiscard]] std::optional<std::string> Get(std::string_view name) const;
  // The value, or "" when absent.
  [[nodiscard]] std::string GetOr(std::string_view name, std::string_view fallback = "") const;

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace quil::platform
