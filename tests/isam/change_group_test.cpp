// Change groups in journal mode: the record and key operations of one
// stored record are undone together, after a failure at any write of the
// group and after a kill anywhere inside it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_error.h"
#include "tests/isam/isam_fixture.h"

namespace quil::isam {
namespace {

class ChangeGroupTest : public IsamTest {
 protected:
  // An ALLFILES table of 60 records, every fifth removed again, so that
  // inserts reuse free records and splits reuse nothing or free pages.
  void SetUp() override {
    IsamTest::SetUp();
    Create(AllfilesShape());
    engine.IsamOpen(set, base, {.journal = true}).Ignore();
    ASSERT_EQ(engine.IsamStatusCode, 0);
    for (int n = 1; n <= 60; ++n) ASSERT_NE(AddAllfilesRecord(engine, set, AllfilesRecord(n, n % 4 * 300)), 0);
    for (int n = 5; n <= 60; n += 5) Remove(n);
    Close();
    for (const char* ext : {".DAT", ".IX", ".DIA"}) std::filesystem::copy_file(base + ext, base + ext + ".saved");
  }

  void Remove(int n) {
    const std::string record = AllfilesRecord(n, n % 4 * 300);
    std::int32_t recNo = 0;
    engine.IsamLookupKey(set, 1, recNo, AllfilesRecordKeys(record)[0].text).Ignore();
    ASSERT_TRUE(engine.IsamStatusOk);
    for (const RecordKey& k : AllfilesRecordKeys(record)) engine.IsamRemoveKey(set, k.key, recNo, k.text).Ignore();
    engine.ChainRecordRemove(set, recNo).Ignore();
    ASSERT_TRUE(engine.IsamStatusOk);
  }

  void Restore() {
    for (const char* ext : {".DAT", ".IX", ".DIA"})
      std::filesystem::copy_file(base + ext + ".saved", base + ext, std::filesystem::copy_options::overwrite_existing);
  }

  // Once opened (which rolls back a journal a killed process left), the
  // table holds the 48 records it began with, each with its keys, and
  // `added` (record 61) when it is true.
  void ExpectTable(bool added) {
    Open();
    std::int32_t recNo = 0;
    engine.IsamLookupKey(set, 1, recNo, AllfilesRecordKeys(AllfilesRecord(61))[0].text).Ignore();
    EXPECT_EQ(engine.IsamStatusOk, added);
    EXPECT_EQ(set->spaces[1].entryCount, added ? 49 : 48);
    Close();
    CheckOptions options;
    options.tableKeys = AllfilesKeys();
    EXPECT_EQ(Problems(options), std::vector<std::string>{});
  }
};

// The record of a group: two sections, six keys.
void AddInGroup(Engine& e, IsamFileSet s) {
  e.IsamBeginChangeGroup(s).Ignore();
  if (e.IsamStatusOk) (void)AddAllfilesRecord(e, s, AllfilesRecord(61, 700));
  if (e.IsamStatusOk) e.IsamEndChangeGroup(s).Ignore();
}

TEST_F(ChangeGroupTest, AFailureAtAnyWriteRollsTheWholeGroupBack) {
  struct Case {
    const char* what;
    FaultPoint point;
    int dosError;
    int calls;  // at least this many such calls in a group
  } cases[] = {{"disk full", FaultPoint::kWrite, platform::kDosWriteFault, 7},
               {"I/O error", FaultPoint::kWrite, platform::kDosGeneralFailure, 7},
               {"commit refused", FaultPoint::kTruncate, platform::kDosGeneralFailure, 1}};
  for (const Case& c : cases) {
    int failures = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(c.what) + " at call " + std::to_string(nth));
      Restore();
      engine.IsamOpen(set, base, {.journal = true}).Ignore();
      ASSERT_EQ(engine.IsamStatusCode, 0);
      engine.Files().InjectFailure(c.point, nullptr, nth, c.dosError);
      AddInGroup(engine, set);
      const bool ok = engine.IsamStatusOk;
      const std::uint16_t code = engine.IsamStatusCode;
      engine.Files().InjectFailure(c.point, nullptr, 0, 0);  // none planned any more
      Close();
      if (ok) break;  // the group had fewer such calls
      ++failures;
      // The failure is the group's: its changes are undone, not only the
      // one operation that failed.
      if (c.point == FaultPoint::kWrite) {
        EXPECT_TRUE(code >= kInsertRecordRolledBack && code <= kRemoveKeyRolledBack) << code;
      }
      ExpectTable(false);
    }
    EXPECT_GE(failures, c.calls) << c.what;
    ExpectTable(true);
  }
}

