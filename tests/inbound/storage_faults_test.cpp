// The file database under sharing and faults, through whole runs of the
// program: two nodes tossing into one ALLFILES at once, a run beside
// another station that holds the write lock, in every database mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "tests/inbound/toss_tree.h"
#include "tests/wildcat/wctools_support.h"

namespace quil {
namespace {

using test::BbsTree;
using test::QuilProcess;
using test::ReadFile;

// Points a tree's MAKEWILD.DAT at `db` (a host directory ending in a
// slash) with the given mode and a network type that takes locks.
void UseDatabase(const BbsTree& tree, std::uint8_t mode, const std::string& db) {
  test::MakeWildFields fields;
  fields.networkType = 2;
  fields.fileDbMode = mode;
  fields.fileDbPath = db;
  test::WriteFile(tree.C("Wc30/MAKEWILD.DAT"), test::MakeWildBytes(fields));
}

// A station of the BBS (wctools, as station 5) holding the write lock in
// a process of its own until it is stopped; `ready` appears once it holds.
class LockHolder {
 public:
  LockHolder(const std::string& base, const std::string& ready) {
    pid_ = fork();
    if (pid_ == 0) {
      std::string program = "import time\nfrom wctools.locks import station_lock\nwith station_lock(" +
                            test::PyPath(base) + ", 'write', station=5):\n    open(" + test::PyPath(ready) +
                            ", 'w').close()\n    time.sleep(120)\n";
      setenv("PYTHONPATH", test::WctoolsDir().c_str(), 1);
      execlp("python3", "python3", "-c", program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int waited = 0; waited < 10000 && !test::Exists(ready); waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LockHolder() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Two nodes (WCNODEID 1 and 2) toss 150 files each into one table at the
// same time: in every mode the write lock keeps them apart, so the table
// is sound and holds each of the 300 files once.
TEST(StorageFaults, TwoNodesTossingAtOnceLeaveASoundTable) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
    SCOPED_TRACE("database mode " + std::to_string(mode));
    BbsTree first, second;
    const std::string db = first.C("Wc30/Db") + "/";
    UseDatabase(first, mode, db);
    UseDatabase(second, mode, db);
    for (int i = 0; i < 150; ++i) {
      char tic[24], a[24], b[24];
      std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
      std::snprintf(a, sizeof a, "A%07d.ZIP", i);
      std::snprintf(b, sizeof b, "B%07d.ZIP", i);
      first.Receive(tic, i % 2 ? "UTILS" : "NODES", a, "first " + std::to_string(i));
      second.Receive(tic, i % 2 ? "UTILS" : "NODES", b, "second " + std::to_string(i));
    }
    QuilProcess one(first.Root(), first.Environment("1"));
    QuilProcess two(second.Root(), second.Environment("2"));
    EXPECT_EQ(one.Wait(), 0) << ReadFile(first.dir.Sub("QUIL.LOG"));
    EXPECT_EQ(two.Wait(), 0) << ReadFile(second.dir.Sub("QUIL.LOG"));
    test::PythonResult check = test::IsamCheck(first.Base());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("ok: 300 records"), std::string::npos) << check.output;
    // Each file once: the names found by key 1 are the 300 distinct ones.
    test::PythonResult names = test::RunPython(
        "from wctools.isam import read_table\nt = read_table(" + test::PyPath(first.Base()) +
        ")\nnames = [r.file_name for r in t.records.values()]\nprint(len(names), len(set(names)))\n");
    EXPECT_EQ(names.output, "300 300\n") << names.output;
  }
}

// Another station holds the write lock: in every mode the run waits for
// it and writes nothing to the table meanwhile; once it is given back the
// run records its file.
TEST(StorageFaults, ARunBesideAnotherStationsWriteLockWaitsForIt) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
    SCOPED_TRACE("database mode " + std::to_string(mode));
    BbsTree tree;
    UseDatabase(tree, mode, tree.C("Wc30/Db") + "/");
    {
      // One run first, so the dialog file has the shared layout.
      QuilProcess empty(tree.Root(), tree.Environment());
      ASSERT_EQ(empty.Wait(), 0);
    }
    tree.Receive("TK000001.TIC", "UTILS", "WAITS.ZIP", "waits for the lock");
    const std::string before = ReadFile(tree.Base() + ".DAT") + ReadFile(tree.Base() + ".IX");
    LockHolder holder(tree.Base(), tree.dir.Sub("held"));
    ASSERT_TRUE(test::Exists(tree.dir.Sub("held")));
    QuilProcess quil(tree.Root(), tree.Environment());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_TRUE(quil.Running());
    EXPECT_EQ(ReadFile(tree.Base() + ".DAT") + ReadFile(tree.Base() + ".IX"), before)
        << "the table changed under another station's write lock";
    holder.Stop();
    EXPECT_EQ(quil.Wait(), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
    test::PythonResult check = test::IsamCheck(tree.Base());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("ok: 1 records"), std::string::npos) << check.output;
  }
}

// A small file system (tmpfs) mounted over a directory for the length of
// a test, its contents kept; Usable() is false where mounting is not
// allowed.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& dir, int kilobytes) : dir_(dir) {
    const std::string saved = dir + ".saved";
    std::filesystem::rename(dir, saved);
    std::filesystem::create_directory(dir);
    mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k tmpfs '" + dir +
                            "' 2>/dev/null").c_str()) == 0;
    for (const auto& e : std::filesystem::directory_iterator(saved))
      std::filesystem::copy_file(e.path(), dir + "/" + e.path().filename().string());
  }
  ~SmallFileSystem() {
    if (mounted_) static_cast<void>(std::system(("umount '" + dir_ + "'").c_str()));
  }
  bool Usable() const { return mounted_; }
  void MakeReadOnly() { static_cast<void>(std::system(("mount -o remount,ro '" + dir_ + "'").c_str())); }
  void Resize(int kilobytes) {
    static_cast<void>(std::system(("mount -o remount,size=" + std::to_string(kilobytes) + "k '" + dir_ + "'").c_str()));
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// ALLFILES on a disk that fills during the toss, at each size of a sweep:
// the run stops with exit 5 and says why; in journal mode the table is
// sound, without the journal it stays marked in use (closed to the BBS,
// nothing half-written published); and the next run, with room again,
// records every file once.
TEST(StorageFaults, AFullDiskUnderTheTableLeavesItSoundAndTheNextRunFinishes) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  constexpr int kFiles = 40;
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
    for (int kilobytes = 16; kilobytes <= 64; kilobytes += 8) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(kilobytes) + " KB");
      BbsTree tree(mode);
      for (int i = 0; i < kFiles; ++i) {
        char tic[24], file[24];
        std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
        std::snprintf(file, sizeof file, "D%07d.ZIP", i);
        tree.Receive(tic, i % 2 ? "UTILS" : "NODES", file, "file " + std::to_string(i));
      }
      SmallFileSystem disk(tree.C("Wc30/Db"), kilobytes);
      if (!disk.Usable()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
      const std::string errors = tree.dir.Sub("stderr.txt");
      const int first = QuilProcess(tree.Root(), tree.Environment(), {}, errors).Wait();
      const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
      std::printf("| mode %u | %d KB | first run exit %d | %s\n", unsigned{mode}, kilobytes, first,
                  ReadFile(errors).substr(0, ReadFile(errors).find('\n')).c_str());
      if (first != 0) {
        EXPECT_EQ(first, 5) << log;
        EXPECT_NE(log.find("    * Unable to "), std::string::npos) << log;
        // The stop names the system's reason, not only the engine's number.
        EXPECT_NE(ReadFile(errors).find("No space left on device"), std::string::npos) << ReadFile(errors);
      }
      test::PythonResult check = test::IsamCheck(tree.Base());
      if (mode == 2 || first == 0)
        EXPECT_EQ(check.status, 0) << check.output;
      else
        EXPECT_NE(check.output.find("in-use byte is 1"), std::string::npos) << check.output;
      disk.Resize(4096);
      EXPECT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
      check = test::IsamCheck(tree.Base());
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find("ok: " + std::to_string(kFiles) + " records"), std::string::npos) << check.output;
    }
  }
}

