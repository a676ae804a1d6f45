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
// Two roads in: ForwardFile handed a TicRecord with the file's new
// location set, as tossing gives it, and the quil binary itself over a
// tree with a passthrough area and received TICs. binkd is installed with
// apt-get when missing and the test runs as root; otherwise the tests are
// skipped. Every process they start runs in a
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
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <thread>

#include "outbound/flow_queue.h"
#include "tests/support/crashmail_fixture.h"
#include "outbound/forward_file.h"
#include "tests/outbound/outbound_fixture.h"
#include "tests/wildcat/bbs_files.h"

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

// Flow files left anywhere in the outbound, its zone directories and their
// point directories.
std::vector<std::string> FlowFilesUnder(const std::string& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(root, ec)) {
    if (!entry.is_directory() || entry.path().filename().string().rfind("outbound", 0) != 0) continue;
    for (const auto& file : stdfs::recursive_directory_iterator(entry.path(), ec)) {
      std::string ext = file.path().extension().string();
      if (file.is_regular_file() && ext.size() == 4 && ext.substr(2) == "lo")
        found.push_back(file.path().string());
    }
  }
  return found;
}

// The three nodes on loopback: A (1:234/5, QUIL's own, client only) sends
// what QUIL queued in `outbound` to B (1:109/300) and C (2:109/300).
struct MailerNet {
  std::string binkd;
  std::string root;
  Node a, b, c;

  MailerNet(std::string binkdPath, const std::string& rootDir, const std::string& outbound)
      : binkd(std::move(binkdPath)), root(rootDir) {
    a = Node{"a", "1:234/5", FreePort(), root + "/a"};
    b = Node{"b", "1:109/300", FreePort(), root + "/b"};
    c = Node{"c", "2:109/300", FreePort(), root + "/c"};
    for (const Node* n : {&a, &b, &c})
      for (const char* sub : {"in", "insecure", "tmp", "outbound"})
        stdfs::create_directories(n->dir + "/" + sub);
    test::WriteFile(root + "/a.cfg",
                    NodeConfig(a, outbound, 1,
                               {"node 1:109/300@fidonet 127.0.0.1:" + std::to_string(b.port) + " PWB",
                                "node 2:109/300@fidonet 127.0.0.1:" + std::to_string(c.port) + " PWC"}));
    test::WriteFile(root + "/b.cfg", NodeConfig(b, b.dir + "/outbound", 1, {"node 1:234/5@fidonet - PWB"}));
    test::WriteFile(root + "/c.cfg", NodeConfig(c, c.dir + "/outbound", 2, {"node 1:234/5@fidonet - PWC"}));
  }

  struct Delivery {
    int clientExit = -1;
    std::map<std::string, std::string> atB, atC;
    std::string log;  // the own node's binkd log, for failure messages
  };

