// Shared by the TIC and FLE intake fuzzers: a BBS tree under /tmp where
// whole control files from an accepted sender go through the real
// processing entry points (checks, tossing into the file database and the
// areas, forwarding), and the checks made after every input.
//
//   <root>/c/Wc30/        MAKEWILD.DAT, FILEAREA.DAT, Db/ALLFILES
//   <root>/c/Wc30/Files/Area1/  area 1 (echo UTILS), CRC checked
//   <root>/c/Wc30/Files/Area2/  area 2 (echo OPEN), CRC not checked
//   <root>/c/Pass/        passthrough (echo PASSED)
//   <root>/c/In/          INFILES: the input as TK000001.<ext>, two data
//                         files, and victims: another link's control file
//                         with its password, a kept BFF, a mail packet, a
//                         bundle, a flow file, a link to a secret outside
//                         the tree, a FIFO and a directory named like files
//   <root>/c/Old/, Out/, Mail/  OLDFILES, OUTFILES, MAIL
//   <root>/outside/       the secret a link points at: never to change
// Links from 1:234/6 (password SECRET) in every echo; 1:234/7 (PW7) gets
// the files forwarded.
//
// After each input, any of these is a finding (abort):
//   - a fatal stop (the tree has no disk failure to report);
//   - anything changed in <root>/outside or in the BBS's system files;
//   - a victim in INFILES moved, changed or replaced;
//   - a file in an area, the passthrough or OLDFILES that is not a regular
//     file with the contents of one of the two data files;
//   - a control character (other than the CR LF line ends) in QUIL.LOG, or
//     a password (SECRET, OTHERPW) in it that the input did not carry.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "announce/announce_queue.h"
#include "inbound/intake.h"
#include "isam/create.h"
#include "run/fatal_stop.h"
#include "run/run.h"
#include "run/run_journal.h"
#include "run/windows.h"
#include "tests/wildcat/bbs_files.h"
#include "text/strings.h"
#include "wildcat/engine_start.h"
#include "wildcat/file_database.h"
#include "wildcat/make_wild.h"
#include "wildcat/allfiles.h"

namespace quil::fuzz {

namespace fs = std::filesystem;

inline void Put(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) abort();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

inline std::string Get(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return "<unopenable>";
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// Every entry under `root` with its kind and contents (a link's target).
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = it->path().lexically_relative(root).string();
    fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st))
      entries[rel] = "link " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(st))
      entries[rel] = "file " + Get(it->path().string());
    else
      entries[rel] = "kind " + std::to_string(static_cast<int>(st.type()));
  }
  return entries;
}

inline const char* kDataFoo = "the contents of foo";
inline const char* kDataBar = "the contents of bar";

class IntakeTree {
 public:
  explicit IntakeTree(const char* name) {
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    root_ = pattern;
    for (const char* d : {"c/Wc30/Db", "c/Wc30/Files/Area1", "c/Wc30/Files/Area2", "c/Pass", "c/In", "c/Old",
                          "c/Out", "c/Mail", "outside"})
      fs::create_directories(root_ + "/" + d);
    Put(root_ + "/outside/secret.txt", "the neighbour's secret");
    test::MakeWildFields fields;
    fields.fileDbPath = "C:\\WC30\\DB\\";
    Put(root_ + "/c/Wc30/MAKEWILD.DAT", test::MakeWildBytes(fields));
    Put(root_ + "/c/Wc30/FILEAREA.DAT",
        test::FileAreaBytes({"C:\\WC30\\FILES\\AREA1\\", "C:\\WC30\\FILES\\AREA2\\"}));
    env_.Set("QUIL_DRIVE_C", root_ + "/c");
    run_ = std::make_unique<Run>(env_, root_);
    run_->clock = platform::Clock::Frozen(DateTime{2024, 3, 5, 14, 30, 0});
    run_->tzText = "0";
    if (!isam::CreateTable(run_->fs, "C:\\WC30\\DB\\ALLFILES", AllfilesShape()).ok()) abort();
    Configure(*run_);
    if (!ReadMakeWild(run_->fs, run_->config, wildcat_).ok()) abort();
    if (!ReadNodeNumber(*run_, wildcat_).ok()) abort();
    wildcat_.lockRetryDelayMs = 1;
    if (!wildcat_.engine->IsamOpen(wildcat_.fileDb, "C:\\WC30\\DB\\ALLFILES", {}).ok()) abort();
    OpenWindows(*run_);
    fixed_ = FixedParts();
    outsideBefore_ = Snapshot(root_ + "/outside");
  }