// Every line of every flow file names a file that is there, whole and
// once: "bogus" lists what is not so.
std::string BogusFlowLines(const BbsTree& tree) {
  std::string bogus;
  std::map<std::string, int> seen;
  for (const auto& e : std::filesystem::directory_iterator(tree.C("Outbound"))) {
    const std::string name = e.path().filename().string();
    if (name.size() != 12 || !(name.ends_with("lo") || name.ends_with("LO"))) continue;
    const std::string text = ReadFile(e.path().string());
    if (!text.empty() && !text.ends_with("\n")) bogus += name + ": its last line is cut\n";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string path = line;
      if (!path.empty() && std::string_view("^#~@-!").find(path[0]) != std::string_view::npos) path.erase(0, 1);
      if (path.empty() || !test::Exists(path)) bogus += name + ": " + line + "\n";
      if (++seen[name + " " + path] == 2) bogus += name + ": twice: " + line + "\n";
    }
  }
  return bogus;
}

// A disk that fills during the toss under OUTBOUND (the flow files) or
// under QUIL's own directory (its log, journal and queue files), at each
// size of a sweep: the run goes on or stops with the reason on standard
// error; the table is sound either way, no flow file holds a line cut
// short or naming no file; and the next run, with room again, records and
// queues every file once.
TEST(StorageFaults, AFullDiskUnderTheOutboundOrQuilsDirectoryLeavesNoBogusFlowLine) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  constexpr int kFiles = 120;  // some 16 KB of flow lines
  struct Place {
    const char* what;
    bool quilDirectory;  // else OUTBOUND
    int fromKb, toKb, stepKb;
  } places[] = {{"OUTBOUND", false, 4, 20, 4}, {"QUIL's directory", true, 12, 172, 32}};
  for (const Place& place : places) {
    for (int kilobytes = place.fromKb; kilobytes <= place.toKb; kilobytes += place.stepKb) {
      SCOPED_TRACE(std::string(place.what) + ", " + std::to_string(kilobytes) + " KB");
      BbsTree tree(0, 0, /*binkley=*/true);
      for (int i = 0; i < kFiles; ++i) {
        char tic[24], file[24];
        std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
        std::snprintf(file, sizeof file, "Q%07d.ZIP", i);
        tree.Receive(tic, i % 2 ? "UTILS" : "NODES", file, "queued file " + std::to_string(i));
      }
      // QUIL's directory on a disk of its own: a directory beside the tree.
      const std::string quilDir = tree.dir.Sub("quil");
      std::filesystem::create_directory(quilDir);
      std::filesystem::copy_file(tree.dir.Sub("QUIL.CFG"), quilDir + "/QUIL.CFG");
      SmallFileSystem disk(place.quilDirectory ? quilDir : tree.C("Outbound"), kilobytes);
      if (!disk.Usable()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
      const std::string errors = tree.dir.Sub("stderr.txt");
      int first = -1;
      {
        QuilProcess quil(quilDir, tree.Environment(), {}, errors);
        first = quil.Wait();
      }
      const std::string log = ReadFile(quilDir + "/QUIL.LOG");
      std::printf("| %s | %d KB | first run exit %d | %s\n", place.what, kilobytes, first,
                  ReadFile(errors).substr(0, ReadFile(errors).find('\n')).c_str());
      if (first != 0) {
        EXPECT_NE(ReadFile(errors).find("quil: "), std::string::npos) << "exit " << first << "\n" << log;
      }
      test::PythonResult check = test::IsamCheck(tree.Base());
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_EQ(BogusFlowLines(tree), "") << log;

      disk.Resize(4096);
      EXPECT_EQ(QuilProcess(quilDir, tree.Environment()).Wait(), 0) << ReadFile(quilDir + "/QUIL.LOG");
      check = test::IsamCheck(tree.Base());
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find("ok: " + std::to_string(kFiles) + " records"), std::string::npos) << check.output;
      EXPECT_EQ(BogusFlowLines(tree), "") << ReadFile(quilDir + "/QUIL.LOG");
      const std::string flow = ReadFile(tree.C("Outbound/00ea0007.flo"));
      for (int i = 0; i < kFiles; ++i) {
        char file[24];
        std::snprintf(file, sizeof file, "Q%07d.ZIP", i);
        EXPECT_NE(flow.find(std::string(file) + "\r\n"), std::string::npos) << file << " not queued\n" << flow;
      }
    }
  }
}

