// Benchmark: whole inbound runs of the quil program, TIC to announcement.
//
// Generates N TIC files over M areas, each area linked to K systems
// besides the sender, with files of 1 KiB to 256 KiB and correct CRCs,
// under a BBS tree whose QUIL.CFG, MAKEWILD.DAT and FILEAREA.DAT hold DOS
// paths, and runs the quil binary (beside this program) over it in
// BINKLEY and in FIDO mode. Reports TICs per second and the cost per
// forwarded target. In the same run a floor program does only the work no
// tosser can avoid (read each file once for its CRC, one rename per file,
// K control files and K flow-file lines per file) on the same workload,
// and QUIL's time is given as a ratio to it. Then the cost per TIC at
// N = 100 and N = 10,000, on an empty ALLFILES and on one holding 100,000
// records, to show that no step grows with the work already done.
//
// Targets: ratio under 3 for N = 1,000, K = 10; cost per TIC at 10,000
// within 1.5x of the cost at 100, also with 100,000 records.
//
// Run by hand: bench_toss_bench [--quick] [--dir DIR]
//   --quick   smaller figures (N = 200, and 2,000 for the scale runs)
//
// The figures of the performance issue's table (the shared kit's workloads
// and floor, interleaved, with system calls per received TIC) come from
// bench/toss_table.py instead; see bench/README.md.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "inbound/file_db_stop.h"
#include "isam/create.h"
#include "run/run.h"
#include "wildcat/engine_start.h"
#include "wildcat/file_database.h"
#include "wildcat/make_wild.h"
#include "wildcat/wildcat_state.h"
#include "wildcat/allfiles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string g_quil;  // the quil binary

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void PutText(std::string& buf, std::size_t offset, const std::string& text) {
  buf[offset] = static_cast<char>(text.size());
  buf.replace(offset + 1, text.size(), text);
}

struct Workload {
  int n = 1000;       // TICs
  int m = 10;         // areas
  int k = 10;         // linked systems per area besides the sender
  int records = 0;    // records in ALLFILES before the run
  bool binkley = true;
  int maxKib = 256;
};

// The tree: c/ is drive C:.
//   C:\WC30\ (MAKEWILD.DAT, FILEAREA.DAT, DB\ALLFILES), C:\FILES\Ann\ areas,
//   C:\IN\, C:\INMAIL\, C:\MAIL\, C:\OUTFILES\, C:\OLDFILES\, C:\OUTBOUND\.
struct Tree {
  fs::path root;
  fs::path C(const std::string& rel) const { return root / "c" / rel; }
};

std::string AreaDir(int a) {
  char name[16];
  std::snprintf(name, sizeof name, "A%02d", a);
  return name;
}

