// Test support for the outbound room: see outbound_fixture.h.
#include "tests/outbound/outbound_fixture.h"

#include <filesystem>

namespace quil::test {

std::vector<std::string> OutboundFixture::Names(std::string_view rel) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Path(rel), ec)) {
    std::string name = entry.path().filename().string();
    if (name != ".keep") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quil::test
