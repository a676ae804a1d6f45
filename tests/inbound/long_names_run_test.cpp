// Whole runs of the quil program with files the BBS cannot hold as they
// come: names longer than 8.3 or with characters DOS refuses, and files of
// several GiB (sparse, so they cost no disk). Each ends tossed or refused
// with its reason, never held or left behind; a record names a file that
// exists; downlinks get the file under its own name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "run/run.h"
#include "tests/inbound/toss_tree.h"
#include "tests/wildcat/wctools_support.h"
#include "text/strings.h"
#include "wildcat/engine_start.h"
#include "inbound/file_db_stop.h"
#include "wildcat/file_database.h"
#include "wildcat/wildcat_state.h"

namespace quil {
namespace {

using test::BbsTree;
using test::Exists;
using test::ReadFile;

std::string Crc(std::string_view bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return text;
}

// The CRC of `size` zero bytes, without reading them.
std::string ZerosCrc(std::uint64_t size) {
  static const std::string block(1 << 20, '\0');
  const uLong blockCrc = crc32(0L, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::uint64_t done = 0; done < size; done += block.size())
    crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size()));
  char text[16];
  std::snprintf(text, sizeof text, "%08lX", crc);
  return text;
}

// A TIC from 1:234/6 naming `fileLine`, with `extra` lines after it.
void WriteTic(const BbsTree& tree, std::string_view ticName, std::string_view area, std::string_view fileLine,
              std::string_view crc, std::string_view extra = "") {
  test::WriteFile(tree.In(ticName), "Area " + std::string(area) + "\r\nOrigin 1:234/6\r\nFrom 1:234/6\r\nFile " +
                                        std::string(fileLine) + "\r\n" + std::string(extra) +
                                        "Desc A file with a long name\r\nCrc " + std::string(crc) +
                                        "\r\nPath 1:234/6 725000000 Mon Dec 21 12:00:00 2026 GMT\r\n"
                                        "Seenby 1:234/6\r\nPw SECRET\r\n");
}

struct TreeDatabase {
  std::unique_ptr<Run> run;
  WildcatState wildcat;
  explicit TreeDatabase(const BbsTree& tree) {
    platform::Environment env;
    env.Set("QUIL_DRIVE_C", tree.C(""));
    run = std::make_unique<Run>(env, tree.Root());
    run->config.wildcat = "C:\\WC30\\";
    EXPECT_TRUE(ReadMakeWild(run->fs, run->config, wildcat).ok());
    EXPECT_TRUE(ReadNodeNumber(*run, wildcat).ok());
    EXPECT_TRUE(OpenFileDatabase(*run, run->fs, wildcat).ok());
  }
  ~TreeDatabase() {
    CloseFileDatabase(*run, wildcat);
    run->CloseDownEngine();
  }
  std::optional<FileDbRecord> Find(std::string_view name) {
    std::int32_t recNo = 0;
    FileDbRecord r;
    if (!FoundOrStop(*run, wildcat, LookUpFileName(*run, wildcat, name, recNo)) ||
        !FetchFileRecord(wildcat, recNo, r).ok())
      return std::nullopt;
    return r;
  }
};

std::vector<std::string> TicsIn(const std::string& dir) {
  std::vector<std::string> texts;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".TIC") texts.push_back(ReadFile(e.path().string()));
  return texts;
}

bool SameInode(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
}

bool InfilesHoldsOnly(const BbsTree& tree, const std::vector<std::string>& allowed) {
  for (const auto& e : std::filesystem::directory_iterator(tree.C("In"))) {
    const std::string name = e.path().filename().string();
    if (name != ".keep" && std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      ADD_FAILURE() << "left in INFILES: " << name;
      return false;
    }
  }
  return true;
}

