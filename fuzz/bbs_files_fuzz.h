// Shared by the MAKEWILD.DAT and FILEAREA.DAT fuzzers: a BBS tree in a
// private directory (state_fuzz_dir.h) as QUIL reads it, and the reading
// both targets run on it.
//
//   c/WC30/            MAKEWILD.DAT, FILEAREA.DAT
//   c/WC30/DB/         ALLFILES (an empty file database)
//   c/FILES/A1/, A2/   the directories of areas 1 and 2
//
// QUIL.CFG's areas name numbers 1, 2, 3 and 300 and a passthrough. The
// reading is the run's (MAKEWILD.DAT's record and the fields QUIL uses, the
// node number and the engine start its network type picks, each area's
// FILEAREA.DAT record and the directory it names, one record past the
// last) and the configuration check's (every record, every directory,
// ALLFILES opened read-only where MAKEWILD.DAT says). None of it may write:
// any change to the tree is a finding, as is a text longer than its field's
// room, a crash, sanitizer report, leak or hang.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "config/config_findings.h"
#include "fuzz/state_fuzz_dir.h"
#include "inbound/toss_paths.h"
#include "isam/create.h"
#include "isam/engine.h"
#include "tests/wildcat/bbs_files.h"
#include "wildcat/allfiles.h"
#include "wildcat/file_area.h"
#include "wildcat/make_wild.h"
#include "wildcat/node_number.h"
#include "wildcat/wildcat_check.h"

namespace quil::fuzz {

class BbsTree {
 public:
  explicit BbsTree(const char* name) : dir_(name) {
    for (const char* d : {"c/WC30/DB", "c/FILES/A1", "c/FILES/A2"}) std::filesystem::create_directories(dir_.Path(d));
    Run& run = dir_.GetRun();
    run.config.wildcat = "C:\\WC30\\";
    if (!isam::CreateTable(run.fs, "C:\\WC30\\DB\\ALLFILES", AllfilesShape()).ok()) ::abort();
    for (const char* number : {"1", "2", "3", "300", "P"})
      findings_.areas.push_back(AreaLine{std::string("AREA") + number, number, 1, ""});
  }

  // The files as a good BBS has them.
  static std::string GoodMakeWild() {
    test::MakeWildFields fields;
    fields.fileDbPath = "C:\\WC30\\DB\\";
    return test::MakeWildBytes(fields);
  }
  static std::string GoodFileArea() { return test::FileAreaBytes({"C:\\FILES\\A1\\", "C:\\FILES\\A2\\"}); }

  // Writes both files and reads them as described above.
  void ReadBoth(const std::string& makeWild, const std::string& fileArea) {
    Put(dir_.Path("c/WC30/MAKEWILD.DAT"), makeWild);
    Put(dir_.Path("c/WC30/FILEAREA.DAT"), fileArea);
    const std::map<std::string, std::string> before = Snapshot();
    Run& run = dir_.GetRun();

    MakeWildRecord record;
    if (LoadMakeWild(run.fs, run.config, record) == 0) {
      if (record.SysopFirstName().Size() > 15 || record.SysopLastName().Size() > 72) ::abort();
      if (record.UploaderName().size() > 15 + 1 + 72) ::abort();
      (void)record.FileDbPath();
      (void)record.FileDbMode();
      isam::Engine engine(run.fs);
      engine.StationNumber = NodeNumberFrom(run.env, record);
      std::uint32_t frames = 0;
      if (engine.IsamStartup(record.NetworkType(), isam::kMinimumFrames | 5000, 0, frames).ok())
        engine.IsamShutdown().Ignore();
    }

    FileAreaReader reader;
    for (long n : {1L, 2L, 3L, 300L, 0L}) {
      FileAreaRecord area;
      const platform::Status read = reader.Read(run.fs, run.config, n, area);
      if (!read.ok()) continue;
      if (area.AreaPath().Size() > 255) ::abort();
      (void)FullDirectoryText(run.fs, area.AreaPath().View());
    }

    Findings findings = findings_;
    CheckWildcatFiles(run.fs, run.config, findings);
    if (Snapshot() != before) ::abort();
  }

 private:
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    const std::string root = dir_.Path("c");
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      entries[it->path().string()] = it->is_regular_file() ? Get(it->path().string()) : "<dir>";
    return entries;
  }

  StateDir dir_;
  Findings findings_;
};

}  // namespace quil::fuzz
