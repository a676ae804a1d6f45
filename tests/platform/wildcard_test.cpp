// Tests of DOS wildcard matching of names.
#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace quil::platform {
namespace {

TEST(WildcardMatch, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.TIC", "a.tic", true},        {"*.TIC", "B.TIC", true},
      {"*.TIC", "a.tic.bak", false},   {"*.TIC", "atic", false},
      {"*.TIC", "x.tic.tic", true},    {"*.*", "README", true},
      {"*.*", "a.b.c", true},          {"*", "anything.at.all", true},
      {"README.*", "readme", true},    {"README.*", "readme.txt", true},
      {"?", "A", true},                {"?", "AB", false},
      {"?.TIC", "1.tic", true},        {"??.TIC", "1.tic", true},
      {"FILE????.TIC", "FILE1.TIC", true}, {"FILE?.TIC", "FILE12.TIC", false},
      {"?X", "X", false},              {"A?C", "ABC", true},
      {"A?C", "A.C", false},           {"NODELIST.Z12", "nodelist.z12", true},
      {"NODELIST.Z12", "nodelist.z13", false}, {"*.MSG", "12.MSG", true},
      {"\x8E*", "\x84.txt", true},     {"*.TIC", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match)
        << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace quil::platform