void LayOut(const Tree& t, const Workload& w) {
  fs::remove_all(t.root);
  for (const char* d : {"Wc30/Db", "In", "InMail", "Mail", "OutFiles", "OldFiles", "Outbound"})
    fs::create_directories(t.C(d));
  std::string makewild(5379, '\0');
  PutText(makewild, 6, "JOHN");
  PutText(makewild, 22, "SYSOP");
  PutText(makewild, 95, "C:\\WC30\\DB\\");
  WriteBytes(t.C("Wc30/MAKEWILD.DAT"), makewild);
  std::string fileArea;
  std::string cfg =
      "WILDCAT C:\\WC30\\\r\nINFILES C:\\IN\\\r\nINMAIL C:\\INMAIL\\\r\nMAIL C:\\MAIL\\\r\n"
      "OUTFILES C:\\OUTFILES\\\r\nOLDFILES C:\\OLDFILES\\\r\nOUTBOUND C:\\OUTBOUND\\\r\n"
      "ORIGZONE 1\r\nNETNODE 1/100\r\nCRC\r\n";
  cfg += w.binkley ? "BINKLEY\r\n" : "FIDO\r\n";
  for (int a = 1; a <= w.m; ++a) {
    fs::create_directories(t.C("Files/" + AreaDir(a)));
    std::string record(303, '\0');
    PutText(record, 31, "C:\\FILES\\" + AreaDir(a) + "\\");
    fileArea += record;
    cfg += "AREA C:\\FILES\\" + AreaDir(a) + " ECHO" + std::to_string(a) + " " + std::to_string(a) +
           "\r\nLOCAL POSTTOAREA FILEANN\r\n1:1/1 SECRET *\r\n";
    for (int k = 1; k <= w.k; ++k) cfg += "1:2/" + std::to_string(k) + " PW" + std::to_string(k) + " -\r\n";
  }
  WriteBytes(t.C("Wc30/FILEAREA.DAT"), fileArea);
  WriteBytes(t.root / "QUIL.CFG", cfg);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> size(1024, w.maxKib * 1024);
  std::string data;
  for (int i = 0; i < w.n; ++i) {
    data.resize(static_cast<std::size_t>(size(random)));
    for (std::size_t j = 0; j < data.size(); j += 64) data[j] = static_cast<char>(random());
    char file[24], tic[24], crc[16];
    std::snprintf(file, sizeof file, "f%07d.zip", i);
    std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
    std::snprintf(crc, sizeof crc, "%08lX", crc32(0L, reinterpret_cast<const Bytef*>(data.data()),
                                                  static_cast<uInt>(data.size())));
    WriteBytes(t.C("In/" + std::string(file)), data);
    std::string upper = file;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    WriteBytes(t.C("In/" + std::string(tic)),
               "Area ECHO" + std::to_string(i % w.m + 1) + "\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile " + upper +
                   "\r\nDesc Benchmark file number " + std::to_string(i) + "\r\nCrc " + crc +
                   "\r\nPath 1:1/1 725000000 Mon Dec 21 12:00:00 2026 GMT\r\nSeenby 1:1/1\r\nPw SECRET\r\n");
  }
}

// Puts `count` records into the tree's ALLFILES through the file database
// room, as earlier runs would have.
void Populate(const Tree& t, int count) {
  quil::platform::Environment env;
  env.Set("QUIL_DRIVE_C", t.C("").string());
  quil::Run run(env, t.root.string());
  quil::WildcatState wildcat;
  if (!quil::isam::CreateTable(run.fs, "C:\\WC30\\DB\\ALLFILES", quil::AllfilesShape()).ok()) std::abort();
  run.config.wildcat = "C:\\WC30\\";
  if (!quil::ReadMakeWild(run.fs, run.config, wildcat).ok()) std::abort();
  if (!quil::ReadNodeNumber(run, wildcat).ok()) std::abort();
  if (!quil::OpenFileDatabase(run, run.fs, wildcat).ok()) std::abort();
  for (int i = 0; i < count; ++i) {
    quil::FileDbRecord r;
    char name[24];
    std::snprintf(name, sizeof name, "OLD%07d.ZIP", i);
    r.fileName = name;
    r.areaNumber = static_cast<std::uint16_t>(i % 10 + 1);
    r.uploader = "JOHN SYSOP";
    r.description = "An earlier file";
    r.firstDate = r.secondDate = static_cast<std::uint16_t>(40000 + i % 3000);
    r.firstTime = r.secondTime = i % 86400;
    if (!quil::FoundOrStop(run, wildcat, quil::AddFileRecord(run, wildcat, r)))
      std::fprintf(stderr, "populate: %s was there already\n", name);
  }
  quil::CloseFileDatabase(run, wildcat);
  run.CloseDownEngine();
}

// Runs quil over the tree; its wall time in seconds (negative on failure).
double RunQuil(const Tree& t) {
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(t.root.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    std::string drive = "QUIL_DRIVE_C=" + t.C("").string();
    char* envp[] = {drive.data(), const_cast<char*>("WCNODEID=1"), const_cast<char*>("TZ=0"), nullptr};
    char* argv[] = {const_cast<char*>("quil"), nullptr};
    execve(g_quil.c_str(), argv, envp);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  double s = Seconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "quil ended with status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return -1;
  }
  return s;
}