  const std::string& Root() const { return root_; }
  Run& GetRun() { return *run_; }

  // INFILES as every input finds it, the input as `controlName`; the
  // areas, OLDFILES and the outbound emptied. The victims are laid out once:
  // every check after an input proves them unchanged.
  void Reset(std::string_view controlName, const std::uint8_t* data, std::size_t size) {
    const std::string in = root_ + "/c/In/";
    if (inBefore_.empty()) LayOutVictims(in);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(in, ec)) {
      std::string name = e.path().filename().string();
      if (inBefore_.count(name) == 0) fs::remove_all(e.path(), ec);
    }
    for (const char* d : {"c/Wc30/Files/Area1", "c/Wc30/Files/Area2", "c/Pass", "c/Old", "c/Out", "c/Mail"})
      for (const auto& e : fs::directory_iterator(root_ + "/" + d, ec)) fs::remove_all(e.path(), ec);
    ::unlink((root_ + "/QUIL.LOG").c_str());
    ::unlink((root_ + "/" + std::string(kAnnounceQueueName)).c_str());
    ::unlink((root_ + "/QUIL.JNL").c_str());
    ::unlink((root_ + "/c/Wc30/NEWFILES.LST").c_str());
    Put(in + "foo.zip", kDataFoo);
    Put(in + "bar.zip", kDataBar);
    controlName_ = controlName;
    Put(in + controlName_, std::string_view(reinterpret_cast<const char*>(data), size));
    input_ = Upper(std::string_view(reinterpret_cast<const char*>(data), size));