TEST(LongNamesRun, EachNameEndsTossedUnderADosNameOrPassedThroughUnderItsOwn) {
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  BbsTree tree(0, 0, /*binkley=*/true);
  struct Case {
    std::string ticName, area, onDisk, fileLine, extra, dosName;  // dosName empty: passthrough
  };
  const std::string n40 = "A_forty_character_long_name_of_a_file.gz";
  const std::string n200 = std::string(191, 'x') + "_long.tar";
  const std::string passing = "The_forty_character_name_of_a_pass.tgz.z";
  const std::vector<Case> cases = {
      // 13 to 15 characters were once cut to a name no file had.
      {"TK000001.TIC", "UTILS", "NODELIST24.Z", "NODELIST24.Z", "", "NODELI~1.Z"},
      // 21 characters were once held for a week, then refused, the file left.
      {"TK000002.TIC", "UTILS", "release-notes-v21.txt", "release-notes-v21.txt", "", "RELEAS~1.TXT"},
      {"TK000003.TIC", "NODES", n40, n40, "", "A_FORT~1.GZ"},
      {"TK000004.TIC", "UTILS", n200, n200, "", "XXXXXX~1.TAR"},
      // The sender's own short name with the long one, the file under the
      // long one: the BBS takes the short name.
      {"TK000005.TIC", "UTILS", "Release Notes v2.txt", "RELNOT~1.TXT", "Fullname Release Notes v2.txt\r\n",
       "RELNOT~1.TXT"},
      // A character DOS refuses.
      {"TK000006.TIC", "UTILS", "c++.zip", "c++.zip", "", "C~1.ZIP"},
      {"TK000007.TIC", "FIDONEWS", passing, passing, "", ""},
  };
  // An earlier file holds the first DOS name the 21-character one would get.
  test::WriteFile(tree.C("Wc30/Files/Util/RELEAS~1.TXT"), "an older file of that name");
  // Its own name in INFILES would be RELEAS~2.TXT otherwise: the database
  // knows that one, so the file gets the next.
  {
    TreeDatabase db(tree);
    FileDbRecord r;
    r.fileName = "RELEAS~2.TXT";
    r.areaNumber = 2;
    ASSERT_TRUE(FoundOrStop(*db.run, db.wildcat, AddFileRecord(*db.run, db.wildcat, r)));
  }
  for (const Case& c : cases) {
    test::WriteFile(tree.In(c.onDisk), "bytes of " + c.onDisk);
    WriteTic(tree, c.ticName, c.area, c.fileLine, Crc("bytes of " + c.onDisk), c.extra);
  }
  const std::string dos21 = "RELEAS~3.TXT";

  ASSERT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  InfilesHoldsOnly(tree, {});

  TreeDatabase db(tree);
  const std::string flow = ReadFile(tree.C("Outbound/00ea0007.flo"));
  const std::vector<std::string> tics = TicsIn(tree.C("OutFiles"));
  ASSERT_EQ(tics.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDisk);
    const std::string own = c.onDisk;
    const bool toArea = !c.dosName.empty();
    const std::string dos = c.ticName == "TK000002.TIC" ? dos21 : c.dosName;
    const std::string areaDir = c.area == "NODES" ? "Wc30/Files/NodeList/" : "Wc30/Files/Util/";
    // Downlinks get it under its own name, named so in File and Lfile.
    const bool named = std::any_of(tics.begin(), tics.end(), [&](const std::string& t) {
      return t.find("\r\nFile " + own + "\r\nLfile " + own + "\r\n") != std::string::npos;
    });
    EXPECT_TRUE(named);
    // The mailer sends the link's spool copy under the file's own name.
    std::string spooled;
    for (const std::string& line : test::CrLfLines(flow))
      if (line.starts_with("^" + tree.C("OutFiles/SPOOL/")) && line.ends_with("/" + own)) spooled = line.substr(1);
    ASSERT_FALSE(spooled.empty());
    EXPECT_EQ(ReadFile(spooled), "bytes of " + own);
    if (!toArea) {
      // Passed on: once every link has its copy it is gone from its directory.
      EXPECT_FALSE(test::Exists(tree.C("Pass/FidoNews/" + own)));
      continue;
    }
    const std::string placed = tree.C(areaDir + dos);
    EXPECT_EQ(ReadFile(placed), "bytes of " + own);
    EXPECT_NE(log.find(" FILE " + dos + " has been tossed to area "), std::string::npos);
    EXPECT_NE(log.find("      Name : " + own + "\r\n"), std::string::npos);
    auto record = db.Find(dos);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileName.Str(), dos);
    const std::uint16_t length = record->longDescLength;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->longDescription), length).substr(0, 11 + own.size()),
              "Long name: " + own);
    // A hard link: no copy.
    EXPECT_TRUE(SameInode(spooled, placed));
  }
  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/Util/RELEAS~1.TXT")), "an older file of that name");
  // The announcement names the file the BBS holds.
  std::string packets;
  for (const auto& e : std::filesystem::directory_iterator(tree.C("InMail"))) packets += ReadFile(e.path().string());
  EXPECT_NE(packets.find("Filename: NODELI~1.Z"), std::string::npos);
  EXPECT_NE(packets.find("Filename: " + dos21), std::string::npos);

  CloseFileDatabase(*db.run, db.wildcat);

  // A new version under the same long name finds the old one under the
  // DOS name the database gave it: the old copy goes to OLDFILES, one
  // record stays.
  std::filesystem::last_write_time(tree.C("Wc30/Files/Util/" + dos21),
                                   std::filesystem::last_write_time(tree.C("Wc30/Files/Util/" + dos21)) -
                                       std::chrono::hours(24 * 400));
  test::WriteFile(tree.In("release-notes-v21.txt"), "version two");
  WriteTic(tree, "TK000008.TIC", "UTILS", "release-notes-v21.txt", Crc("version two"));
  ASSERT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  InfilesHoldsOnly(tree, {});
  EXPECT_EQ(ReadFile(tree.C("Wc30/Files/Util/" + dos21)), "version two");
  EXPECT_EQ(ReadFile(tree.C("OldFiles/" + dos21)), "bytes of release-notes-v21.txt");
  EXPECT_FALSE(Exists(tree.C("Wc30/Files/Util/RELEAS~4.TXT")));
  if (test::WctoolsAvailable()) {
    test::PythonResult check = test::IsamCheck(tree.Base());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("ok: 7 records"), std::string::npos) << check.output;
  }
}