// The unavoidable work: each file read once for its CRC, one rename into
// its area, and per target a control file and a flow-file line.
double RunFloor(const Tree& t, const Workload& w) {
  auto start = Clock::now();
  std::vector<char> buffer(256 * 1024);
  for (int i = 0; i < w.n; ++i) {
    char file[24];
    std::snprintf(file, sizeof file, "f%07d.zip", i);
    fs::path source = t.C("In/" + std::string(file));
    int fd = open(source.c_str(), O_RDONLY);
    uLong crc = crc32(0L, nullptr, 0);
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
    close(fd);
    fs::path target = t.C("Files/" + AreaDir(i % w.m + 1) + "/" + file);
    std::rename(source.c_str(), target.c_str());
    for (int k = 1; k <= w.k; ++k) {
      char control[64];
      std::snprintf(control, sizeof control, "F%07d%02d.TIC", i, k);
      std::string text = "Area ECHO\r\nFile " + std::string(file) + "\r\nCrc " + std::to_string(crc) +
                         "\r\nPw PW\r\n" + std::string(200, 'x') + "\r\n";
      int out = open(t.C("OutFiles/" + std::string(control)).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      (void)!write(out, text.data(), text.size());
      close(out);
      std::string line = "^" + target.string() + "\r\n^" + t.C("OutFiles/" + std::string(control)).string() + "\r\n";
      int flow = open(t.C("Outbound/0002000" + std::to_string(k) + ".flo").c_str(),
                      O_WRONLY | O_CREAT | O_APPEND, 0644);
      (void)!write(flow, line.data(), line.size());
      close(flow);
    }
  }
  return Seconds(Clock::now() - start);
}

double Measure(const Tree& t, const Workload& w) {
  LayOut(t, w);
  Populate(t, w.records);
  return RunQuil(t);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  fs::path base = fs::temp_directory_path() / "quil-toss-bench";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a == "--layout" && i + 2 < argc) {
      // Only lays the tree out (N TICs, K targets), for profiling a run by hand.
      Workload w;
      w.n = std::atoi(argv[i + 1]);
      w.k = std::atoi(argv[i + 2]);
      Tree t{base};
      LayOut(t, w);
      Populate(t, 0);
      std::printf("%s\n", t.root.c_str());
      return 0;
    }
    else if (a == "--dir" && i + 1 < argc) base = argv[++i];
  }
  g_quil = (fs::absolute(fs::path(argv[0])).parent_path() / "quil").string();
  if (access(g_quil.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "the quil binary is not beside this program: %s\n", g_quil.c_str());
    return 1;
  }
  Tree t{base};
  const int n = quick ? 200 : 1000;

  std::printf("Inbound runs: N = %d TICs over M = 10 areas, K = 10 targets each, files 1-256 KiB\n", n);
  double floorSeconds = 0;
  for (bool binkley : {true, false}) {
    Workload w;
    w.n = n;
    w.binkley = binkley;
    double s = Measure(t, w);
    if (s < 0) return 1;
    if (binkley) {
      LayOut(t, w);
      floorSeconds = RunFloor(t, w);
    }
    std::printf("  %-8s %7.2f s  %8.1f TICs/s  %7.3f ms per forwarded target  ratio to floor %.2f\n",
                binkley ? "BINKLEY" : "FIDO", s, w.n / s, 1000.0 * s / (w.n * w.k), s / floorSeconds);
  }
  std::printf("  floor    %7.2f s  (CRC read, rename, K control files and flow lines per file)\n",
              floorSeconds);

  const int big = quick ? 2000 : 10000;
  std::printf("Cost per TIC as the work grows (BINKLEY, M = 10, K = 2):\n");
  for (int records : {0, 100000}) {
    double perTic[2];
    int i = 0;
    for (int count : {100, big}) {
      Workload w;
      w.n = count;
      w.k = 2;
      w.records = records;
      double s = Measure(t, w);
      if (s < 0) return 1;
      perTic[i++] = s / count;
      std::printf("  N = %6d, %6d records in ALLFILES: %7.2f s, %6.3f ms per TIC\n", count, records, s,
                  1000.0 * s / count);
    }
    std::printf("  growth from N = 100 to N = %d: %.2fx\n", big, perTic[1] / perTic[0]);
  }
  fs::remove_all(t.root);
  return 0;
}