// A file area on a disk too small for the received file: the run goes on
// and exits 0, the TIC stays for the next run and is counted held, and the
// log and standard error say why in the system's words; with room again
// the next run tosses it.
TEST(StorageFaults, AFullAreaDiskHoldsTheFileForTheNextRun) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  BbsTree tree;
  tree.Receive("TK000001.TIC", "UTILS", "BIG.ZIP", std::string(200 * 1024, 'b'));
  SmallFileSystem disk(tree.C("Wc30/Files/Util"), 64);
  if (!disk.Usable()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  const std::string errors = tree.dir.Sub("stderr.txt");
  {
    QuilProcess quil(tree.Root(), tree.Environment(), {}, errors);
    EXPECT_EQ(quil.Wait(), 0);
  }
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_TRUE(test::Exists(tree.C("In/TK000001.TIC"))) << log;
  EXPECT_NE(log.find("* Held : BIG.ZIP cannot be copied (No space left on device, DOS error 29)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Summary: received 0, tossed 0, forwarded 0, announced 0, held 1, refused 0"),
            std::string::npos)
      << log;
  EXPECT_NE(ReadFile(errors).find("quil: Held : BIG.ZIP cannot be copied (No space left on device"),
            std::string::npos)
      << ReadFile(errors);

  disk.Resize(4096);
  EXPECT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_FALSE(test::Exists(tree.C("In/TK000001.TIC")));
  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/Util/BIG.ZIP")).size(), 200u * 1024) << ReadFile(tree.dir.Sub("QUIL.LOG"));
}

