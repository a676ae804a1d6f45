// The security check: which node line accepts, refuses or passes a sender.
#include <gtest/gtest.h>

#include "inbound/sender_check.h"
#include "tests/inbound/inbound_fixture.h"

namespace quil {
namespace {

using test::Link;

TEST(MatchSender, VisitsTheNodeLinesInOrder) {
  const NodeLinkList links = {
      Link("UTILS", "1:234/6", "SECRET", "*H"),
      Link("UTILS", "1:234/7", "PW7", "&"),
      Link("UTILS", "1:234/7", "PW7", "*"),
      Link("UTILS", "1:234/8", "PW8", "C"),
      Link("UTILS", "1:234/8", "PW8", "*"),
      Link("GAMES", "1:234/9", "PW9", "&"),
      Link("UTILS", "1:234/5.1", "PT", "*"),
  };
  struct Case {
    const char *area, *from, *password;
    SenderVerdict verdict;
    const char* acceptedAddress;
  };
  const Case cases[] = {
      {"UTILS", "1:234/6", "SECRET", SenderVerdict::kAccepted, "1:234/6"},
      {"UTILS", "1:234/7", "PW7", SenderVerdict::kAccepted, "1:234/7"},  // "&" lets the visit go on
      {"UTILS", "1:234/8", "PW8", SenderVerdict::kRefused, ""},          // refused before the "*" line
      {"GAMES", "1:234/9", "PW9", SenderVerdict::kNoMatch, ""},          // "&" alone is no link
      {"UTILS", "1:234/6", "WRONG", SenderVerdict::kNoMatch, ""},
      {"UTILS", "1:234/6", "", SenderVerdict::kNoMatch, ""},
      {"UTIL", "1:234/6", "SECRET", SenderVerdict::kNoMatch, ""},
      {"UTILS", "234/6", "SECRET", SenderVerdict::kNoMatch, ""},  // the reader gives every FROM its zone
      {"UTILS", "1:234/6.0@fidonet", "SECRET", SenderVerdict::kAccepted, "1:234/6"},  // by the numbers
      {"UTILS", "1:0234/6", "SECRET", SenderVerdict::kAccepted, "1:234/6"},
      {"UTILS", "1:234/5.1", "PT", SenderVerdict::kAccepted, "1:234/5.1"},
      {"UTILS", "1:234/5", "PT", SenderVerdict::kNoMatch, ""},
  };
  for (const Case& c : cases) {
    SenderMatch m = MatchSender(links, c.area, c.from, c.password);
    EXPECT_EQ(m.verdict, c.verdict) << c.area << " " << c.from << " " << c.password;
    if (c.verdict == SenderVerdict::kAccepted) {
      EXPECT_EQ(m.link.address.Str(), c.acceptedAddress);
    }
  }
}

TEST(MaskPassword, FirstCharacterThenAsterisks) {
  EXPECT_EQ(MaskPassword("SECRET"), "S*****");
  EXPECT_EQ(MaskPassword("X"), "X");
  EXPECT_EQ(MaskPassword(""), "");
}

}  // namespace
}  // namespace quil