// Sizes past 32 bits: a BBS area refuses a file its database cannot
// record, a passthrough area takes it and forwards it with its true size.
TEST(LongNamesRun, FilesOfSeveralGibibytesKeepTheirSizes) {
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  BbsTree tree(0, 0, /*binkley=*/true);
  constexpr std::uint64_t k3GiB = 3ull << 30, k5GiB = 5ull << 30;
  auto sparse = [&](const std::string& name, std::uint64_t size) {
    test::WriteFile(tree.In(name), "");
    ASSERT_EQ(truncate(tree.In(name).c_str(), static_cast<off_t>(size)), 0);
  };
  sparse("big3.iso", k3GiB);
  sparse("big5.iso", k5GiB);
  WriteTic(tree, "TK000001.TIC", "UTILS", "BIG3.ISO", ZerosCrc(k3GiB), "Size 3221225472\r\n");
  WriteTic(tree, "TK000002.TIC", "FIDONEWS", "BIG5.ISO", ZerosCrc(k5GiB), "Size 5368709120\r\n");
  // 4 GiB and 10 bytes claimed, 10 bytes here: the rest is still coming,
  // which a size cut to 32 bits would not tell.
  test::WriteFile(tree.In("coming.iso"), "ten bytes.");
  WriteTic(tree, "TK000003.TIC", "FIDONEWS", "COMING.ISO", ZerosCrc(0), "Size 4294967306\r\n");

  ASSERT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_NE(log.find("    * BIG3.ISO has 3,221,225,472 bytes, more than the file database can record - refused"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("      Size : 5,368,709,120\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("    * Held : waiting for COMING.ISO"), std::string::npos) << log;
  // Refused with its reason: the control file renamed beside its file.
  InfilesHoldsOnly(tree, {"TK000001.BFF", "big3.iso", "TK000003.TIC", "coming.iso"});
  EXPECT_EQ(std::filesystem::file_size(tree.In("big3.iso")), k3GiB);
  // Passed on: the link's spool copy holds it.
  std::uint64_t spooled = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(tree.C("OutFiles/SPOOL")))
    if (e.path().filename() == "BIG5.ISO") spooled = std::filesystem::file_size(e.path());
  EXPECT_EQ(spooled, k5GiB);
  EXPECT_FALSE(test::Exists(tree.C("Pass/FidoNews/BIG5.ISO")));
  const std::vector<std::string> tics = TicsIn(tree.C("OutFiles"));
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_NE(tics[0].find("\r\nSize 5368709120\r\n"), std::string::npos) << tics[0];
  // Remembered with its size for the duplicate check.
  EXPECT_NE(ReadFile(tree.dir.Sub("QUILDUPE.DAT")).find("\t5368709120\t"), std::string::npos);
  TreeDatabase db(tree);
  EXPECT_FALSE(db.Find("BIG3.ISO"));
}

std::string HtickBinary() {
  const char* source = std::getenv("QUIL_SOURCE_DIR");
  return std::string(source != nullptr && *source != '\0' ? source : QUIL_SOURCE_DIR) + "/../shared/peers/bin/htick";
}

// A downlink that is another tosser: what QUIL forwards, delivered as a
// mailer would (each file under the name it was queued by), is tossed by it
// under each file's own name, waited for by nothing and refused by nothing.
TEST(LongNamesRun, AnHtickDownlinkTossesEveryFileUnderItsOwnName) {
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  const std::string htick = HtickBinary();
  if (access(htick.c_str(), X_OK) != 0) GTEST_SKIP() << "the htick peer is not at " << htick;
  BbsTree tree(0, 0, /*binkley=*/true);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"UTILS", "FOO.ZIP"},
      {"UTILS", "release-notes-v21.txt"},
      {"NODES", "A_forty_character_long_name_of_a_file.gz"},
      {"UTILS", std::string(191, 'x') + "_long.tar"},
      {"FIDONEWS", "The_forty_character_name_of_a_pass.tgz.z"},
  };
  int n = 0;
  for (const auto& [area, name] : files) {
    test::WriteFile(tree.In(name), "bytes of " + name);
    WriteTic(tree, "TK00000" + std::to_string(++n) + ".TIC", area, name, Crc("bytes of " + name));
  }
  ASSERT_EQ(test::RunQuilOnce(tree), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));

  // The downlink 1:234/7, linked to QUIL (1:234/5) with password PW7.
  const std::string d = tree.dir.Sub("down/");
  for (const char* sub : {"in.ns", "in", "in.local", "out", "tmp.in", "tmp.out", "log", "dupe", "pass", "fa",
                          "ticout", "busy", "msg"})
    std::filesystem::create_directories(d + sub);
  std::string cfg = "name Downlink\nsysop Downlink Sysop\naddress 1:234/7\ninbound " + d + "in.ns\nprotinbound " + d +
                    "in\nlocalinbound " + d + "in.local\noutbound " + d + "out\ntempinbound " + d +
                    "tmp.in\ntempoutbound " + d + "tmp.out\nlogfiledir " + d + "log\nloglevels 0-9A-Za-z\n" +
                    "dupehistorydir " + d + "dupe\npassFileAreaDir " + d + "pass\nFileAreaBaseDir " + d +
                    "fa\nticOutbound " + d + "ticout\nbusyFileDir " + d + "busy\nnetmailarea NETMAIL " + d +
                    "msg/netmail -b squish\nbadarea BAD " + d + "msg/bad -b squish\ndupearea DUPE " + d +
                    "msg/dupe -b squish\nlink QUIL\naka 1:234/5\npassword PW7\n";
  for (const char* area : {"UTILS", "NODES", "FIDONEWS"}) {
    std::filesystem::create_directories(d + "fa/" + area);
    cfg += "filearea " + std::string(area) + " " + d + "fa/" + area + " -a 1:234/7 1:234/5\n";
  }
  test::WriteFile(d + "fido.cfg", cfg);
  // Delivered: every flow line's file, under its base name.
  std::size_t delivered = 0;
  for (std::string line : test::CrLfLines(ReadFile(tree.C("Outbound/00ea0007.flo")))) {
    if (!line.empty() && (line[0] == '#' || line[0] == '^')) line.erase(0, 1);
    if (line.empty()) continue;
    std::filesystem::copy_file(line, d + "in/" + std::filesystem::path(line).filename().string());
    ++delivered;
  }
  ASSERT_EQ(delivered, 2 * files.size());
  ASSERT_EQ(std::system(("'" + htick + "' -c '" + d + "fido.cfg' toss >/dev/null 2>&1").c_str()), 0);

  const std::string log = ReadFile(d + "log/htick.log");
  for (const auto& [area, name] : files)
    EXPECT_EQ(ReadFile(d + "fa/" + area + "/" + name), "bytes of " + name) << name << "\n" << log;
  // Nothing left waiting or refused: no TIC and no file in its inbound.
  for (const auto& e : std::filesystem::directory_iterator(d + "in"))
    ADD_FAILURE() << "left in the downlink's inbound: " << e.path().filename() << "\n" << log;
  EXPECT_EQ(log.find("has not been received"), std::string::npos) << log;
}

}  // namespace
}  // namespace quil