// A file area on a disk mounted read-only: whatever the run makes of the
// file, what it shows names the system's reason beside the numbers.
TEST(StorageFaults, AReadOnlyAreaDiskIsNamedInTheSystemsWords) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  BbsTree tree;
  tree.Receive("TK000001.TIC", "UTILS", "RO.ZIP", "a read-only area");
  SmallFileSystem disk(tree.C("Wc30/Files/Util"), 64);
  if (!disk.Usable()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  disk.MakeReadOnly();
  const std::string errors = tree.dir.Sub("stderr.txt");
  const int code = QuilProcess(tree.Root(), tree.Environment(), {}, errors).Wait();
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  std::printf("| read-only area | exit %d | %s\n", code, ReadFile(errors).c_str());
  EXPECT_NE(ReadFile(errors).find("Read-only file system"), std::string::npos) << ReadFile(errors) << log;
  EXPECT_TRUE(test::Exists(tree.In("ro.zip"))) << log;
}

// The received file cannot be read through (the disk gives an I/O error,
// made by the fault library the tests build): like a file that cannot be
// copied, its TIC is held for the next run, not refused, and the log and
// standard error say why in the system's words; with the disk well again
// the next run tosses it.
TEST(StorageFaults, AReadErrorOfTheReceivedFileHoldsItForTheNextRun) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  const std::string faults = std::string(QUIL_BINARY_DIR) + "/libquil_crash_points.so";
  ASSERT_TRUE(test::Exists(faults)) << "the fault library is part of the build";
  BbsTree tree;
  tree.Receive("TK000001.TIC", "UTILS", "EIO.ZIP", "the disk fails under this file");
  std::vector<std::string> env = tree.Environment();
  env.insert(env.end(), {"LD_PRELOAD=" + faults, "ASAN_OPTIONS=verify_asan_link_order=0", "QUIL_EIO_READ=/In/eio.zip"});
  const std::string errors = tree.dir.Sub("stderr.txt");
  {
    QuilProcess quil(tree.Root(), env, {}, errors);
    EXPECT_EQ(quil.Wait(), 0);
  }
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_TRUE(test::Exists(tree.C("In/TK000001.TIC"))) << log;
  EXPECT_NE(log.find("* Held : EIO.ZIP cannot be read (Input/output error, DOS error "), std::string::npos) << log;
  EXPECT_NE(log.find("Summary: received 0, tossed 0, forwarded 0, announced 0, held 1, refused 0"), std::string::npos)
      << log;
  EXPECT_NE(ReadFile(errors).find("quil: Held : EIO.ZIP cannot be read (Input/output error"), std::string::npos)
      << ReadFile(errors);

  EXPECT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_FALSE(test::Exists(tree.C("In/TK000001.TIC")));
  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/Util/EIO.ZIP")), "the disk fails under this file");
}

