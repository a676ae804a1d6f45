// Test support: hpt as a peer (see hpt_fixture.h).
#include "tests/support/hpt_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quil::test {

std::string FindHpt(const std::string& sourceDirectory, std::string& whyNot) {
  const std::string path = sourceDirectory + "/../shared/peers/bin/hpt";
  if (::access(path.c_str(), X_OK) == 0) return path;
  whyNot = "hpt is not at " + path + " (the peers directory beside the source tree)";
  return {};
}

void HptNode::WriteConfig() const {
  const std::string& d = directory;
  const std::string local = localInbound.empty() ? d + "/in.local" : localInbound;
  for (const std::string& sub : {d + "/in.ns", Inbound(), local, Outbound(), d + "/tmp.in", d + "/tmp.out",
                                 d + "/log", d + "/dupe", d + "/msg", d + "/busy", Netmail()})
    std::filesystem::create_directories(sub);
  std::ofstream cfg(ConfigPath(), std::ios::trunc);
  cfg << "name Test " << address << "\nsysop Test Sysop\naddress " << address << "\n"
      << "inbound " << d << "/in.ns\nprotinbound " << Inbound() << "\nlocalinbound " << local << "\n"
      << "outbound " << Outbound() << "\ntempinbound " << d << "/tmp.in\ntempoutbound " << d << "/tmp.out\n"
      << "logfiledir " << d << "/log\nloglevels 0-9A-Za-z\ndupehistorydir " << d << "/dupe\n"
      << "msgbasedir " << d << "/msg\nbusyFileDir " << d << "/busy\n"
      << "netmailarea NETMAIL " << Netmail() << " -b msg\nbadarea BAD " << d << "/msg/bad -b squish\n"
      << "dupearea DUPE " << d << "/msg/dupe -b squish\n";
  for (std::size_t i = 0; i < links.size(); ++i)
    cfg << "link Link" << i << "\naka " << links[i] << "\nroute normal noroute " << links[i] << "\n";
}

int RunHpt(const std::string& hpt, const HptNode& node, const std::vector<std::string>& words, int timeoutMs) {
  std::vector<std::string> args = {hpt, "-c", node.ConfigPath()};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string console = node.directory + "/console.txt";
  pid_t pid = ::fork();
  if (pid > 0) ::setpgid(pid, pid);  // the group exists before any kill
  if (pid == 0) {
    ::setpgid(0, 0);
    int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    if (in >= 0) ::dup2(in, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ::kill(-pid, SIGKILL);  // anything it left behind in its group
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
