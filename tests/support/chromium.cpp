// Test support: headless chromium, see chromium.h.
#include "tests/support/chromium.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace quil::test {
namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ids of the processes whose command line holds `text`, this one and
// its parents aside.
std::vector<pid_t> PidsNaming(const std::string& text) {
  std::vector<pid_t> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
    std::string cmdline = ReadWhole("/proc/" + std::string(entry->d_name) + "/cmdline");
    for (char& ch : cmdline)
      if (ch == '\0') ch = ' ';
    if (cmdline.find(text) != std::string::npos) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return pids;
}

}  // namespace

std::string FindChromium(std::string& whyNot) {
  for (const char* path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
    if (::access(path, X_OK) == 0) return path;
  whyNot = "chromium is not installed (Debian package chromium; scripts/setup.sh installs it)";
  return {};
}

int ProcessesNaming(const std::string& text) { return static_cast<int>(PidsNaming(text).size()); }

BrowserRun RunHeadless(const std::string& chromium, const std::vector<std::string>& args, const std::string& url,
                       const std::string& workDirectory, int timeoutSeconds) {
  const std::string profile = workDirectory + "/chromium-profile";
  const std::string out = workDirectory + "/chromium.out", err = workDirectory + "/chromium.err";
  std::vector<std::string> all = {chromium,
                                  "--headless=new",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-extensions",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--hide-scrollbars",
                                  "--force-device-scale-factor=1",
                                  "--enable-logging=stderr",
                                  "--v=0",
                                  "--user-data-dir=" + profile};
  // Its sandbox will not start as root, which the test containers are.
  if (::geteuid() == 0) all.push_back("--no-sandbox");
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(url);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  BrowserRun run;
  const pid_t pid = ::fork();
  if (pid > 0) ::setpgid(pid, pid);  // also here: the group must exist before any kill
  if (pid == 0) {
    ::setpgid(0, 0);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (o >= 0) ::dup2(o, 1);
    if (e >= 0) ::dup2(e, 2);
    if (in >= 0) ::dup2(in, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  // The leader is not reaped before its group is killed: while it stays
  // unreaped, its id (the group's) cannot go to another process.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) break;
    if (info.si_pid == pid) {
      run.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Whatever it left: its group, and any helper that went off on its own
  // but still names the profile.
  ::kill(-pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (run.finished) run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (int round = 0; round < 50; ++round) {
    const std::vector<pid_t> left = PidsNaming(profile);
    if (left.empty()) break;
    if (round == 0) run.leftRunning = static_cast<int>(left.size());
    for (pid_t p : left) ::kill(p, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run.dom = ReadWhole(out);
  run.errors = ReadWhole(err);
  std::istringstream lines(run.errors);
  for (std::string line; std::getline(lines, line);)
    if (line.find(":CONSOLE") != std::string::npos) run.console.push_back(line);
  return run;
}

}  // namespace quil::test