// One of QUIL's own files takes no write (the disk is full under it, made
// by the fault library): the run stops with code 8, and what it says on
// standard error, and in the log where the log is not the file that
// failed, gives the system's reason beside the DOS number.
TEST(StorageFaults, AFullDiskUnderQuilsOwnFilesStopsInTheSystemsWords) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  const std::string faults = std::string(QUIL_BINARY_DIR) + "/libquil_crash_points.so";
  ASSERT_TRUE(test::Exists(faults)) << "the fault library is part of the build";
  const struct {
    const char* file;
    const char* stop;  // on standard error after "quil: ", and in the log after "    * "
    bool logged;
  } cases[] = {
      {"QUIL.LOG", "Unable to write QUIL.LOG - aborting. (No space left on device, DOS error 29)", false},
      {"QUIL.JNL", "Unable to write QUIL.JNL - IOResult = 29 (No space left on device, DOS error 29)", true},
      {"QUILANN.QUE", "Unable to write QUILANN.QUE - IOResult = 29 (No space left on device, DOS error 29)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BbsTree tree;
    tree.Receive("TK000001.TIC", "UTILS", "FULL.ZIP", "announced in FILEANN");
    std::vector<std::string> env = tree.Environment();
    env.insert(env.end(), {"LD_PRELOAD=" + faults, "ASAN_OPTIONS=verify_asan_link_order=0",
                           "QUIL_ENOSPC_WRITE=/" + std::string(c.file)});
    const std::string errors = tree.dir.Sub("stderr.txt");
    int code = -1;
    {
      QuilProcess quil(tree.Root(), env, {}, errors);
      code = quil.Wait();
    }
    const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
    EXPECT_EQ(code, 8) << ReadFile(errors) << log;
    EXPECT_NE(ReadFile(errors).find("quil: " + std::string(c.stop)), std::string::npos) << ReadFile(errors);
    if (c.logged) {
      EXPECT_NE(log.find("    * " + std::string(c.stop) + "\r\n"), std::string::npos) << log;
    }
  }
}

// A run killed while it holds a node's busy flag: the next run removes the
// flag naming the killed run, so the mailer calls the node again, and
// leaves alone a flag of another program's, live or not.
TEST(StorageFaults, ABusyFlagOfAKilledRunIsRemovedByTheNextRun) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  BbsTree tree(0, 0, true);
  for (int i = 0; i < 300; ++i) {
    char tic[24], file[24];
    std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
    std::snprintf(file, sizeof file, "F%07d.ZIP", i);
    tree.Receive(tic, "UTILS", file, "forwarded " + std::to_string(i));
  }
  // A node the next run has nothing for: only the start's sweep frees it.
  const std::string ours = tree.C("Outbound/00ea0009.bsy");
  const std::string mailers = tree.C("Outbound/00ea0006.bsy");
  {
    // Killed once the database is open, as if between taking a flag and
    // removing it.
    QuilProcess quil(tree.Root(), tree.Environment());
    for (int waited = 0; waited < 20000 && ReadFile(tree.dir.Sub("QUIL.JNL")).find("O") == std::string::npos;
         ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test::WriteFile(ours, std::to_string(quil.Pid()) + "\n");
    quil.Signal(SIGKILL);
    ASSERT_EQ(quil.Wait(), 128 + SIGKILL) << "the run ended before the kill";
  }
  // Another program's flag naming a process that has gone as well.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  test::WriteFile(mailers, std::to_string(gone) + "\n");

  EXPECT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_FALSE(test::Exists(ours)) << log;
  EXPECT_NE(log.find(", which no longer runs : " + ours), std::string::npos) << log;
  EXPECT_TRUE(test::Exists(mailers));
  EXPECT_FALSE(test::Exists(tree.In("TK000299.TIC"))) << log;
}

