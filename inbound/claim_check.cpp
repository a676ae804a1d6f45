// Which files a control file may claim: see claim_check.h.
#include "inbound/claim_check.h"

#include "text/strings.h"

namespace quil {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsDigitOrLetter(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// The extension's pattern: letters match themselves, '#' a digit, '*' a
// digit or a letter, '?' any character.
bool ExtensionIs(std::string_view ext, std::string_view pattern) {
  if (ext.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char p = pattern[i];
    char c = ext[i];
    if (p == '#' ? !IsDigit(c) : p == '*' ? !IsDigitOrLetter(c) : p != '?' && p != c) return false;
  }
  return true;
}

bool AnyExtension(std::string_view ext, std::initializer_list<std::string_view> patterns) {
  for (std::string_view p : patterns)
    if (ExtensionIs(ext, p)) return true;
  return false;
}

}  // namespace

std::optional<std::string> RefusedClaim(std::string_view fileName, std::string_view controlName,
                                        bool infilesIsRunDirectory) {
  const std::string name = Upper(fileName);
  if (name == Upper(controlName)) return std::string("the control file itself");
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);

  if (AnyExtension(ext, {"TIC", "FLE", "BFF", "BF#", "B##", "TI#", "T##", "FL#", "F##"}))
    return std::string("a control file");
  if (AnyExtension(ext, {"PKT", "MO*", "TU*", "WE*", "TH*", "FR*", "SA*", "SU*"})) return std::string("mail");
  if (AnyExtension(ext, {"FLO", "CLO", "DLO", "HLO", "ILO", "OUT", "CUT", "DUT", "HUT", "IUT", "REQ", "BSY",
                         "CSY"}))
    return std::string("a mailer's file");
  if (infilesIsRunDirectory && StartsWith(name, "QUIL")) return std::string("QUIL's own file");
  return std::nullopt;
}

}  // namespace quil
