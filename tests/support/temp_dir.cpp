// Test support: temporary directories and file helpers (see temp_dir.h).
// Uses std::filesystem freely: this is test code, not the program's
// platform layer, and must not depend on the layer it helps to test.
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quil::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // Under $TMPDIR, as every program here should honour it; the system's
  // temporary directory when it is unset.
  std::error_code ec;
  std::string base = fs::temp_directory_path(ec).string();
  if (ec || base.empty()) base = "/tmp";
  if (base.back() == '/') base.pop_back();
  std::string pattern = base + "/quil-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave read-only files and directories behind; make the tree
  // writable first so remove_all can take everything.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::Sub(std::string_view rel) const {
  return path_ + "/" + std::string(rel);
}

void WriteFile(const std::string& hostPath, std::string_view bytes) {
  std::error_code ec;
  fs::path parent = fs::path(hostPath).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << hostPath;
}

std::string ReadFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& hostPath) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(hostPath, ec));
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace quil::test
