// quildb: the sysop's tool for the file database table (and for tests).
//
//   quildb create BASE          an empty table shaped like ALLFILES (its
//                               folder made when missing)
//   quildb check BASE           every structure walked, and every record's
//        [--stations N|any]     six keys against the index (not with
//        [--structure]          --structure: for tables whose keys are not
//                               the ALLFILES keys); problems listed, exit
//                               status 1 when there are any.
//                               The dialog file must be clean: 1 byte, or
//                               the shared layout for MaxStation N (250,
//                               or any station count); a journal left by
//                               a stopped process is reported. The files
//                               are read in bounded pieces, whatever their
//                               size or their headers' claims
//   quildb rebuild BASE         the index (all six keys of every record)
//                               and a clean dialog file made anew from the
//                               data file; every record is kept. Run it
//                               while no station works on the table
//   quildb list BASE            records and their keys
//   quildb find BASE NAME       the record of a file name (key 1); with
//                               DOS wildcards (GAME*, *.ZIP) every match
//        [--raw] [--key N]      ... or of a raw key text on key N
//   quildb --help               this text
//
// BASE is the table's name without extension, as the BBS's configuration
// gives it (C:\WC30\ALLFILES, or a host path). Only create and rebuild
// write. This file only parses the command line; the work is in isam/.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cmd/quildb_wildcat.h"
#include "wildcat/allfiles.h"
#include "isam/check.h"
#include "isam/create.h"
#include "isam/engine.h"
#include "isam/rebuild.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace {

using quil::isam::Engine;
using quil::isam::IsamFileSet;

constexpr int kExitOk = 0, kExitFault = 1, kExitUsage = 2;

constexpr const char* kUsage =
    "usage: quildb create [--force] BASE\n"
    "       quildb check BASE [--stations N|any] [--structure]\n"
    "       quildb rebuild BASE\n"
    "       quildb list BASE\n"
    "       quildb find BASE NAME [--raw] [--key N]\n"
    "       quildb wildcat DIR\n"
    "       quildb init-wildcat DIR DBDIR AREADIR...\n"
    "       quildb --help\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "BASE is the file database without extension (BASE.DAT, BASE.IX, BASE.DIA).\n"
      "  create   an empty table shaped like ALLFILES; a table that is there\n"
      "           already is kept unless --force is given\n"
      "  check    walks every structure and tests every record's six keys against\n"
      "           the index (--structure: the structures only); lists the problems\n"
      "           (exit status 1 when there are any)\n"
      "  rebuild  makes the index and a clean dialog file anew from the data file,\n"
      "           keeping every record; run it while no station works on the table\n"
      "  list     every record with its keys\n"
      "  find     the record of a file name (DOS wildcards * and ? list every match),\n"
      "           or of a raw key text on key N\n"
      "  wildcat  what QUIL reads of MAKEWILD.DAT and FILEAREA.DAT in DIR\n"
      "  init-wildcat  makes MAKEWILD.DAT and FILEAREA.DAT for a test or demo system\n",
      stdout);
  return kExitOk;
}

