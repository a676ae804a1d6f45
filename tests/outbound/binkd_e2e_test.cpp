// End to end with a real mailer: QUIL forwards files into a binkd outbound,
// binkd (the own node, 1:234/5) sends them on loopback to two other binkd
// instances, 1:109/300 and 2:109/300 (same net/node, different zones), and
// the test checks what arrived.
//
// What this proves: the flow files, their lines and the zone directory are
// what a real BinkleyTerm-style mailer reads; every queued file and control
// file reaches its node byte for byte; a file for zone 2 goes to the zone-2
// node and not to 1:109/300; each link gets its own control file with its
// own password (the counter names stay distinct after 2009); and the
// mailer removes the flow files once everything is sent.
//
// The whole program run does not toss files yet, so the test hands
// ForwardFile a TicRecord with the file's new location set, as tossing
// will. binkd is installed with apt-get when missing and the test runs as
// root; otherwise the test is skipped. Every process it starts runs in a
// process group of its own and is stopped (SIGTERM, then SIGKILL) by that
// group's id when the test ends, passed or not.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "outbound/forward_file.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::OutLink;
using test::ReadFile;

std::string FindBinkd() {
  for (const char* candidate : {"/usr/sbin/binkd", "/usr/bin/binkd", "/usr/local/sbin/binkd"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "";
}

// binkd, installed when missing and allowed; "" when it cannot be had.
std::string BinkdOrInstall(std::string& why) {
  std::string binkd = FindBinkd();
  if (!binkd.empty()) return binkd;
  if (::geteuid() != 0) {
    why = "binkd is not installed and the test is not root, so it cannot install the package";
    return "";
  }
  const char* install =
      "DEBIAN_FRONTEND=noninteractive apt-get install -y -q binkd >/dev/null 2>&1 || "
      "(apt-get update -q >/dev/null 2>&1 && "
      "DEBIAN_FRONTEND=noninteractive apt-get install -y -q binkd >/dev/null 2>&1)";
  if (std::system(install) != 0 || (binkd = FindBinkd()).empty())
    why = "binkd is not installed and 'apt-get install binkd' failed";
  return binkd;
}

// A free TCP port on the loopback interface.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(s);
  return port;
}

bool Listening(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

// A started binkd: its own process group, output into a file. binkd
// forks a child per session; they stay in the group, so stopping the group
// by its id stops them too.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& output) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);  // no window before the child's own call
  }
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }

  // Waits for the process to end by itself; its exit status, or -1 when it
  // was still running at the deadline (it is then stopped).
  int Wait(std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (running_) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        running_ = false;
        ::kill(-pid_, SIGKILL);  // any session child left behind
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop();
    return -1;
  }

  // SIGTERM to the group, SIGKILL after two seconds.
  void Stop() {
    if (pid_ <= 0 || !running_) return;
    ::kill(-pid_, SIGTERM);
    auto deadline = Clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    running_ = false;
  }

 private:
  pid_t pid_ = -1;
  bool running_ = true;
};

struct Node {
  std::string name;     // a, b, c
  std::string address;  // 1:109/300
  int port = 0;
  std::string dir;      // host directory of its inbound and log
};

std::string NodeConfig(const Node& self, const std::string& outbound, int defaultZone,
                       const std::vector<std::string>& nodeLines) {
  std::ostringstream cfg;
  cfg << "domain fidonet " << outbound << " " << defaultZone << "\n"
      << "address " << self.address << "@fidonet\n"
      << "sysname \"QUIL test " << self.name << "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
      << "nodeinfo 115200,TCP,BINKP\n"
      << "iport " << self.port << "\n"
      << "log " << self.dir << "/binkd.log\nloglevel 6\n"
      << "inbound " << self.dir << "/in\ninbound-nonsecure " << self.dir << "/insecure\n"
      << "temp-inbound " << self.dir << "/tmp\n";
  for (const std::string& line : nodeLines) cfg << line << "\n";
  return cfg.str();
}

std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().filename() != ".keep")
      files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

// Flow files left anywhere in the outbound and its zone directories.
std::vector<std::string> FlowFilesUnder(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(root, ec)) {
    if (!entry.is_directory() || entry.path().filename().string().rfind("outbound", 0) != 0) continue;
    for (const auto& file : stdfs::directory_iterator(entry.path(), ec)) {
      std::string ext = file.path().extension().string();
      if (ext.size() == 4 && ext.substr(2) == "lo") found.push_back(file.path().string());
    }
  }
  return found;
}

