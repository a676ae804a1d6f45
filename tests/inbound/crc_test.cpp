// CRC-32 of files, its text form, and the check of a received CRC text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/tic_record.h"
#include "inbound/file_crc.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

// Bit-at-a-time CRC-32, independent of zlib's tables.
std::uint32_t ReferenceCrc(std::string_view bytes) {
  // The register starts as all ones and is complemented at the end, so leading zero bytes still
  // change the result and empty input gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a one bit, with no branch.
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(CrcText, DropsLeadingZeros) {
  EXPECT_EQ(CrcText(0x00A1B2C3u), "A1B2C3");
  EXPECT_EQ(CrcText(0xCBF43926u), "CBF43926");
  EXPECT_EQ(CrcText(0x10u), "10");
  EXPECT_EQ(CrcText(0x0000000Fu), "F");
  // Zero has no digit left once leading zeros go, so its text is empty rather than "0".
  EXPECT_EQ(CrcText(0u), "");
}

struct CrcFileFixture : ::testing::Test {
  // dir must stay declared before fs: members are built in this order, and fs takes the path of
  // dir.
  test::TempDir dir;
  platform::FileSystem fs{platform::Environment{}, dir.path()};
};

TEST_F(CrcFileFixture, ComputesTheStandardCrc) {
  test::WriteFile(dir.Sub("CHECK.TXT"), "123456789");
  test::WriteFile(dir.Sub("EMPTY"), "");
  EXPECT_EQ(ComputeFileCrc(fs, "CHECK.TXT"), "CBF43926");
  EXPECT_EQ(ComputeFileCrc(fs, "check.txt"), "CBF43926") << "names are found case-blind";
  EXPECT_EQ(ComputeFileCrc(fs, "EMPTY"), "") << "CRC of nothing is 0, the empty text";
  EXPECT_EQ(ComputeFileCrc(fs, "MISSING"), std::nullopt);
}

TEST_F(CrcFileFixture, LargeFileOverManyBlocks) {
  std::mt19937 random(7);
  // 786449 bytes, an odd count, so the last read is a partial one for any even block size. The
  // fixed seed gives the same bytes on each run.
  std::string bytes(3 * 256 * 1024 + 17, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  test::WriteFile(dir.Sub("BIG.BIN"), bytes);
  EXPECT_EQ(ComputeFileCrc32(fs, "BIG.BIN"), ReferenceCrc(bytes));
}

TEST(CrcCheck, ComparesTheNumberNotTheText) {
  struct Case {
    const char* received;
    const char* computed;
    bool matches;
  };
  const Case cases[] = {
      {"A1B2C3", "A1B2C3", true},
      {"00A1B2C3", "A1B2C3", true},   // the eight-digit form of the TIC standard
      {"a1b2c3", "A1B2C3", true},     // lower case
      {" 00a1B2c3 ", "A1B2C3", true},
      {"0000000000", "", true},       // zero in any length ...
      {"", "", true},                 // ... and in QUIL's own form
      {"A1B2C4", "A1B2C3", false},
      {"", "A1B2C3", false},          // a CRC is asked for and none given
      {"1A1B2C3", "A1B2C3", false},
      {"A1B2C3G", "A1B2C3", false},   // not hexadecimal
      {"A1 B2C3", "A1B2C3", false},
      {"0xA1B2C3", "A1B2C3", false},
      {"1FFFFFFFF", "FFFFFFFF", false},  // more than 32 bits
      {"-A1B2C3", "A1B2C3", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrcMatches(c.received, c.computed), c.matches) << '"' << c.received << '"';
}

TEST(CrcCheck, EveryValueRoundTripsThroughBothForms) {
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    // The shift is 0 to 31, which stays defined for 32 bits and yields many short values, so texts
    // with dropped leading zeros are well covered.
    std::uint32_t value = random() >> (random() % 32);
    // Eight digits and the terminating zero byte.
    char eight[9];
    std::snprintf(eight, sizeof eight, "%08x", value);
    EXPECT_TRUE(CrcMatches(eight, CrcText(value))) << eight;
    EXPECT_EQ(ParseCrcText(CrcText(value)), value);
  }
}

}  // namespace
}  // namespace quil
