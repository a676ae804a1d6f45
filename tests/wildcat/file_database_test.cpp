// The file database operations on a real ALLFILES: add, update, lookup,
// the lock-retry counter, a stop signal while waiting, and tables the
// independent writer filled with thousands of records.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/dos_error.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "tests/wildcat/db_fixture.h"
#include "wildcat/file_database.h"

namespace quil {
namespace {

using test::DbFixture;
using test::SampleRecord;

// The operation finished; whether the file was there, or added, updated or
// removed.
bool Done(const FileDbResult& result) {
  EXPECT_TRUE(result.Finished()) << result.failure.What() << " " << result.failure.Code();
  return result.found;
}

// The checker's summary holds `expected`; nothing to see without wctools.
void ExpectSummary(const std::string& summary, std::string_view expected) {
  if (!summary.empty()) {
    EXPECT_NE(summary.find(expected), std::string::npos) << summary;
  }
}

struct FileDatabaseTest : ::testing::Test, DbFixture {
  FileDatabaseTest() { OpenPlain(); }

  bool Found(int keyNo, const std::string& key, std::int32_t* recNo = nullptr) {
    std::int32_t n = 0;
    bool found = Done(LookupKeyRetried(*run, wildcat, keyNo, key, n));
    if (recNo != nullptr) *recNo = n;
    return found;
  }
};

TEST_F(FileDatabaseTest, AddWritesEveryKeyOnceAndRefusesAKnownName) {
  FileDbRecord r = SampleRecord("foo.zip");
  r.keywords[0] = "ARCHIVE";
  r.keywords[2] = "tools";
  ASSERT_TRUE(Done(AddFileRecord(*run, wildcat, r)));

  std::int32_t recNo = 0;
  ASSERT_TRUE(Done(LookUpFileName(*run, wildcat, "FOO.ZIP", recNo)));
  FileDbRecord stored;
  ASSERT_TRUE(FetchFileRecord(wildcat, recNo, stored).ok());
  EXPECT_EQ(stored.fileName.Str(), "FOO.ZIP");  // stored upper-cased
  EXPECT_EQ(stored.description.Str(), "A sample file");
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(Found(n, BuildFileKey(stored, n))) << "key " << n;
  EXPECT_TRUE(Found(6, BuildKeywordKey("ARCHIVE")));
  EXPECT_TRUE(Found(6, BuildKeywordKey("TOOLS")));

  FileDbRecord again = SampleRecord("Foo.Zip", 2, "SOMEONE ELSE");
  EXPECT_FALSE(Done(AddFileRecord(*run, wildcat, again)));
  EXPECT_FALSE(Found(5, BuildFileKey(again, 5)));

  ASSERT_TRUE(Done(AddFileRecord(*run, wildcat, SampleRecord("BAR.ZIP", 1, ""))));  // no uploader: no key 5
  ExpectSummary(CloseAndCheck(), "ok: 2 records, keys: 1=2 2=2 3=2 4=2 5=1 6=2");
}

TEST_F(FileDatabaseTest, UpdateRebuildsTheKeysUnderTheSameRecordNumber) {
  FileDbRecord old = SampleRecord("NODELIST.Z52", 1, "JOHN SYSOP");
  old.keywords[1] = "NODES";
  ASSERT_TRUE(Done(AddFileRecord(*run, wildcat, old)));
  std::int32_t before = 0;
  ASSERT_TRUE(Done(LookUpFileName(*run, wildcat, "NODELIST.Z52", before)));

  FileDbRecord fresh = SampleRecord("nodelist.z52", 3, "");
  fresh.firstDate = 45360;
  fresh.description = "The new week";
  ASSERT_TRUE(Done(UpdateFileRecord(*run, wildcat, fresh)));

  std::int32_t after = 0;
  ASSERT_TRUE(Done(LookUpFileName(*run, wildcat, "NODELIST.Z52", after)));
  EXPECT_EQ(after, before);
  EXPECT_FALSE(Found(5, BuildFileKey(old, 5)));   // the old uploader's key is gone
  EXPECT_FALSE(Found(6, BuildKeywordKey("NODES")));
  EXPECT_FALSE(Found(2, BuildFileKey(old, 2)));
  EXPECT_TRUE(Found(2, BuildFileKey(fresh, 2)));
  EXPECT_FALSE(Found(3, BuildFileKey(old, 3)));
  EXPECT_TRUE(Found(3, BuildFileKey(fresh, 3)));
  FileDbRecord stored;
  ASSERT_TRUE(FetchFileRecord(wildcat, after, stored).ok());
  EXPECT_EQ(stored.description.Str(), "The new week");
  EXPECT_EQ(stored.areaNumber, 3);

  EXPECT_FALSE(Done(UpdateFileRecord(*run, wildcat, SampleRecord("UNKNOWN.ZIP"))));
  ExpectSummary(CloseAndCheck(), "ok: 1 records, keys: 1=1 2=1 3=1 4=1 5=0 6=0");
}

TEST_F(FileDatabaseTest, UpdateRebuildsARecordThatLostSomeOfItsKeys) {
  // As a run stopped in the middle of an add leaves it: keys 1 and 2 there,
  // the others not.
  FileDbRecord half = SampleRecord("HALF.ZIP");
  ASSERT_TRUE(Done(AddFileRecord(*run, wildcat, half)));
  std::int32_t recNo = 0;
  ASSERT_TRUE(Done(LookUpFileName(*run, wildcat, "HALF.ZIP", recNo)));
  Engine().IsamAcquireWrite(wildcat.fileDb).Ignore();
  for (int n = 3; n <= 5; ++n) {
    Engine().IsamRemoveKey(wildcat.fileDb, n, recNo, BuildFileKey(half, n)).Ignore();
    ASSERT_TRUE(Engine().IsamStatusOk);
  }
  Engine().IsamRelease(wildcat.fileDb).Ignore();

  EXPECT_TRUE(Done(UpdateFileRecord(*run, wildcat, SampleRecord("HALF.ZIP", 2))));
  ExpectSummary(CloseAndCheck(), "ok: 1 records, keys: 1=1 2=1 3=1 4=1 5=1 6=0");
}

// As a run killed between an update's record rewrite and its commit
// leaves it once rolled back: the new record under the old version's keys
// (its date key among them). The next update, or a removal, takes the old
// keys out with the rest, so no key names the record by what it was.
TEST_F(FileDatabaseTest, AnUpdateOrRemovalTakesOutTheKeysAnOlderVersionLeft) {
  for (bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "update");
    FileDbRecord old = SampleRecord(removal ? "GONE.ZIP" : "AGAIN.ZIP");
    FileDbRecord fresh = old;
    fresh.firstDate = old.firstDate + 12;  // another date key
    fresh.uploader = "ANOTHER SYSOP";
    ASSERT_TRUE(Done(AddFileRecord(*run, wildcat, old)));
    std::int32_t recNo = 0;
    ASSERT_TRUE(Done(LookUpFileName(*run, wildcat, old.fileName.Str(), recNo)));
    Engine().IsamAcquireWrite(wildcat.fileDb).Ignore();
    Engine().ChainRecordUpdate(wildcat.fileDb, recNo, {fresh.Bytes(), fresh.StoredLength()}).Ignore();
    ASSERT_TRUE(Engine().IsamStatusOk);
    Engine().IsamRelease(wildcat.fileDb).Ignore();

    if (removal) {
      EXPECT_TRUE(Done(RemoveFileRecord(*run, wildcat, old.fileName.Str(), old.areaNumber)));
    } else {
      EXPECT_TRUE(Done(UpdateFileRecord(*run, wildcat, fresh)));
      EXPECT_TRUE(Found(3, BuildFileKey(fresh, 3)));
      EXPECT_TRUE(Found(5, BuildFileKey(fresh, 5)));
    }
    EXPECT_FALSE(Found(3, BuildFileKey(old, 3)));
    EXPECT_FALSE(Found(5, BuildFileKey(old, 5)));
  }
  ExpectSummary(CloseAndCheck(), "ok: 1 records, keys: 1=1 2=1 3=1 4=1 5=1 6=0");
}

TEST_F(FileDatabaseTest, RetryCounterIsSharedAndClearedByTheNextCleanOperation) {
  // RetryOnLock judges the operation's outcome; a lock conflict is kind 2.
  const platform::Status conflict = platform::Status::Coded("test", isam::kSharedDosFailure);
  const platform::Status notFound = platform::Status::Coded("test", isam::kLookupNotFound);  // kind 1
  auto retry = [&](platform::Status outcome) { return RetryOnLock(*run, wildcat, outcome); };
  int retries = 0;
  while (!retry(conflict)) ++retries;
  EXPECT_EQ(retries, kLockRetryLimit);  // 51 attempts in all
  EXPECT_EQ(run->screen.RowText(19).substr(2, 20), "Unable to lock file!");
  EXPECT_EQ(wildcat.lockRetryCounter, kLockRetryLimit);

  EXPECT_TRUE(retry(conflict));  // no further retry until a clean operation
  // kind 1 is no conflict
  EXPECT_TRUE(retry(notFound));
  EXPECT_EQ(wildcat.lockRetryCounter, 0);
  EXPECT_FALSE(retry(conflict));
  CloseAndCheck();
}

TEST_F(FileDatabaseTest, AStopSignalEndsALockWaitWithTheStopAsked) {
  run->stopSignal = SIGTERM;
  platform::Status outcome = platform::Status::Coded("test", isam::kSharedDosFailure);
  EXPECT_TRUE(RetryOnLock(*run, wildcat, outcome));  // no further attempt
  EXPECT_TRUE(IsStopAsked(outcome));
  CloseAndCheck();
}

TEST(FileDatabasePopulated, AddAndUpdateInATableOfThousandsOfRecords) {
  QUIL_REQUIRE_WCTOOLS();
  DbFixture f;
  test::PythonResult made = test::RunPython(
      "from wctools.isam import FileDbRecord, populate\n"
      "recs = [FileDbRecord(file_name=f'F{i:07d}.ZIP', area_number=1 + i % 3, first_date=40000 + i % 500,\n"
      "        first_time=i, uploader=['JOHN SYSOP', '', 'A USER'][i % 3], description=f'file {i}',\n"
      "        keywords=[f'K{i % 7}', '', '', '', '', ''], long_desc=b'x' * (i % 700)) for i in range(4000)]\n"
      "populate(" + test::PyPath(f.Base()) + ", recs)\n");
  ASSERT_EQ(made.status, 0) << made.output;

  f.OpenPlain();
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07d.ZIP", i);
    ASSERT_TRUE(Done(AddFileRecord(*f.run, f.wildcat, SampleRecord(name, 1 + i % 3))));
  }
  for (int i = 0; i < 4000; i += 37) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    ASSERT_TRUE(Done(UpdateFileRecord(*f.run, f.wildcat, SampleRecord(name, 2, i % 2 ? "" : "NEW UPLOADER"))));
  }
  EXPECT_FALSE(Done(AddFileRecord(*f.run, f.wildcat, SampleRecord("F0000001.ZIP"))));
  ExpectSummary(f.CloseAndCheck(), "ok: 4300 records");
}