std::string Hex(std::string_view s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// An engine with a table open read-only. Network type 2 makes the engine
// expect the station slots of a table the BBS shares (250 stations), so a
// table in use by the BBS opens; a read-only open takes no locks. A BBS of
// network type 0 keeps the slots of one station: such a dialog file opens
// with an engine of that type.
struct ReadOnlyTable {
  Engine engine;
  IsamFileSet set = nullptr;
  quil::platform::Status opened;
  explicit ReadOnlyTable(const quil::platform::FileSystem& fs) : engine(fs) {}

  // Opened as a station of its own (250), so that its reads can take the
  // read lock; a table whose dialog file a read-only station cannot use
  // (none yet, or a journal to roll back) is opened without.
  bool Open(const std::string& base, bool quiet = false) {
    for (bool shared : {true, false}) {
      for (std::uint8_t type : {2, 0}) {
        if (engine.Started()) engine.IsamShutdown().Ignore();  // nothing is open between the tries
        engine.StationNumber = 250;
        std::uint32_t frames = 0;
        opened = engine.IsamStartup(type, quil::isam::kMinimumFrames | 5000, 0, frames);
        if (opened.ok() && !engine.ChainBufferAllocate(512).ok())
          opened = quil::platform::Status::Coded("ChainBufferAllocate", quil::isam::kBufferTooSmall);
        if (opened.ok()) opened = engine.IsamOpen(set, base, {.readOnly = true, .shared = shared});
        if (opened.Code() != quil::isam::kReadOnlyDialog) break;
      }
      if (opened.ok()) break;
    }
    if (!opened.ok()) {
      if (!quiet)
        std::fprintf(stderr, "quildb: cannot open %s: engine status %d (DOS error %d)\n",
                     base.c_str(), opened.Code(), opened.Dos());
      return false;
    }
    return true;
  }
  // Open, waited for while a writer has the table (its open byte locked,
  // or the data file marked in use for its changes) for up to 5 seconds;
  // quiet, as a table that will not open is checked as its files stand.
  bool OpenWaiting(const std::string& base) {
    for (int tries = 0; tries < 50; ++tries) {
      if (Open(base, true)) return true;
      if (quil::isam::FailureKindOf(static_cast<std::uint16_t>(opened.Code())) != quil::isam::FailureKind::kBusy &&
          opened.Code() != quil::isam::kIndexOpenOrInUse)
        return false;
      quil::platform::Clock::SleepMs(100);
    }
    return false;
  }
  // The read lock, waited for while a writer holds the table (up to a
  // minute): what is read under it is a state no writer is changing.
  bool HoldRead() {
    quil::platform::Status held;
    for (int tries = 0; tries < 600; ++tries) {
      held = engine.IsamAcquireRead(set);
      if (held.ok() || quil::isam::FailureKindOf(static_cast<std::uint16_t>(held.Code())) != quil::isam::FailureKind::kBusy)
        break;
      quil::platform::Clock::SleepMs(100);
    }
    if (held.ok()) return true;
    std::fprintf(stderr, "quildb: cannot take the read lock of the table: engine status %d\n", held.Code());
    return false;
  }
  // Only read: closing loses nothing, whatever the engine says.
  ~ReadOnlyTable() {
    if (set != nullptr) engine.IsamClose(set).Ignore();
    if (engine.Started()) engine.IsamShutdown().Ignore();
  }
};

std::string FetchRecord(ReadOnlyTable& t, std::int32_t recNo, quil::platform::Status& fetched) {
  std::vector<std::uint8_t> buf(65520);
  std::uint16_t length = 0;
  fetched = t.engine.ChainRecordFetch(t.set, recNo, buf, length);
  return std::string(reinterpret_cast<const char*>(buf.data()), length);
}

int Create(const quil::platform::FileSystem& fs, const std::string& base, bool force) {
  // A table holds the BBS's whole file list: replacing it is never a
  // side effect of a command typed twice.
  if (!force && (fs.FileExists(base + ".DAT") || fs.FileExists(base + ".IX"))) {
    std::fprintf(stderr, "quildb: %s is there already; quildb create --force %s makes it anew, empty\n",
                 base.c_str(), base.c_str());
    return kExitFault;
  }
  // The table's folder is made as it is named, as the BBS's installer would.
  if (const std::size_t slash = base.find_last_of("/\\"); slash != std::string::npos && slash > 0) {
    if (int err = quil::MakeDirectories(fs, base.substr(0, slash))) {
      std::fprintf(stderr, "quildb: cannot make the folder of %s: DOS error %d\n", base.c_str(), err);
      return kExitFault;
    }
  }
  int err = quil::isam::CreateTable(fs, base, quil::AllfilesShape()).Dos();
  if (err != 0) {
    std::fprintf(stderr, "quildb: cannot create %s: DOS error %d\n", base.c_str(), err);
    return kExitFault;
  }
  return kExitOk;
}

// Without --stations the clean layouts of both kinds of system pass: the
// BBS's 250 stations and the one slot a single-user system keeps.
int Check(const quil::platform::FileSystem& fs, const std::string& base, int maxStation,
          bool stationsGiven, bool structureOnly) {
  // Under the read lock when the table opens (a damaged one is checked
  // as its files stand): a writer's half-made change is no fault.
  ReadOnlyTable table(fs);
  if (table.OpenWaiting(base) && !table.HoldRead()) return kExitFault;
  quil::isam::TableKeys keys;
  if (!structureOnly) keys = quil::AllfilesKeys();
  const quil::isam::TableSnapshot t = quil::isam::ReadTable(
      fs, base, {.maxStation = maxStation, .singleStationToo = !stationsGiven, .keepContents = false,
                 .tableKeys = keys});
  for (const std::string& p : t.problems) std::printf("%s\n", p.c_str());
  if (!t.problems.empty()) return kExitFault;
  std::printf("ok: %lld records, keys:", static_cast<long long>(t.records));
  for (std::size_t k = 0; k < t.keys.size(); ++k) {
    std::printf(" %zu=%lld", k + 1, static_cast<long long>(t.keys[k].treeEntries));
  }
  std::printf("\n");
  return kExitOk;
}

int Rebuild(const quil::platform::FileSystem& fs, const std::string& base) {
  const quil::isam::RebuildReport r =
      quil::isam::RebuildTable(fs, base, quil::AllfilesShape(), quil::AllfilesKeys());
  for (const std::string& n : r.notes) std::printf("%s\n", n.c_str());
  for (const std::string& p : r.problems) std::printf("%s\n", p.c_str());
  if (!r.rebuilt) return kExitFault;
  std::printf("rebuilt: %lld records, %lld key entries, %lld section(s) freed\n",
              static_cast<long long>(r.records), static_cast<long long>(r.entries),
              static_cast<long long>(r.freed));
  return r.problems.empty() ? kExitOk : kExitFault;
}

// Fetches every record of the snapshot's table in record order and hands
// each to `visit` with its number; a record that cannot be read is named
// and passed over, and makes the result kExitFault.
template <typename Visit>
int ForEachRecord(ReadOnlyTable& table, const quil::isam::TableSnapshot& t, Visit visit) {
  int status = kExitOk;
  for (const auto& [recNo, sections] : t.chains) {
    quil::platform::Status fetched;
    std::string record = FetchRecord(table, recNo, fetched);
    if (!fetched.ok()) {
      std::printf("%6d  cannot be read: engine status %d\n", recNo, fetched.Code());
      status = kExitFault;
      continue;
    }
    visit(recNo, record);
  }
  return status;
}

int List(const quil::platform::FileSystem& fs, const std::string& base) {
  ReadOnlyTable table(fs);
  if (!table.OpenWaiting(base) && !table.Open(base)) return kExitFault;
  if (!table.HoldRead()) return kExitFault;
  quil::isam::TableSnapshot t = quil::isam::ReadTable(fs, base, {.allowInUse = true});
  std::map<std::int32_t, std::vector<std::string>> keysOf;
  for (std::size_t k = 0; k < t.keys.size(); ++k) {
    for (const auto& e : t.keys[k].entries) {
      keysOf[e.record].push_back("key " + std::to_string(k + 1) + " " + Hex(e.key));
    }
  }
  return ForEachRecord(table, t, [&](std::int32_t recNo, const std::string& record) {
    std::printf("%6d  %s\n", recNo, quil::DescribeFileRecord(record).c_str());
    for (const std::string& k : keysOf[recNo]) std::printf("        %s\n", k.c_str());
  });
}

// The records whose file names match a DOS wildcard (GAME*, *.ZIP, ?AB.*),
// in record order; exit status 1 when none does.
int FindMatching(const quil::platform::FileSystem& fs, ReadOnlyTable& table, const std::string& base,
                 const std::string& pattern) {
  quil::isam::TableSnapshot t = quil::isam::ReadTable(fs, base, {.allowInUse = true});
  int found = 0;
  const int status = ForEachRecord(table, t, [&](std::int32_t recNo, const std::string& record) {
    if (!quil::platform::WildcardMatch(pattern, quil::StoredFileName(record))) return;
    std::printf("%6d  %s\n", recNo, quil::DescribeFileRecord(record).c_str());
    ++found;
  });
  if (found == 0) {
    std::printf("no file name matches %s\n", pattern.c_str());
    return kExitFault;
  }
  return status;
}

int Find(const quil::platform::FileSystem& fs, const std::string& base, const std::string& name,
         bool raw, int keyNo) {
  ReadOnlyTable table(fs);
  if (!table.Open(base)) return kExitFault;
  if (!raw && name.find_first_of("*?") != std::string::npos) return FindMatching(fs, table, base, name);
  std::string key = raw ? name : quil::FileNameKey(name);
  std::int32_t recNo = 0;
  if (quil::platform::Status found = table.engine.IsamLookupKey(table.set, keyNo, recNo, key); !found.ok()) {
    std::printf("not found (engine status %d)\n", found.Code());
    return kExitFault;
  }
  quil::platform::Status fetched;
  std::string record = FetchRecord(table, recNo, fetched);
  if (!fetched.ok()) {
    std::printf("%6d  cannot be read: engine status %d\n", recNo, fetched.Code());
    return kExitFault;
  }
  std::printf("%6d  %s\n", recNo, quil::DescribeFileRecord(record).c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) return Help();
  bool raw = false;
  bool structureOnly = false;
  bool force = false;
  int keyNo = 1;
  int maxStation = 250;
  bool stationsGiven = false;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--stations" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      maxStation = n == "any" ? -1 : std::atoi(n.c_str());
      stationsGiven = true;
      const bool number = !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
      if (n != "any" && (!number || maxStation > 250)) return Usage();
    } else if (args[i] == "--force") {
      force = true;
    } else if (args[i] == "--structure") {
      structureOnly = true;
    } else if (args[i] == "--raw") {
      raw = true;
    } else if (args[i] == "--key" && i + 1 < args.size()) {
      keyNo = std::atoi(args[++i].c_str());
      raw = true;
    } else {
      words.push_back(args[i]);
    }
  }
  quil::platform::Environment env = quil::platform::Environment::FromProcess();
  quil::platform::FileSystem fs(env);
  if (!words.empty() && quil::IsWildcatCommand(words[0])) return quil::RunWildcatCommand(fs, words);
  if (words.size() < 2) return Usage();
  const std::string& command = words[0];
  const std::string& base = words[1];
  if (command == "create" && words.size() == 2) return Create(fs, base, force);
  if (command == "check" && words.size() == 2) return Check(fs, base, maxStation, stationsGiven, structureOnly);
  if (command == "rebuild" && words.size() == 2) return Rebuild(fs, base);
  if (command == "list" && words.size() == 2) return List(fs, base);
  if (command == "find" && words.size() == 3) return Find(fs, base, words[2], raw, keyNo);
  return Usage();
}