// A process killed after the group's record and any number of its keys:
// the next open rolls the group back, so no record is left without keys.
TEST_F(ChangeGroupTest, AKillInsideTheGroupLeavesNoRecordWithoutItsKeys) {
  for (int keys = 0; keys <= 6; ++keys) {
    SCOPED_TRACE(std::to_string(keys) + " keys stored before the kill");
    Restore();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Engine e(fs);
      e.IsamStartup(0, kMinimumFrames | 5000, 0).Ignore();
      if (!e.ChainBufferAllocate(512).ok()) _exit(3);
      IsamFileSet s = nullptr;
      e.IsamOpen(s, base, {.journal = true}).Ignore();
      e.IsamBeginChangeGroup(s).Ignore();
      const std::string record = AllfilesRecord(61, 700);
      std::int32_t recNo = 0;
      e.ChainRecordInsert(s, recNo, {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()}).Ignore();
      int stored = 0;
      for (const RecordKey& k : AllfilesRecordKeys(record))
        if (stored++ < keys) e.IsamInsertKey(s, k.key, recNo, k.text).Ignore();
      _exit(e.IsamStatusOk ? 0 : 4);  // killed: nothing closed, the group not ended
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectTable(false);
  }
}

// An update as the toss makes it, one group that removes a record's keys
// and inserts its new ones, killed after any of those calls: in a table
// of one record the removal frees each key's root page and the insert
// takes it again, and the next open brings back the table as it was.
class OneRecordTest : public IsamTest {
 protected:
  const std::string before = AllfilesRecord(1, 100), after = AllfilesRecord(2, 100);

  void SetUp() override {
    IsamTest::SetUp();
    Create(AllfilesShape());
    engine.IsamOpen(set, base, {.journal = true}).Ignore();
    ASSERT_EQ(engine.IsamStatusCode, 0);
    ASSERT_NE(AddAllfilesRecord(engine, set, before), 0);
    Close();
    for (const char* ext : {".DAT", ".IX", ".DIA"}) std::filesystem::copy_file(base + ext, base + ext + ".saved");
  }
  void Restore() {
    for (const char* ext : {".DAT", ".IX", ".DIA"})
      std::filesystem::copy_file(base + ext + ".saved", base + ext, std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(OneRecordTest, AnUpdateKilledAfterAnyKeyCallLeavesTheOldRecordWithItsKeys) {
  const std::vector<RecordKey> oldKeys = AllfilesRecordKeys(before), newKeys = AllfilesRecordKeys(after);
  const int calls = static_cast<int>(oldKeys.size() + newKeys.size());
  for (int done = 0; done <= calls; ++done) {
    SCOPED_TRACE(std::to_string(done) + " key calls made before the kill");
    Restore();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Engine e(fs);
      e.IsamStartup(0, kMinimumFrames | 5000, 0).Ignore();
      IsamFileSet s = nullptr;
      e.IsamOpen(s, base, {.journal = true}).Ignore();
      e.IsamBeginChangeGroup(s).Ignore();
      std::int32_t recNo = 0;
      e.IsamLookupKey(s, 1, recNo, oldKeys[0].text).Ignore();
      int made = 0;
      for (const RecordKey& k : oldKeys)
        if (made++ < done) e.IsamRemoveKey(s, k.key, recNo, k.text).Ignore();
      for (const RecordKey& k : newKeys)
        if (made++ < done) e.IsamInsertKey(s, k.key, recNo, k.text).Ignore();
      _exit(e.IsamStatusOk ? 0 : 4);  // killed: nothing closed, the group not ended
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Open();
    std::int32_t recNo = 0;
    engine.IsamLookupKey(set, 1, recNo, oldKeys[0].text).Ignore();
    EXPECT_TRUE(engine.IsamStatusOk);
    EXPECT_EQ(set->spaces[1].entryCount, 1);
    Close();
    CheckOptions options;
    options.tableKeys = AllfilesKeys();
    EXPECT_EQ(Problems(options), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quil::isam
