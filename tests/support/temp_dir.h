// Test support: a temporary directory on the real file system, and small
// helpers to put files into it and read them back.
//
// Tests of every room use these, so the interface stays small. A TempDir
// is made under /tmp (mkdtemp) and removed with everything in it when the
// object goes. The helpers fail the current test (gtest ADD_FAILURE) when
// the host refuses, rather than throwing.
//
// The namespace is quil::test, not quil::testing: that would hide gtest's
// ::testing for every test written inside namespace quil.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quil::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path of the directory, without a trailing '/'.
  const std::string& path() const { return path_; }
  // path() + "/" + rel.
  std::string Sub(std::string_view rel) const;

 private:
  std::string path_;
};

// Writes `bytes` to a host file (replacing it), creating parent directories.
void WriteFile(const std::string& hostPath, std::string_view bytes);
// The whole contents of a host file, or "" when it cannot be read.
std::string ReadFile(const std::string& hostPath);
// True when anything (file, directory, link) exists at the host path.
bool Exists(const std::string& hostPath);
// Text split at CR LF (the line ends of the log and of control files).
std::vector<std::string> CrLfLines(const std::string& text);

}  // namespace quil::test
