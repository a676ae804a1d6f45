// Text helpers shared by every room: the case map, trimming, padding,
// words of a line and the parts of path texts.
//
// Case: upper-casing maps a..z and, for codes 128..255, the country case
// map of code page 437 (what the DOS country services return for the US
// code page), so accented names compare the way the BBS compares them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quil {

char UpperChar(char c);
std::string Upper(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view s, std::string_view prefix);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);

// Removes leading and trailing blanks and control characters (codes 0..32).
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::string TrimLeft(std::string_view s);

// Pads with blanks on the right to `width`; longer texts stay as they are.
std::string PadRight(std::string_view s, std::size_t width);
// Pads with `fill` on the left to `width`.
std::string PadLeft(std::string_view s, std::size_t width, char fill = ' ');

// Words are runs of characters separated by blanks.
std::vector<std::string> Words(std::string_view line);
std::size_t WordCount(std::string_view line);
// Word n (1-based), or empty when the line has fewer words.
std::string Word(std::string_view line, std::size_t n);
// What follows word n and the blanks after it, as written (not trimmed).
std::string RestAfterWord(std::string_view line, std::size_t n);

// Parts of path texts (DOS or host). The directory part keeps its
// trailing separator; a bare name has an empty directory part.
std::string JustFileName(std::string_view path);  // after the last \ / or :
std::string JustDirectory(std::string_view path); // up to and including it
std::string ExtensionOf(std::string_view path);   // after the name's last '.', or empty
// Replaces or appends the extension of the file-name part.
std::string ForceExtension(std::string_view path, std::string_view ext);

// Decimal number text; false for an empty text, a sign or any other
// character, or a value beyond `max`.
bool ParseDecimal(std::string_view s, unsigned long long& value,
                  unsigned long long max = 0xFFFFFFFFull);

// Control characters (codes 0 to 31 and 127): a text another system sent
// must not carry them into the log, the screen, the file database or the
// control files written for other systems.
inline bool IsControlChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 32 || u == 127;
}
bool HasControlChar(std::string_view s);
// The text with every control character turned into a blank.
std::string BlankControlChars(std::string_view s);

}  // namespace quil