// Two runs started together on a tree without QUIL.LOG: the one that
// waits for the other's run lock logs that it waits, and neither line
// cuts the other run's header.
TEST(StorageFaults, TwoRunsStartingTogetherKeepBothLogHeaders) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    BbsTree tree;
    tree.Receive("TK000001.TIC", "UTILS", "BOTH.ZIP", "two runs");
    QuilProcess one(tree.Root(), tree.Environment());
    QuilProcess two(tree.Root(), tree.Environment());
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);
    const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
    std::size_t starts = 0;
    for (std::size_t at = log.find("Start Time:"); at != std::string::npos; at = log.find("Start Time:", at + 1)) ++starts;
    EXPECT_EQ(starts, 2u) << log;
  }
}

// quildb check and list beside a run that tosses into the shared table:
// they read under the read lock, so every answer is the table as no
// writer is changing it: no false faults, no failed lists.
TEST(StorageFaults, CheckAndListOnALiveTableAnswerTrue) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  const std::string quildb = std::string(QUIL_BINARY_DIR) + "/quildb";
  if (!test::Exists(quildb)) GTEST_SKIP() << "quildb is not built";
  BbsTree tree;
  UseDatabase(tree, 0, tree.C("Wc30/Db") + "/");
  {
    QuilProcess empty(tree.Root(), tree.Environment());
    ASSERT_EQ(empty.Wait(), 0);
  }
  for (int i = 0; i < 400; ++i) {
    char tic[24], file[24];
    std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
    std::snprintf(file, sizeof file, "L%07d.ZIP", i);
    tree.Receive(tic, i % 2 ? "UTILS" : "NODES", file, "live " + std::to_string(i));
  }
  QuilProcess quil(tree.Root(), tree.Environment());
  int checks = 0, lists = 0;
  for (int round = 0; round < 100 && quil.Running(); ++round) {
    const std::string command = quildb + " %s '" + tree.Base() + "' >/dev/null 2>&1";
    char line[4096];
    std::snprintf(line, sizeof line, command.c_str(), round % 2 ? "list" : "check");
    const int raw = std::system(line);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << (round % 2 ? "list" : "check") << " in round " << round;
    ++(round % 2 ? lists : checks);
  }
  EXPECT_EQ(quil.Wait(), 0);
  EXPECT_GE(checks, 1) << "the run ended before the tool ran beside it";
}

// A run killed at a random moment of a batch, then a run to finish it: in
// journal mode the kill's change group is rolled back and the resume adds
// the file whole; without the journal the table our killed run left in use
// is rebuilt. Either way the table is sound and holds every file once.
TEST(StorageFaults, AKilledRunLeavesNoRecordWithoutKeysAndNoFileTwice) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  constexpr int kFiles = 120;
  std::mt19937 random(28);  // fixed: a failure can be run again as it was
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
    for (int kill = 0; kill < 5; ++kill) {
      const int killAtMs = std::uniform_int_distribution<int>(20, 900)(random);
      SCOPED_TRACE("mode " + std::to_string(mode) + ", killed after " + std::to_string(killAtMs) + " ms");
      BbsTree tree(mode);
      for (int i = 0; i < kFiles; ++i) {
        char tic[24], file[24];
        std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
        std::snprintf(file, sizeof file, "K%07d.ZIP", i);
        tree.Receive(tic, i % 2 ? "UTILS" : "NODES", file, "file " + std::to_string(i));
      }
      {
        QuilProcess quil(tree.Root(), tree.Environment());
        std::this_thread::sleep_for(std::chrono::milliseconds(killAtMs));
        quil.Signal(SIGKILL);
        static_cast<void>(quil.Wait());
      }
      EXPECT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
      test::PythonResult check = test::IsamCheck(tree.Base());
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find("ok: " + std::to_string(kFiles) + " records"), std::string::npos) << check.output;
    }
  }
}

}  // namespace
}  // namespace quil
