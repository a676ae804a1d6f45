// Test support: a real binkd mailer on loopback, for end-to-end tests of
// what QUIL leaves in the outbound.
//
// A BinkdNode is one FidoNet system as binkd sees it: its address, its
// directories, the port it listens on (if any) and the links it knows. The
// test writes its configuration, then either starts it as a server
// (BinkdProcess::StartServer, stopped by Stop or the destructor) or runs it
// once as a client that calls every node with mail queued and quits
// (RunBinkdClient). Links with host "-" are never called, so their mail
// stays queued: that is how a test makes one node unreachable.
//
// Every process is started in its own process group and stopped by that
// group's id (binkd forks a child per session), and every wait is bounded.
// binkd comes from the Debian package "binkd": EnsureBinkd installs it with
// apt-get when it is missing and the tests run as root, and otherwise says
// why the test has to be skipped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quil::test {

// The path of the binkd program, installing the package when missing and
// allowed; empty, with `whyNot` set, when it cannot be had.
std::string EnsureBinkd(std::string& whyNot);

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
int FreeLoopbackPort();

struct BinkdLink {
  std::string address;   // "1:234/6"
  std::string host;      // "127.0.0.1:24554", or "-" for a node never called
  std::string password;  // session password, "-" for none
  std::string inbox{};   // the node's own inbound directory, or "" for the common one
};

struct BinkdNode {
  std::string address;    // own address, "1:234/5"
  std::string directory;  // config, log, pid file and console output go here
  std::string outbound;   // outbound of the default zone, without trailing '/'
                          // (other zones: outbound + ".zzz")
  std::string inbound;
  int defaultZone = 1;
  int port = 0;           // the port a server listens on
  std::vector<BinkdLink> links;

  std::string ConfigPath() const { return directory + "/binkd.cfg"; }
  std::string LogPath() const { return directory + "/binkd.log"; }
  // Writes ConfigPath().
  void WriteConfig() const;
};

class BinkdProcess {
 public:
  BinkdProcess() = default;
  ~BinkdProcess() { Stop(); }
  BinkdProcess(const BinkdProcess&) = delete;
  BinkdProcess& operator=(const BinkdProcess&) = delete;

  // Starts "binkd -s" for the node and waits (at most `waitMs`) until its
  // port takes connections. False when it did not come up (it is stopped).
  bool StartServer(const std::string& binkd, const BinkdNode& node, int waitMs = 5000);
  // Stops the server's process group: SIGTERM, then SIGKILL after a second.
  void Stop();
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Runs "binkd -p" for the node: it calls every link with mail queued and
// quits when the queue is empty. False when it had not ended after
// `timeoutMs` (it is then killed) or did not exit with 0.
bool RunBinkdClient(const std::string& binkd, const BinkdNode& node, int timeoutMs);

}  // namespace quil::test
