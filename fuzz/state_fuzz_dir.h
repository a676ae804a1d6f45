// Shared by the state-file and BBS-file fuzzers: a private directory under
// /dev/shm or /tmp (removed at exit) that is a run's working directory, with drive C:
// mapped to its subdirectory "c", a run over it with a frozen clock, and
// the way an input becomes one of QUIL's checked-line files.
//
// Checked lines carry a CRC (run/checked_lines.h), which random bytes
// almost never match, so the fuzzer would seldom get past it. An input is
// therefore taken line by line (split at LF): a line that begins with '+'
// is written as a checked line whose TAB-separated fields are the rest of
// it, with its right CRC; any other line is written as it is, LF kept, and
// the last one without its LF when the input has none. So the fuzzer
// reaches both the fields of lines that check and the damage of those that
// do not.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/checked_lines.h"
#include "run/run.h"

namespace quil::fuzz {

class StateDir {
 public:
  explicit StateDir(const char* name) {
    // In memory where there is a tmpfs: the syncs of the flow files and
    // the queues would otherwise wait for the disk at every input.
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" : "/tmp/";
    std::string pattern = std::string(base) + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ::abort();
    root_ = new std::string(pattern);  // never destroyed: the removal at exit names it
    static const std::string* removed = root_;
    std::atexit([] { std::filesystem::remove_all(*removed); });
    std::filesystem::create_directories(*root_ + "/c");
    env_.Set("QUIL_DRIVE_C", *root_ + "/c");
    FreshRun();
  }

  // A run as a new process starts it: nothing the file system or the rooms
  // learnt from the last input (which removed what they knew) carries over.
  Run& FreshRun() {
    run_ = std::make_unique<Run>(env_, *root_);
    run_->clock = platform::Clock::Frozen(DateTime{2024, 3, 5, 14, 30, 0});
    run_->tzText = "0";
    return *run_;
  }

  const std::string& Root() const { return *root_; }
  std::string Path(std::string_view name) const { return *root_ + "/" + std::string(name); }
  Run& GetRun() { return *run_; }

  // Removes everything the last input left in the directory except `keep`.
  void Clear(const std::vector<std::string>& keep = {}) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(*root_, ec)) {
      const std::string name = e.path().filename().string();
      bool kept = name == "c";
      for (const std::string& k : keep) kept = kept || name == k;
      if (!kept) std::filesystem::remove_all(e.path(), ec);
    }
  }

 private:
  std::string* root_;
  platform::Environment env_;
  std::unique_ptr<Run> run_;
};

inline void Put(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) ::abort();
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) ::abort();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

inline std::string Get(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// The input as a checked-line file (see above).
inline std::string CheckedLinesOf(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string out;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = input.size();
    std::string_view line = input.substr(start, end - start);
    if (!line.empty() && line[0] == '+') {
      line.remove_prefix(1);
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string_view::npos; from = tab + 1)
        fields.emplace_back(line.substr(from, tab - from));
      fields.emplace_back(line.substr(from));
      out += CheckedLine(fields);
    } else {
      out.append(line);
      if (!last) out += '\n';
    }
    start = end + 1;
  }
  return out;
}

}  // namespace quil::fuzz