    run_->flags = RunFlags{};
    outbound_ = OutboundState{};
    announcements_ = std::make_unique<AnnounceQueue>(
        AnnounceQueue::Read(run_->fs, root_ + "/" + std::string(kAnnounceQueueName)));
    journal_ = std::make_unique<RunJournal>(RunJournal::Read(run_->fs, root_ + "/QUIL.JNL"));
  }

  // The victim control file of the other kind: the pass takes up its own
  // kind on its own merits, so it must not be one of those.
  void SetVictimControl(const char* name) { victimControl_ = name; }

  // Runs `pass` and checks every rule above.
  template <typename Pass>
  void RunAndCheck(Pass pass) {
    Intake intake{wildcat_, outbound_, *announcements_, *journal_};
    try {
      pass(*run_, intake);
    } catch (const FatalStopUnwind&) {
      abort();
    }
    Check();
  }

 private:
  void LayOutVictims(const std::string& in) {
    Put(in + std::string(victimControl_), "Area UTILS\r\nFrom 1:234/9\r\nFile FOO.ZIP\r\nPw OTHERPW\r\n");
    Put(in + "tk000000.bff", "Area UTILS\r\nPw OTHERPW\r\n");
    Put(in + "12345678.pkt", "a packet");
    Put(in + "0000fff0.mo0", "a bundle");
    Put(in + "00ea0006.flo", "^/srv/outbound/file\r\n");
    if (::symlink((root_ + "/outside/secret.txt").c_str(), (in + "link.zip").c_str()) != 0) abort();
    if (::symlink((root_ + "/outside/nowhere").c_str(), (in + "dangling.zip").c_str()) != 0) abort();
    if (::mkfifo((in + "fifo.zip").c_str(), 0644) != 0) abort();
    fs::create_directories(in + "dir.zip");
    inBefore_ = Snapshot(in);
    inBefore_["foo.zip"] = std::string("file ") + kDataFoo;  // kept from removal; moved freely
    inBefore_["bar.zip"] = std::string("file ") + kDataBar;
  }

  static void Configure(Run& run) {
    Configuration& c = run.config;
    c.wildcat = "C:\\WC30\\";
    c.infiles = "C:\\IN\\";
    c.oldfiles = "C:\\OLD\\";
    c.outfiles = "C:\\OUT\\";
    c.mail = "C:\\MAIL\\";
    c.newFilesList = "C:\\WC30\\NEWFILES.LST";
    c.origZone = "1";
    c.netNode = "234/5";
    auto link = [](const char* area, const char* address, const char* password, const char* flags,
                   const char* number, bool crc) {
      NodeLink l;
      l.areaName = area;
      l.address = address;
      l.password = password;
      l.flags = flags;
      l.wcAreaNumber = number;
      l.crcCheck = crc;
      l.areaDirectory = "C:\\PASS\\";
      l.postToArea = "FILEANN";
      return l;
    };
    // OPEN obeys Replaces lines, so their masks reach the area's directory.
    run.nodeLinks = {link("UTILS", "1:234/6", "SECRET", "*", "1", true),
                     link("UTILS", "1:234/7", "PW7", "-", "1", true),
                     link("OPEN", "1:234/6", "SECRET", "*", "2", false),
                     link("OPEN", "1:234/7", "PW7", "F", "2", false),
                     link("PASSED", "1:234/6", "SECRET", "*", "P", false),
                     link("PASSED", "1:234/7", "PW7", "-", "P", false)};
    for (NodeLink& l : run.nodeLinks) l.replaces = l.areaName.View() == "OPEN";
  }

  std::map<std::string, std::string> FixedParts() const {
    std::map<std::string, std::string> parts;
    for (const char* f : {"c/Wc30/MAKEWILD.DAT", "c/Wc30/FILEAREA.DAT"}) parts[f] = Get(root_ + "/" + f);
    return parts;
  }

  void Check() const {
    if (Snapshot(root_ + "/outside") != outsideBefore_) abort();
    if (FixedParts() != fixed_) abort();

    auto in = Snapshot(root_ + "/c/In");
    in.erase("foo.zip");
    in.erase("bar.zip");
    auto before = inBefore_;
    before.erase("foo.zip");
    before.erase("bar.zip");
    // The control file is erased, kept under a BFF name, or left where it
    // is while it waits for its file (the log says it is held, or, for a
    // TIC already logged as held today, counts it among those still waiting).
    const std::string log = Get(root_ + "/QUIL.LOG");
    const bool held = log.find("    * Held : ") != std::string::npos ||
                      log.find(" held TICs still waiting") != std::string::npos;
    for (auto it = in.begin(); it != in.end();) {
      if (inBefore_.count(it->first) == 0) {
        std::string ext = Upper(ExtensionOf(it->first));
        if ((ext.empty() || ext[0] != 'B') && !(held && it->first == controlName_)) {
          std::fprintf(stderr, "INFILES gained: %s\n", it->first.c_str());
          abort();
        }
        it = in.erase(it);
      } else {
        ++it;
      }
    }
    if (in != before) {
      for (const auto& [name, entry] : in)
        if (before.count(name) == 0 || before.at(name) != entry) std::fprintf(stderr, "INFILES now: %s %s\n", name.c_str(), entry.c_str());
      for (const auto& [name, entry] : before)
        if (in.count(name) == 0) std::fprintf(stderr, "INFILES lost: %s\n", name.c_str());
      abort();
    }

    for (const char* d : {"c/Wc30/Files/Area1", "c/Wc30/Files/Area2", "c/Pass", "c/Old"}) {
      for (const auto& [name, entry] : Snapshot(root_ + "/" + d)) {
        if (entry != std::string("file ") + kDataFoo && entry != std::string("file ") + kDataBar) abort();
      }
    }

    if (log != "<unopenable>") {
      for (std::size_t i = 0; i < log.size(); ++i) {
        char c = log[i];
        if (c == '\r' && i + 1 < log.size() && log[i + 1] == '\n') {
          ++i;
          continue;
        }
        if (IsControlChar(c)) abort();
      }
      const std::string upperLog = Upper(log);
      for (const char* password : {"SECRET", "OTHERPW"})
        if (upperLog.find(password) != std::string::npos && input_.find(password) == std::string::npos) abort();
    }
  }

  std::string root_;
  platform::Environment env_;
  std::unique_ptr<Run> run_;
  WildcatState wildcat_;
  OutboundState outbound_;
  std::unique_ptr<AnnounceQueue> announcements_;  // both made again for each input
  std::unique_ptr<RunJournal> journal_;
  std::map<std::string, std::string> fixed_;
  std::map<std::string, std::string> outsideBefore_;
  std::map<std::string, std::string> inBefore_;
  std::string controlName_;
  std::string input_;
  const char* victimControl_ = "other.fle";
};

}  // namespace quil::fuzz