TEST(BinkdEndToEnd, QueuedFilesAndControlFilesReachTheRightNodes) {
  std::string why;
  std::string binkd = BinkdOrInstall(why);
  if (binkd.empty()) GTEST_SKIP() << why;

  // 2024: a ten-digit counter, where the old names collided.
  test::OutboundFixture f(OutboundMode::kBinkley, test::kFixtureNow);
  f.Write("p/BAR.ZIP", std::string(100000, 'b'));  // more than one binkp block
  Node a{"a", "1:234/5", FreePort(), f.Path("a")};
  Node b{"b", "1:109/300", FreePort(), f.Path("b")};
  Node c{"c", "2:109/300", FreePort(), f.Path("c")};
  for (const Node* n : {&a, &b, &c})
    for (const char* sub : {"in", "insecure", "tmp", "outbound"}) f.MakeDir(n->name + "/" + sub);
  f.Write("a.cfg", NodeConfig(a, f.Path("outbound"), 1,
                              {"node 1:109/300@fidonet 127.0.0.1:" + std::to_string(b.port) + " PWB",
                               "node 2:109/300@fidonet 127.0.0.1:" + std::to_string(c.port) + " PWC"}));
  f.Write("b.cfg", NodeConfig(b, f.Path("b/outbound"), 1, {"node 1:234/5@fidonet - PWB"}));
  f.Write("c.cfg", NodeConfig(c, f.Path("c/outbound"), 2, {"node 1:234/5@fidonet - PWC"}));

  // QUIL forwards FOO.ZIP to both links, and BAR.ZIP, which 2:109/300 has
  // seen already, to 1:109/300 alone, as crash mail.
  f.run->nodeLinks = {OutLink("UTILS", "1:234/6", "PW6", "*"), OutLink("UTILS", "1:109/300", "PWB", ""),
                      OutLink("UTILS", "2:109/300", "PWC", "")};
  TicRecord foo = f.Tic();
  ForwardFile(*f.run, foo, "UTILS");
  f.run->nodeLinks[1].flags = "C";
  TicRecord bar = f.Tic();
  bar.fileName = "BAR.ZIP";
  bar.seenBy = {SeenByEntry{"2:109/300", ""}};
  ForwardFile(*f.run, bar, "UTILS");

  // The control files as queued (the mailer truncates them once sent).
  std::map<std::string, std::string> controls = FilesIn(f.Path("o"));
  ASSERT_EQ(controls.size(), 3u);
  ASSERT_TRUE(test::Exists(f.Path("outbound/006d012c.flo")));
  ASSERT_TRUE(test::Exists(f.Path("outbound/006d012c.clo")));
  ASSERT_TRUE(test::Exists(f.Path("outbound.002/006d012c.flo")));
  std::string fooBytes = ReadFile(f.FilePath()), barBytes = ReadFile(f.Path("p/BAR.ZIP"));

  Process serverB({binkd, "-s", "-q", f.Path("b.cfg")}, f.Path("b/stdout"));
  Process serverC({binkd, "-s", "-q", f.Path("c.cfg")}, f.Path("c/stdout"));
  ASSERT_TRUE(serverB.Started() && serverC.Started());
  auto listenDeadline = Clock::now() + std::chrono::seconds(5);
  while (!(Listening(b.port) && Listening(c.port)) && Clock::now() < listenDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Listening(b.port) && Listening(c.port)) << ReadFile(f.Path("b/binkd.log"));

  // The own node sends everything queued and quits when its queue is empty.
  Process client({binkd, "-p", "-q", f.Path("a.cfg")}, f.Path("a/stdout"));
  int rc = client.Wait(std::chrono::seconds(20));
  EXPECT_EQ(rc, 0) << ReadFile(f.Path("a/binkd.log"));

  // What each node received, by control file: its own password shows whose it is.
  auto received = [&](const std::string& dir, std::size_t count) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    std::map<std::string, std::string> files = FilesIn(dir);
    while (files.size() < count && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      files = FilesIn(dir);
    }
    return files;
  };
  std::map<std::string, std::string> atB = received(f.Path("b/in"), 4);
  std::map<std::string, std::string> atC = received(f.Path("c/in"), 2);
  serverB.Stop();
  serverC.Stop();

  std::string log = ReadFile(f.Path("a/binkd.log"));
  ASSERT_EQ(atB.size(), 4u) << log;
  ASSERT_EQ(atC.size(), 2u) << log;
  EXPECT_EQ(atB["FOO.ZIP"], fooBytes);
  EXPECT_EQ(atB["BAR.ZIP"], barBytes);
  EXPECT_EQ(atC["FOO.ZIP"], fooBytes);
  int ticsAtB = 0;
  for (const auto& [name, bytes] : atB) {
    if (!name.ends_with(".TIC")) continue;
    ++ticsAtB;
    EXPECT_EQ(bytes, controls[name]) << name;
    EXPECT_NE(bytes.find("\r\nPw PWB\r\n"), std::string::npos) << name;
  }
  EXPECT_EQ(ticsAtB, 2);
  for (const auto& [name, bytes] : atC) {
    if (!name.ends_with(".TIC")) continue;
    EXPECT_EQ(bytes, controls[name]) << name;
    EXPECT_NE(bytes.find("\r\nPw PWC\r\n"), std::string::npos) << name;
    EXPECT_EQ(atB.count(name), 0u) << "zone 2's control file reached 1:109/300";
  }
  EXPECT_TRUE(FlowFilesUnder(f.dir.path()).empty()) << log;
  EXPECT_FALSE(test::Exists(f.Path("outbound/006d012c.bsy")));
}

}  // namespace
}  // namespace quil