  // Starts B and C, lets A send everything and quit, and collects what B
  // and C received (waiting a little for `countB` and `countC` files).
  Delivery Deliver(std::size_t countB, std::size_t countC) {
    Delivery d;
    Process serverB({binkd, "-s", "-q", root + "/b.cfg"}, b.dir + "/stdout");
    Process serverC({binkd, "-s", "-q", root + "/c.cfg"}, c.dir + "/stdout");
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(Listening(b.port) && Listening(c.port)) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Process client({binkd, "-p", "-q", root + "/a.cfg"}, a.dir + "/stdout");
    d.clientExit = client.Wait(std::chrono::seconds(20));
    deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      d.atB = FilesIn(b.dir + "/in");
      d.atC = FilesIn(c.dir + "/in");
      if ((d.atB.size() >= countB && d.atC.size() >= countC) || Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    d.log = ReadFile(a.dir + "/binkd.log") + ReadFile(a.dir + "/stdout");
    return d;
  }
};

// Every control file QUIL wrote arrived at the node whose password it
// carries, byte for byte, and nowhere else; the data files arrived intact.
void ExpectDelivered(const MailerNet::Delivery& d, const std::map<std::string, std::string>& controls,
                     const std::map<std::string, std::string>& dataAtB,
                     const std::map<std::string, std::string>& dataAtC) {
  EXPECT_EQ(d.clientExit, 0) << d.log;
  std::size_t ticsAtB = 0, ticsAtC = 0;
  for (const auto& [name, bytes] : controls) {
    bool forB = bytes.find("\r\nPw PWB\r\n") != std::string::npos;
    const auto& here = forB ? d.atB : d.atC;
    const auto& there = forB ? d.atC : d.atB;
    ASSERT_EQ(here.count(name), 1u) << name << " did not arrive\n" << d.log;
    EXPECT_EQ(here.at(name), bytes) << name;
    EXPECT_EQ(there.count(name), 0u) << name << " reached the other node";
    ++(forB ? ticsAtB : ticsAtC);
  }
  for (const auto& [name, bytes] : dataAtB) {
    ASSERT_EQ(d.atB.count(name), 1u) << name << "\n" << d.log;
    EXPECT_EQ(d.atB.at(name), bytes) << name;
  }
  for (const auto& [name, bytes] : dataAtC) {
    ASSERT_EQ(d.atC.count(name), 1u) << name << "\n" << d.log;
    EXPECT_EQ(d.atC.at(name), bytes) << name;
  }
  EXPECT_EQ(d.atB.size(), dataAtB.size() + ticsAtB);
  EXPECT_EQ(d.atC.size(), dataAtC.size() + ticsAtC);
}

TEST(BinkdEndToEnd, ForwardedFilesReachTheRightNodes) {
  std::string why;
  std::string binkd = BinkdOrInstall(why);
  if (binkd.empty()) GTEST_SKIP() << why;

  // 2024: a ten-digit counter, where the old names collided.
  test::OutboundFixture f(OutboundMode::kBinkley, test::kFixtureNow);
  f.Write("p/BAR.ZIP", std::string(100000, 'b'));  // more than one binkp block
  MailerNet net(binkd, f.dir.path(), f.Path("outbound"));

  // FOO.ZIP goes to both links; BAR.ZIP, which 2:109/300 has seen
  // already, to 1:109/300 alone, as crash mail.
  f.run->nodeLinks = {OutLink("UTILS", "1:234/6", "PW6", "*"), OutLink("UTILS", "1:109/300", "PWB", ""),
                      OutLink("UTILS", "2:109/300", "PWC", "")};
  TicRecord foo = f.Tic();
  ForwardFile(*f.run, f.outbound, foo, "UTILS");
  f.run->nodeLinks[1].flags = "C";
  TicRecord bar = f.Tic();
  bar.fileName = "BAR.ZIP";
  bar.seenBy = {SeenByEntry{"2:109/300", ""}};
  ForwardFile(*f.run, f.outbound, bar, "UTILS");
  // Both files' entries reach the flow files together, one busy flag each.
  AppendPendingFlowEntries(*f.run, f.run->fs, f.run->env, f.run->clock, f.outbound);

  // The control files as queued (the mailer truncates them once sent).
  std::map<std::string, std::string> controls = FilesIn(f.Path("o"));
  ASSERT_EQ(controls.size(), 3u);
  ASSERT_TRUE(test::Exists(f.Path("outbound/006d012c.flo")));
  ASSERT_TRUE(test::Exists(f.Path("outbound/006d012c.clo")));
  ASSERT_TRUE(test::Exists(f.Path("outbound.002/006d012c.flo")));
  std::string fooBytes = ReadFile(f.FilePath()), barBytes = ReadFile(f.Path("p/BAR.ZIP"));

  MailerNet::Delivery d = net.Deliver(4, 2);
  ExpectDelivered(d, controls, {{"FOO.ZIP", fooBytes}, {"BAR.ZIP", barBytes}}, {{"FOO.ZIP", fooBytes}});
  EXPECT_TRUE(FlowFilesUnder(f.dir.path()).empty()) << d.log;
  EXPECT_FALSE(test::Exists(f.Path("outbound/006d012c.bsy")));
}

// A point, a node in another zone, and a direct and an immediate link:
// each is served by a binkd of its own, and the own node's binkd finds
// every flow file where QUIL put it (the point's in its node's .pnt
// directory), sends each link its file and its own control file, and
// removes the flow files.
TEST(BinkdEndToEnd, APointAnotherZoneAndTheDirectAndImmediateFlavours) {
  std::string why;
  std::string binkd = BinkdOrInstall(why);
  if (binkd.empty()) GTEST_SKIP() << why;

  test::OutboundFixture f(OutboundMode::kBinkley, test::kFixtureNow);
  struct Peer {
    Node node;
    std::string password, flags, flowFile;
  };
  std::vector<Peer> peers = {
      {Node{"p", "1:109/300.1", FreePort(), f.Path("p1")}, "PWP", "", "outbound/006d012c.pnt/00000001.flo"},
      {Node{"z", "2:109/300", FreePort(), f.Path("z2")}, "PWZ", "", "outbound.002/006d012c.flo"},
      {Node{"d", "1:109/301", FreePort(), f.Path("d")}, "PWD", "D", "outbound/006d012d.dlo"},
      {Node{"i", "1:109/302", FreePort(), f.Path("i")}, "PWI", "I", "outbound/006d012e.ilo"},
  };
  Node own{"a", "1:234/5", FreePort(), f.Path("a")};
  std::vector<std::string> ownLines;
  f.run->nodeLinks = {OutLink("UTILS", "1:234/6", "PW6", "*")};
  for (const Peer& p : peers) {
    for (const char* sub : {"in", "insecure", "tmp", "outbound"}) stdfs::create_directories(p.node.dir + "/" + sub);
    test::WriteFile(p.node.dir + "/binkd.cfg",
                    NodeConfig(p.node, p.node.dir + "/outbound", p.node.address[0] - '0',
                               {"node 1:234/5@fidonet - " + p.password}));
    ownLines.push_back("node " + p.node.address + "@fidonet 127.0.0.1:" + std::to_string(p.node.port) + " " +
                       p.password);
    f.run->nodeLinks.push_back(OutLink("UTILS", p.node.address, p.password, p.flags));
  }
  for (const char* sub : {"in", "insecure", "tmp"}) stdfs::create_directories(own.dir + "/" + sub);
  test::WriteFile(own.dir + "/binkd.cfg", NodeConfig(own, f.Path("outbound"), 1, ownLines));

  TicRecord foo = f.Tic();
  ForwardFile(*f.run, f.outbound, foo, "UTILS");
  AppendPendingFlowEntries(*f.run, f.run->fs, f.run->env, f.run->clock, f.outbound);
  for (const Peer& p : peers) ASSERT_TRUE(test::Exists(f.Path(p.flowFile))) << p.flowFile;
  std::map<std::string, std::string> controls = FilesIn(f.Path("o"));
  ASSERT_EQ(controls.size(), peers.size());
  const std::string fooBytes = ReadFile(f.FilePath());

  std::vector<std::unique_ptr<Process>> servers;
  for (const Peer& p : peers)
    servers.push_back(std::make_unique<Process>(
        std::vector<std::string>{binkd, "-s", "-q", p.node.dir + "/binkd.cfg"}, p.node.dir + "/stdout"));
  auto deadline = Clock::now() + std::chrono::seconds(5);
  auto allListening = [&] {
    for (const Peer& p : peers)
      if (!Listening(p.node.port)) return false;
    return true;
  };
  while (!allListening() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Process client({binkd, "-p", "-q", own.dir + "/binkd.cfg"}, own.dir + "/stdout");
  int clientExit = client.Wait(std::chrono::seconds(30));
  std::string log = ReadFile(own.dir + "/binkd.log") + ReadFile(own.dir + "/stdout");
  EXPECT_EQ(clientExit, 0) << log;

  for (const Peer& p : peers) {
    SCOPED_TRACE(p.node.address);
    std::map<std::string, std::string> got;
    deadline = Clock::now() + std::chrono::seconds(5);
    while ((got = FilesIn(p.node.dir + "/in")).size() < 2 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(got.size(), 2u) << log;
    EXPECT_EQ(got["FOO.ZIP"], fooBytes);
    for (const auto& [name, bytes] : got) {
      if (name == "FOO.ZIP") continue;
      ASSERT_EQ(controls.count(name), 1u) << name;
      EXPECT_EQ(bytes, controls.at(name));
      EXPECT_NE(bytes.find("\r\nPw " + p.password + "\r\n"), std::string::npos) << bytes;
    }
  }
  servers.clear();  // stops every server's process group
  EXPECT_TRUE(FlowFilesUnder(f.dir.path()).empty()) << log;
  EXPECT_FALSE(test::Exists(f.Path("outbound/006d012c.pnt/00000001.bsy")));
}

// Runs the quil binary in `dir`; its exit code.
int RunQuil(const std::string& dir, const std::vector<std::string>& env) {
  std::string binary = std::string(QUIL_BINARY_DIR) + "/quil";
  pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("quil"), nullptr};
    ::execve(binary.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BinkdEndToEnd, AQuilRunOverARealTreeThenTheMailer) {
  std::string why;
  std::string binkd = BinkdOrInstall(why);
  if (binkd.empty()) GTEST_SKIP() << why;
  std::string binary = std::string(QUIL_BINARY_DIR) + "/quil";
  ASSERT_EQ(::access(binary.c_str(), X_OK), 0) << "build the quil target first: " << binary;

  test::TempDir dir;
  for (const char* d : {"wc", "in", "inmail", "mail", "out", "old", "pass", "outbound"})
    test::WriteFile(dir.Sub(std::string(d) + "/.keep"), "");
  std::string cfg;
  for (const auto& [key, sub] : std::vector<std::pair<std::string, std::string>>{
           {"WILDCAT", "wc"}, {"INFILES", "in"}, {"INMAIL", "inmail"}, {"MAIL", "mail"},
           {"OUTFILES", "out"}, {"OLDFILES", "old"}, {"OUTBOUND", "outbound"}})
    cfg += key + " " + dir.Sub(sub) + "\r\n";
  cfg += "ORIGZONE 1\r\nNETNODE 234/5\r\nBINKLEY\r\n";
  cfg += "AREA " + dir.Sub("pass") + " UTILS P\r\n1:234/6 secret *\r\n1:109/300 PWB -\r\n2:109/300 PWC -\r\n";
  test::WriteFile(dir.Sub("QUIL.CFG"), cfg);
  test::WriteBbsSystemFiles(dir.Sub("wc"));  // MAKEWILD.DAT, FILEAREA.DAT, ALLFILES
  std::string fooBytes = "foo contents", barBytes(70000, 'b');
  test::WriteFile(dir.Sub("in/FOO.ZIP"), fooBytes);
  test::WriteFile(dir.Sub("in/BAR.ZIP"), barBytes);
  auto tic = [&](const char* file, const char* extra) {
    const std::string& bytes = std::string(file) == "FOO.ZIP" ? fooBytes : barBytes;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX",
                  crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return "Area UTILS\r\nOrigin 1:234/6\r\nFrom 1:234/6\r\nFile " + std::string(file) +
           "\r\nDesc Test file\r\n" + extra + "Crc " + crc + "\r\nPw secret\r\n";
  };
  // Lines QUIL does not write itself reach the downlinks as received, but
  // those meant for QUIL alone (Magic here).
  const std::string passedOn = "Ldesc A longer text about foo\r\nX-Unknown some value\r\n";
  test::WriteFile(dir.Sub("in/TK000001.TIC"),
                  tic("FOO.ZIP", "Ldesc A longer text about foo\r\nMagic FOO\r\nX-Unknown some value\r\n"));
  test::WriteFile(dir.Sub("in/TK000002.TIC"), tic("BAR.ZIP", "Seenby 2:109/300\r\n"));

  ASSERT_EQ(RunQuil(dir.path(), {"QUIL_CLOCK=2024-03-05T14:30:00", "TZ=0"}), 0)
      << ReadFile(dir.Sub("QUIL.LOG"));
  std::map<std::string, std::string> controls = FilesIn(dir.Sub("out"));
  ASSERT_EQ(controls.size(), 3u) << ReadFile(dir.Sub("QUIL.LOG"));
  int withPassedOn = 0;
  for (const auto& [name, bytes] : controls)
    if (bytes.find("File FOO.ZIP\r\n") != std::string::npos) {
      EXPECT_NE(bytes.find(passedOn), std::string::npos) << bytes;
      EXPECT_EQ(bytes.find("Magic"), std::string::npos) << bytes;
      ++withPassedOn;
    }
  EXPECT_EQ(withPassedOn, 2);  // FOO.ZIP went to both links; delivery below is byte for byte

  MailerNet net(binkd, dir.path(), dir.Sub("outbound"));
  MailerNet::Delivery d = net.Deliver(4, 2);
  ExpectDelivered(d, controls, {{"FOO.ZIP", fooBytes}, {"BAR.ZIP", barBytes}}, {{"FOO.ZIP", fooBytes}});
  EXPECT_TRUE(FlowFilesUnder(dir.path()).empty()) << d.log;
}

// Links away while a file changes three times and is then replaced: when
// the mailer next runs each link receives exactly the newest copy with its
// TIC, the mailer finds every file it is given, and nothing is left in the
// spool or the passthrough directory; where the area's LOCAL DEQUEUE is
// OFF each link receives every copy whole, each with its own TIC.
TEST(BinkdEndToEnd, ALinkAwayReceivesOnlyTheNewestCopy) {
  std::string why;
  std::string binkd = BinkdOrInstall(why);
  if (binkd.empty()) GTEST_SKIP() << why;
  std::string binary = std::string(QUIL_BINARY_DIR) + "/quil";
  ASSERT_EQ(::access(binary.c_str(), X_OK), 0) << "build the quil target first: " << binary;

  const struct {
    const char* file;
    std::string bytes;
    const char* extra;
  } arrivals[] = {
      {"NEWS.TXT", "the first news", ""},
      {"NEWS.TXT", "the second news, longer", ""},
      {"NEWS.TXT", std::string(50000, '3'), ""},
      {"NEWS2.TXT", "the successor", "Replaces NEWS.TXT\r\n"},
  };
  for (bool keepEveryCopy : {false, true}) {
    SCOPED_TRACE(keepEveryCopy ? "LOCAL DEQUEUE OFF" : "LOCAL DEQUEUE ON");
    test::TempDir dir;
    for (const char* d : {"wc", "in", "inmail", "mail", "out", "old", "pass", "outbound"})
      test::WriteFile(dir.Sub(std::string(d) + "/.keep"), "");
    std::string cfg;
    for (const auto& [key, sub] : std::vector<std::pair<std::string, std::string>>{
             {"WILDCAT", "wc"}, {"INFILES", "in"}, {"INMAIL", "inmail"}, {"MAIL", "mail"},
             {"OUTFILES", "out"}, {"OLDFILES", "old"}, {"OUTBOUND", "outbound"}})
      cfg += key + " " + dir.Sub(sub) + "\r\n";
    cfg += "ORIGZONE 1\r\nNETNODE 234/5\r\nBINKLEY\r\n";
    cfg += "AREA " + dir.Sub("pass") + " UTILS P\r\n";
    if (keepEveryCopy) cfg += "LOCAL DEQUEUE OFF\r\n";
    cfg += "1:234/6 secret *\r\n1:109/300 PWB -\r\n2:109/300 PWC -\r\n";
    test::WriteFile(dir.Sub("QUIL.CFG"), cfg);
    test::WriteBbsSystemFiles(dir.Sub("wc"));
    std::multiset<std::string> sent;  // the bytes of every copy a link is to receive
    for (const auto& a : arrivals) {
      test::WriteFile(dir.Sub("in/" + std::string(a.file)), a.bytes);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08lX",
                    crc32(0L, reinterpret_cast<const Bytef*>(a.bytes.data()), static_cast<uInt>(a.bytes.size())));
      test::WriteFile(dir.Sub("in/TK000001.TIC"), "Area UTILS\r\nOrigin 1:234/6\r\nFrom 1:234/6\r\nFile " +
                                                      std::string(a.file) + "\r\nDesc News\r\n" + a.extra +
                                                      "Crc " + crc + "\r\nPw secret\r\n");
      ASSERT_EQ(RunQuil(dir.path(), {"TZ=0"}), 0) << ReadFile(dir.Sub("QUIL.LOG"));
      if (keepEveryCopy) sent.insert(a.bytes);
    }
    if (!keepEveryCopy) sent.insert("the successor");
    std::map<std::string, std::string> controls = FilesIn(dir.Sub("out"));
    ASSERT_EQ(controls.size(), 2 * sent.size()) << ReadFile(dir.Sub("QUIL.LOG"));

    MailerNet net(binkd, dir.path(), dir.Sub("outbound"));
    MailerNet::Delivery d = net.Deliver(2 * sent.size(), 2 * sent.size());
    EXPECT_EQ(d.clientExit, 0) << d.log;
    // Each link has its TICs byte for byte and one whole file for each,
    // the one whose CRC its TIC gives.
    for (const auto* at : {&d.atB, &d.atC}) {
      std::multiset<std::string> received;
      std::multiset<std::string> ticCrcs, fileCrcs;
      for (const auto& [name, bytes] : *at) {
        if (controls.count(name) != 0) {
          EXPECT_EQ(bytes, controls.at(name)) << name;
          const std::size_t crc = bytes.find("\r\nCRC ");
          ASSERT_NE(crc, std::string::npos) << name;
          char text[16];
          std::snprintf(text, sizeof text, "%08lX", std::strtoul(bytes.c_str() + crc + 6, nullptr, 16));
          ticCrcs.insert(text);
          continue;
        }
        received.insert(bytes);
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08lX",
                      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        fileCrcs.insert(crc);
      }
      EXPECT_EQ(received, sent) << d.log;
      EXPECT_EQ(ticCrcs, fileCrcs) << d.log;
    }
    EXPECT_EQ(d.log.find("No such file"), std::string::npos) << d.log;
    EXPECT_TRUE(FlowFilesUnder(dir.path()).empty()) << d.log;
    EXPECT_TRUE(FilesIn(dir.Sub("pass")).empty());
    // The mailer removed the copies; the next run takes away their folders.
    ASSERT_EQ(RunQuil(dir.path(), {"TZ=0"}), 0);
    EXPECT_TRUE(stdfs::is_empty(dir.Sub("out/SPOOL")));
  }
}

// FIDO mode through crashmail: QUIL's attach messages in MAIL, one per
// link and path, each naming that link's own spool copy, are all routed:
// every link's flow file lists every file and TIC, and binkd sends them.
// crashmail copies a routed file into its PACKETDIR under the file's own
// name, so the links' copies of one name become one file there, queued
// with "^" for each link: whichever link is sent it first removes it, and
// the others get it only while the sessions overlap. That is the packer's
// doing (QUIL hands it a path per link); what this pins is QUIL's side.
TEST(BinkdEndToEnd, FidoModeThroughCrashmailQueuesEveryFileForEveryLink) {
  std::string why;
  std::string binkd = BinkdOrInstall(why);
  if (binkd.empty()) GTEST_SKIP() << why;
  std::string crashmail = test::EnsureCrashmail(why);
  if (crashmail.empty()) GTEST_SKIP() << why;
  std::string binary = std::string(QUIL_BINARY_DIR) + "/quil";
  ASSERT_EQ(::access(binary.c_str(), X_OK), 0) << "build the quil target first: " << binary;

  test::TempDir dir;
  for (const char* d : {"wc", "in", "inmail", "mail", "out", "old", "pass", "outbound", "cm/in", "cm/tmp",
                        "cm/packets", "cm/bad"})
    test::WriteFile(dir.Sub(std::string(d) + "/.keep"), "");
  std::string cfg;
  for (const auto& [key, sub] : std::vector<std::pair<std::string, std::string>>{
           {"WILDCAT", "wc"}, {"INFILES", "in"}, {"INMAIL", "inmail"}, {"MAIL", "mail"},
           {"OUTFILES", "out"}, {"OLDFILES", "old"}, {"OUTBOUND", "outbound"}})
    cfg += key + " " + dir.Sub(sub) + "\r\n";
  cfg += "ORIGZONE 1\r\nNETNODE 234/5\r\n";
  cfg += "AREA " + dir.Sub("pass") + " UTILS P\r\n1:234/6 secret *\r\n1:109/300 PWB -\r\n2:109/300 PWC -\r\n";
  test::WriteFile(dir.Sub("QUIL.CFG"), cfg);
  test::WriteBbsSystemFiles(dir.Sub("wc"));
  std::map<std::string, std::string> sent;
  int n = 0;
  for (const char* name : {"FIRST.ZIP", "SECOND.ZIP", "THIRD.ZIP"}) {
    const std::string bytes = std::string(name) + " " + std::string(1000 * ++n, 'x');
    sent[name] = bytes;
    test::WriteFile(dir.Sub("in/" + std::string(name)), bytes);
    char tic[24];
    std::snprintf(tic, sizeof tic, "TK00000%d.TIC", n);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX",
                  crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    test::WriteFile(dir.Sub("in/" + std::string(tic)), "Area UTILS\r\nOrigin 1:234/6\r\nFrom 1:234/6\r\nFile " +
                                                          std::string(name) + "\r\nDesc A file\r\nCrc " + crc +
                                                          "\r\nPw secret\r\n");
  }
  ASSERT_EQ(RunQuil(dir.path(), {"TZ=0"}), 0) << ReadFile(dir.Sub("QUIL.LOG"));
  std::map<std::string, std::string> controls = FilesIn(dir.Sub("out"));
  ASSERT_EQ(controls.size(), 6u) << ReadFile(dir.Sub("QUIL.LOG"));

  const std::string cm = dir.Sub("cm");
  test::WriteFile(cm + "/crashmail.prefs",
                  "SYSOP \"Sysop\"\nLOGFILE \"" + cm + "/crashmail.log\"\nLOGLEVEL 6\n" +
                      "INBOUND \"" + cm + "/in\"\nOUTBOUND \"" + dir.Sub("outbound") + "\"\n" +
                      "TEMPDIR \"" + cm + "/tmp\"\nCREATEPKTDIR \"" + cm + "/tmp\"\nPACKETDIR \"" + cm +
                      "/packets\"\nSTATSFILE \"" + cm + "/crashmail.stats\"\n" +
                      "DEFAULTZONE 1\nAKA 1:234/5\nDOMAIN \"FidoNet\"\n" +
                      "NODE 1:109/300 \"\" \"\"\nNODE 2:109/300 \"\" \"\"\n" +
                      "FILEATTACH \"*:*/*.*\"\nROUTE \"*:*/*.*\" \"*:*/*.*\" 1:234/5\n" +
                      "NETMAIL \"NETMAIL\" 1:234/5 MSG \"" + dir.Sub("mail") + "\"\n" +
                      "AREA \"BAD\" 1:234/5 MSG \"" + cm + "/bad\"\n");
  ASSERT_EQ(test::RunCrashmail(crashmail, {"SETTINGS", cm + "/crashmail.prefs", "SCAN"}, cm + "/console.txt", 20000),
            0)
      << ReadFile(cm + "/console.txt");
  const std::string cmLog = ReadFile(cm + "/crashmail.log") + ReadFile(cm + "/console.txt");
  ASSERT_FALSE(FlowFilesUnder(dir.path()).empty()) << cmLog;

  // Each link's attach messages named a spool copy of its own.
  std::set<std::string> attached;
  for (const auto& [name, bytes] : FilesIn(dir.Sub("mail"))) {
    const std::size_t at = bytes.find("/out/SPOOL/");
    if (at != std::string::npos) attached.insert(bytes.substr(at, bytes.find('\0', at) - at));
  }
  EXPECT_EQ(attached.size(), 6u) << cmLog;
  for (const char* flow : {"outbound/006d012c.dlo", "outbound.002/006d012c.dlo"}) {
    const std::string lines = ReadFile(dir.Sub(flow));
    for (const auto& [name, bytes] : sent)
      EXPECT_NE(lines.find("/" + name + "\n"), std::string::npos) << flow << "\n" << lines;
    std::size_t tics = 0;
    for (const auto& [name, bytes] : controls) tics += lines.find("/" + name + "\n") != std::string::npos;
    EXPECT_EQ(tics, 3u) << flow << "\n" << lines;
  }
  MailerNet net(binkd, dir.path(), dir.Sub("outbound"));
  MailerNet::Delivery d = net.Deliver(1, 1);
  EXPECT_EQ(d.clientExit, 0) << d.log;
  EXPECT_TRUE(FlowFilesUnder(dir.path()).empty()) << d.log;
}

}  // namespace
}  // namespace quil
