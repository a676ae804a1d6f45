// Test support: crashmail (see crashmail_fixture.h).
#include "tests/support/crashmail_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quil::test {
namespace {

std::string FindCrashmail() {
  for (const char* path : {"/usr/bin/crashmail", "/usr/local/bin/crashmail"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

}  // namespace

std::string EnsureCrashmail(std::string& whyNot) {
  std::string path = FindCrashmail();
  if (!path.empty()) return path;
  if (::geteuid() != 0) {
    whyNot = "crashmail is not installed (Debian package crashmail) and installing it needs root";
    return {};
  }
  const char* install =
      "DEBIAN_FRONTEND=noninteractive apt-get install -y -q crashmail >/dev/null 2>&1 || "
      "(apt-get update -q >/dev/null 2>&1 && "
      "DEBIAN_FRONTEND=noninteractive apt-get install -y -q crashmail >/dev/null 2>&1)";
  if (std::system(install) != 0 || (path = FindCrashmail()).empty()) {
    whyNot = "crashmail is not installed and apt-get could not install the package crashmail";
    return {};
  }
  return path;
}

int RunCrashmail(const std::string& crashmail, const std::vector<std::string>& args,
                 const std::string& console, int timeoutMs) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(crashmail.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setpgid(0, 0);
    int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    if (in >= 0) ::dup2(in, 0);
    ::execv(crashmail.c_str(), argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ::kill(-pid, SIGKILL);  // anything it left in its group
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

}  // namespace quil::test
