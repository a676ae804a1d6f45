// Benchmark: the memory and time of reading a large QUIL.CFG.
//
//   bench_config_bench generate AREAS NODES DIR [link]   writes DIR/QUIL.CFG:
//       AREAS area blocks (a LOCAL line each) of NODES node lines, the same
//       NODES links in every area (three-word node lines; with "link", a
//       LINK line for each and node lines by address alone), and the
//       directories it names under DIR/c (drive C:)
//   bench_config_bench read DIR                   reads it as a run does and
//       prints the seconds and what was read
//
// Measure the read alone, with the maximum resident size:
//   /usr/bin/time -v build/bench_config_bench read /var/tmp/qcfg
// The target: memory in proportion to what the file says, so 10,000 areas
// of 1,000 node lines (10 M lines) within 1 GB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/config_reader.h"
#include "run/run.h"

namespace {

using Clock = std::chrono::steady_clock;

int Generate(long areas, long nodes, const std::filesystem::path& dir, bool linkLines) {
  for (const char* d : {"c/WC30", "c/IN", "c/INMAIL", "c/MAIL", "c/OUT", "c/OUTFILES", "c/OLD", "c/PASS"})
    std::filesystem::create_directories(dir / d);
  std::ofstream out(dir / "QUIL.CFG", std::ios::binary);
  out << "WILDCAT C:\\WC30\r\nINFILES C:\\IN\r\nINMAIL C:\\INMAIL\r\nMAIL C:\\MAIL\r\nOUTBOUND C:\\OUT\r\n"
         "OUTFILES C:\\OUTFILES\r\nOLDFILES C:\\OLD\r\nORIGZONE 2\r\nNETNODE 5020/9999\r\nBINKLEY\r\nCRC ON\r\n";
  char line[128];
  for (long n = 0; linkLines && n < nodes; ++n) {
    std::snprintf(line, sizeof line, "LINK 2:%ld/%ld PW%ld -\r\n", 5000 + n / 500, n % 500, n % 97);
    out << line;
  }
  for (long a = 0; a < areas; ++a) {
    std::snprintf(line, sizeof line, "AREA C:\\PASS ECHO%06ld P\r\nLOCAL POSTTOAREA FILEANN\r\n", a);
    out << line;
    for (long n = 0; n < nodes; ++n) {
      if (linkLines)
        std::snprintf(line, sizeof line, "2:%ld/%ld%s\r\n", 5000 + n / 500, n % 500, n == 0 ? " *" : "");
      else
        std::snprintf(line, sizeof line, "2:%ld/%ld PW%ld %s\r\n", 5000 + n / 500, n % 500, n % 97,
                      n == 0 ? "*" : "-");
      out << line;
    }
  }
  return out ? 0 : 1;
}

int Read(const std::filesystem::path& dir) {
  quil::platform::Environment env;
  env.Set("QUIL_DRIVE_C", (dir / "c").string());
  quil::Run run(env, dir.string());
  const auto start = Clock::now();
  const quil::ConfigFailure failure =
      quil::ReadConfiguration(run.fs, run.config, run.nodeLinks, [](std::string_view) {});
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!failure.ok()) {
    std::fprintf(stderr, "QUIL.CFG not read (%d): %s\n", failure.exitCode, failure.message.c_str());
    return 1;
  }
  std::printf("read: %.2f s, %zu areas, %zu node lines\n", seconds, run.config.areas.size(), run.nodeLinks.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "generate" && (argc == 5 || (argc == 6 && std::string_view(argv[5]) == "link")))
    return Generate(std::atol(argv[2]), std::atol(argv[3]), argv[4], argc == 6);
  if (what == "read" && argc == 3) return Read(argv[2]);
  std::fprintf(stderr, "usage: bench_config_bench generate AREAS NODES DIR [link] | read DIR\n");
  return 2;
}
