// Test support for tossing: the BBS tree of the file database fixture plus
// INFILES (C:\IN\ on c/In), OLDFILES (C:\OLD\ on c/Old), OUTFILES
// (C:\OUT\ on c/Out), MAIL (C:\MAIL\ on c/Mail), a passthrough
// directory (C:\PASS\ on c/Pass) and NEWFILESLIST (C:\WC30\NEWFILES.LST),
// a received file with its TicRecord, and the accepting node line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/tic_record.h"
#include "inbound/file_db_stop.h"
#include "inbound/intake.h"
#include "inbound/toss_file.h"
#include "inbound/toss_journal.h"
#include "run/configuration.h"
#include "run/windows.h"
#include "tests/wildcat/db_fixture.h"
#include "text/pictures.h"

namespace quil::test {

inline std::uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  return PackDosDateTime(DateTime{y, mo, d, h, mi, s});
}

struct TossFixture : DbFixture {
  OutboundState outbound;
  AnnounceQueue announcements = AnnounceQueue::Read(run->fs, Path("QUILANN.QUE"));
  RunJournal journal = RunJournal::Read(run->fs, Path("QUIL.JNL"));
  Intake intake{wildcat, outbound, announcements, journal};
  TicRecord tic;
  NodeLink accepted;

  explicit TossFixture(std::uint8_t fileDbMode = 0) : DbFixture(fileDbMode) {
    for (const char* d : {"c/In", "c/Old", "c/Pass", "c/Out", "c/Mail"}) MakeDir(d);
    Configuration& c = run->config;
    c.infiles = "C:\\IN\\";
    c.oldfiles = "C:\\OLD\\";
    c.outfiles = "C:\\OUT\\";
    c.mail = "C:\\MAIL\\";
    c.newFilesList = "C:\\WC30\\NEWFILES.LST";
    c.origZone = "1";
    c.netNode = "234/5";
    accepted.areaName = "UTILS";
    accepted.address = "1:234/6";
    accepted.password = "SECRET";
    accepted.flags = "*";
    accepted.wcAreaNumber = "1";
    accepted.areaDirectory = "C:\\PASS\\";
    accepted.postToArea = "FILEANN";
    accepted.postToFrom = "QUIL File Echo";
  }

  std::string In(std::string_view name) const { return Path("c/In/" + std::string(name)); }
  std::string Area(int n, std::string_view name) const {
    return Path("c/Wc30/Files/Area" + std::to_string(n) + "/" + std::string(name));
  }
  std::string Old(std::string_view name) const { return Path("c/Old/" + std::string(name)); }

  // Puts a file on disk with a DOS date and time.
  void Put(const std::string& hostPath, std::string_view bytes, std::uint32_t dosTime) {
    WriteFile(hostPath, bytes);
    EXPECT_TRUE(run->fs.SetDosTime(hostPath, dosTime).ok());
  }

  // A received file in INFILES (lower case on disk, as mailers leave
  // them), and the TicRecord the checks would hand over.
  void Receive(std::string_view name, std::string_view bytes, std::uint32_t dosTime,
               std::string_view area = "1") {
    std::string lower;
    for (char ch : name) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    Put(In(lower), bytes, dosTime);
    tic.Clear();
    tic.areaName = accepted.areaName;
    tic.origin = "1:234/6";
    tic.from = "1:234/6";
    tic.fileName = name;
    tic.description = "A file for the test of tossing";
    tic.shortDescription = tic.description.View();
    tic.uploader = TossUploader(wildcat);
    tic.wcAreaNumber = area;
    auto info = run->fs.Stat(In(lower));
    tic.fileSize = info->size;
    tic.fileTime = info->dosTime;
  }

  // The last toss's outcome (unchanged by a toss that stopped the run).
  TossOutcome outcome;

  // Opens the received file as the checks do and tosses it.
  std::optional<int> Toss() {
    ReceivedFile received;
    std::string path = run->config.infiles.Str() + tic.fileName.Str();
    EXPECT_EQ(OpenReceivedFile(run->fs, path, received), ReceivedOpen::kOpened) << path;
    std::optional<int> code = StopCodeOf([&] { outcome = TossFile(*run, intake, tic, accepted, "", received); });
    FinishIntent(*run, intake);  // as the pass does once the control file is dealt with
    return code;
  }

  // The record of a file name, when the table has it.
  std::optional<FileDbRecord> Stored(std::string_view name) {
    std::int32_t recNo = 0;
    if (!FoundOrStop(*run, wildcat, LookUpFileName(*run, wildcat, name, recNo))) return std::nullopt;
    FileDbRecord r;
    if (!FetchFileRecord(wildcat, recNo, r).ok()) return std::nullopt;
    return r;
  }

  std::string WindowText(int row, int col, std::size_t length) const {
    return ScreenText(row + 7, col + 6, length);
  }
  std::uint8_t WindowAttr(int row, int col) const { return run->screen.At(row + 7, col + 6).attr; }
};

}  // namespace quil::test