// A failing write at any point of an add (a full disk, an I/O error) is
// returned as a record lost (the caller stops with code 5), with the
// engine's status and the step's screen text; never an add that reports
// success. Both the shared mode (pages written at the release) and the
// journal mode are tried, at every write the add makes.
TEST(FileDatabaseFailures, AFailedWriteDuringAnAddOrARemovalIsARecordLost) {
  // The removal of a record (its keys, its chain of sections) follows the
  // same rule: a record half removed is no success either.
  struct Operation {
    const char* name;
    FileDbResult (*apply)(DbFixture& f);
  };
  const Operation operations[] = {
      {"add", [](DbFixture& f) { return AddFileRecord(*f.run, f.wildcat, SampleRecord("SECOND.ZIP")); }},
      {"remove", [](DbFixture& f) { return RemoveFileRecord(*f.run, f.wildcat, "FIRST.ZIP", 1); }},
  };
  for (const Operation& op : operations) {
    for (std::uint8_t mode : {0, 2}) {
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(op.name) + ", mode " + std::to_string(mode) + ", write " + std::to_string(nth));
        DbFixture f(mode);
        ASSERT_TRUE(OpenFileDatabase(*f.run, f.run->fs, f.wildcat).ok());
        FileDbRecord first = SampleRecord("FIRST.ZIP");
        first.areaNumber = 1;
        first.longDescLength = 2000;  // a chain of several sections to remove
        ASSERT_TRUE(Done(AddFileRecord(*f.run, f.wildcat, first)));
        f.Engine().Files().InjectFailure(isam::FaultPoint::kWrite, nullptr, nth, platform::kDosGeneralFailure);
        const FileDbResult result = op.apply(f);
        if (result.Finished()) {
          ASSERT_TRUE(result.found);
          ASSERT_GT(nth, 1) << "an operation that writes nothing";
          break;  // the operation made fewer writes than nth
        }
        EXPECT_TRUE(result.recordLost);
        EXPECT_NE(result.failure.Code(), 0);
        EXPECT_NE(result.failure.What().find("File database"), std::string_view::npos) << result.failure.What();
      }
    }
  }
}

