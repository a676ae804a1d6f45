// Test support: the hpt mail tosser as a real peer of QUIL: it posts and
// packs a link's netmail, tosses what arrives into a netmail area of
// stored messages (*.MSG), and tosses the packets QUIL leaves in INMAIL.
//
// An HptNode is one system as hpt sees it: its address, a directory that
// holds all of it (configuration, inbounds, outbound, message bases, log)
// and its links, to each of which netmail is packed directly. The netmail
// area and the local inbound may be placed elsewhere (QUIL's FILEFIXMAIL
// and INMAIL). hpt comes from the peers directory beside the source tree
// (QUIL_SOURCE_DIR/../shared/peers/bin/hpt); FindHpt says why a test has to
// be skipped when it is not there. Every run is bounded in time, in a
// process group of its own that is killed when the time is up.
#pragma once

#include <string>
#include <vector>

namespace quil::test {

std::string FindHpt(const std::string& sourceDirectory, std::string& whyNot);

struct HptNode {
  std::string directory;
  std::string address;             // "1:234/7"
  std::vector<std::string> links;  // their addresses
  std::string netmail;             // the netmail area (-b msg); empty: directory + "/netmail"
  std::string localInbound;        // empty: directory + "/in.local"

  std::string ConfigPath() const { return directory + "/fido.cfg"; }
  std::string LogPath() const { return directory + "/log/hpt.log"; }
  std::string Inbound() const { return directory + "/in"; }  // where the mailer leaves a link's packets
  std::string Outbound() const { return directory + "/out"; }
  std::string Netmail() const { return netmail.empty() ? directory + "/netmail" : netmail; }
  // Makes the directories and writes ConfigPath().
  void WriteConfig() const;
};

// Runs "hpt -c CONFIG <words>"; its exit code, or -1 when it had not ended
// after `timeoutMs` (its group is then killed).
int RunHpt(const std::string& hpt, const HptNode& node, const std::vector<std::string>& words,
           int timeoutMs = 20000);

}  // namespace quil::test
