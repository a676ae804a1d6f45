// Text helpers: see strings.h.
#include "text/strings.h"

#include <array>

namespace quil {
namespace {

// Upper-case partners of code page 437's letters 128..255 (US country
// table): accented small letters map to their capitals where the code page
// has one, else to the plain capital.
constexpr std::array<unsigned char, 128> MakeHighCaseMap() {
  std::array<unsigned char, 128> map{};
  for (int i = 0; i < 128; ++i) map[i] = static_cast<unsigned char>(128 + i);
  auto set = [&](int from, int to) { map[from - 128] = static_cast<unsigned char>(to); };
  set(0x81, 0x9A); set(0x82, 0x90); set(0x83, 0x41); set(0x84, 0x8E);
  set(0x85, 0x41); set(0x86, 0x8F); set(0x87, 0x80); set(0x88, 0x45);
  set(0x89, 0x45); set(0x8A, 0x45); set(0x8B, 0x49); set(0x8C, 0x49);
  set(0x8D, 0x49); set(0x91, 0x92); set(0x93, 0x4F); set(0x94, 0x99);
  set(0x95, 0x4F); set(0x96, 0x55); set(0x97, 0x55); set(0x98, 0x59);
  set(0xA0, 0x41); set(0xA1, 0x49); set(0xA2, 0x4F); set(0xA3, 0x55);
  set(0xA4, 0xA5);
  return map;
}
constexpr auto kHighCaseMap = MakeHighCaseMap();

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

char UpperChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 128) return static_cast<char>(kHighCaseMap[u - 128]);
  return c;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsTrimmed(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string PadRight(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string PadLeft(std::string_view s, std::size_t width, char fill) {
  std::string out;
  if (s.size() < width) out.assign(width - s.size(), fill);
  out.append(s);
  return out;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t b = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > b) words.emplace_back(line.substr(b, i - b));
  }
  return words;
}

std::size_t WordCount(std::string_view line) { return Words(line).size(); }

std::string Word(std::string_view line, std::size_t n) {
  auto words = Words(line);
  return n >= 1 && n <= words.size() ? words[n - 1] : std::string();
}

std::string RestAfterWord(std::string_view line, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t w = 0; w < n; ++w) {
    while (i < line.size() && line[i] == ' ') ++i;
    while (i < line.size() && line[i] != ' ') ++i;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  return std::string(line.substr(i));
}

static std::size_t NameStart(std::string_view path) {
  std::size_t p = path.find_last_of("\\/:");
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string JustFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string JustDirectory(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtensionOf(std::string_view path) {
  std::string name = JustFileName(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ForceExtension(std::string_view path, std::string_view ext) {
  std::size_t start = NameStart(path);
  std::size_t dot = path.rfind('.');
  std::string out(dot != std::string_view::npos && dot >= start ? path.substr(0, dot + 1) : path);
  if (dot == std::string_view::npos || dot < start) out.push_back('.');
  out.append(ext);
  return out;
}

bool ParseDecimal(std::string_view s, unsigned long long& value, unsigned long long max) {
  if (s.empty() || s.size() > 20) return false;
  unsigned long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

bool HasControlChar(std::string_view s) {
  for (char c : s)
    if (IsControlChar(c)) return true;
  return false;
}

std::string BlankControlChars(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (IsControlChar(c)) c = ' ';
  return out;
}

}  // namespace quil