// Only "not there" is an answer of a look-up: a damaged page is a failure
// (the caller stops with code 4), not a file that is missing (which the
// toss would then add a second time).
TEST(FileDatabaseFailures, ADamagedPageMetByALookUpIsAFailure) {
  DbFixture f;
  ASSERT_TRUE(OpenFileDatabase(*f.run, f.run->fs, f.wildcat).ok());
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07d.ZIP", i);
    ASSERT_TRUE(Done(AddFileRecord(*f.run, f.wildcat, SampleRecord(name))));
  }
  CloseFileDatabase(*f.run, f.wildcat);
  f.run->CloseDownEngine();
  std::string index = test::ReadFile(f.Base() + ".IX");
  ASSERT_GT(index.size(), 4096u);
  std::fill(index.begin() + static_cast<std::ptrdiff_t>(index.size() / 2), index.end(), '\xFF');
  test::WriteFile(f.Base() + ".IX", index);

  EXPECT_TRUE(ReadNodeNumber(*f.run, f.wildcat).ok());
  ASSERT_TRUE(OpenFileDatabase(*f.run, f.run->fs, f.wildcat).ok());
  std::int32_t recNo = 0;
  const FileDbResult result = LookUpFileName(*f.run, f.wildcat, "N0000399.ZIP", recNo);
  EXPECT_FALSE(result.Finished());
  EXPECT_FALSE(result.recordLost);
  EXPECT_EQ(result.failure.What(), "Unable to read File database");
  EXPECT_EQ(result.failure.Code(), 10190);
}

}  // namespace
}  // namespace quil
