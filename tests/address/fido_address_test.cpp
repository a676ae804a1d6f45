// The address model: what parses (and into which numbers), what does not,
// which texts name one system, and the written form.
#include <gtest/gtest.h>

#include <string>

#include "address/fido_address.h"

namespace quil {
namespace {

TEST(ParseAddress, TextsAndTheirWrittenForm) {
  struct Case {
    std::string text;
    std::uint16_t defaultZone;
    const char* written;  // nullptr: not an address
  } cases[] = {
      {"1:109/300", 1, "1:109/300"},
      {"109/300", 2, "2:109/300"},
      {"1:109/300.0", 1, "1:109/300"},
      {"1:109/300.1", 1, "1:109/300.1"},
      {"1:109/300@fidonet", 1, "1:109/300"},
      {"1:109/300.1@FidoNet.org", 1, "1:109/300.1"},
      {"109/300.1@fidonet", 3, "3:109/300.1"},
      {"00001:0109/00300.0001", 1, "1:109/300.1"},
      {"65535:65535/65535.65535", 1, "65535:65535/65535.65535"},
      {"1:0/0", 1, "1:0/0"},
      {"1:109/300@" + std::string(20, 'd'), 1, "1:109/300"},
      {"109/300", 0, nullptr},  // no zone and none to stand in
      {"0:109/300", 1, nullptr},
      {"65536:1/1", 1, nullptr},
      {"1:65536/1", 1, nullptr},
      {"1:1/65536", 1, nullptr},
      {"1:1/1.65536", 1, nullptr},
      {"1:1/1.99999999999999999999", 1, nullptr},
      {"1:109/3x0", 1, nullptr},
      {"1:109/300.1.2", 1, nullptr},
      {"1:109/300@", 1, nullptr},
      {"1:109/300@" + std::string(21, 'd'), 1, nullptr},
      {"1:109/300@" + std::string(100, 'd'), 1, nullptr},
      {"1:109/300@fido net", 1, nullptr},
      {"1:109/300@a@b", 1, nullptr},
      {"1:109/ 300", 1, nullptr},
      {" 1:109/300", 1, nullptr},
      {"1:109/300 ", 1, nullptr},
      {"1:+109/300", 1, nullptr},
      {"1:-1/300", 1, nullptr},
      {"1:109/", 1, nullptr},
      {"1:/300", 1, nullptr},
      {"1:109", 1, nullptr},
      {"1::109/300", 1, nullptr},
      {"1:109/300.", 1, nullptr},
      {"1:109//300", 1, nullptr},
      {"1:2:109/300", 1, nullptr},
      {"", 1, nullptr},
      {"hub", 1, nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> written = AddressText(c.text, c.defaultZone);
    if (c.written == nullptr)
      EXPECT_FALSE(written) << "'" << c.text << "' gave " << written.value_or("");
    else
      EXPECT_EQ(written.value_or("<none>"), c.written) << "'" << c.text << "'";
  }
}

TEST(ParseAddress, NumbersAndDomainAsRead) {
  std::optional<FidoAddress> a = ParseAddress("2:109/300.7@fidonet", 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->zone, 2);
  EXPECT_EQ(a->net, 109);
  EXPECT_EQ(a->node, 300);
  EXPECT_EQ(a->point, 7);
  EXPECT_EQ(a->domain, "fidonet");
  EXPECT_TRUE(a->IsPoint());
  EXPECT_EQ(a->Boss().Text(), "2:109/300");
  EXPECT_EQ(ParseZone("65535").value_or(0), 65535);
  EXPECT_FALSE(ParseZone("0"));
  EXPECT_FALSE(ParseZone(""));
  EXPECT_FALSE(ParseZone("1a"));
}

TEST(SameAddress, ByTheNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"1:109/300", "1:109/300.0", true},
      {"1:109/300", "1:109/300@fidonet", true},
      {"1:109/300.0@fidonet", "109/300", true},  // default zone 1
      {"1:109/300@fidonet", "1:109/300@othernet", true},
      {"1:109/0300", "1:109/300", true},
      {"1:109/300", "2:109/300", false},
      {"1:109/300", "1:109/300.1", false},
      {"1:109/300.1", "1:109/300.2", false},
      {"1:109/300", "1:109/301", false},
      {"1:109/3x0", "1:109/3x0", false},  // no address is the same as nothing
      {"", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameAddress(c.a, c.b, 1), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace quil
