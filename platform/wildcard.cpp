// Platform room: DOS wildcard matching of file names (see file_system.h).
// Pure text; touches no files.
//
// Rules, as the DOS directory search applies them:
//   *   any run of characters, the empty run included;
//   ?   one character, or none where only further '?' follow up to the
//       next '.' or the end ("FILE????.TIC" finds "FILE1.TIC");
//   a pattern that ends in ".*" also matches a name without a dot, so
//   "*.*" finds every name and "README.*" finds "README".
// Letters compare through the code-page-437 case map.
#include "platform/file_system.h"
#include "text/strings.h"

namespace quil::platform {

namespace {

// True when p holds only '?' up to its first '.' or its end.
bool OnlyQuestionMarksToSegmentEnd(std::string_view p) {
  for (char c : p) {
    if (c == '.') return true;
    if (c != '?') return false;
  }
  return true;
}

bool Match(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    char c = p.front();
    if (c == '*') {
      p.remove_prefix(1);
      for (std::size_t skip = 0; skip <= n.size(); ++skip) {
        if (Match(p, n.substr(skip))) return true;
      }
      return false;
    }
    if (c == '?') {
      if (!n.empty() && n.front() != '.' && Match(p.substr(1), n.substr(1))) return true;
      // The "none" case of '?' at the end of a name or an extension.
      if ((!n.empty() && n.front() != '.') || !OnlyQuestionMarksToSegmentEnd(p)) return false;
      std::size_t after = p.find_first_not_of('?');
      return Match(after == std::string_view::npos ? std::string_view() : p.substr(after), n);
    }
    if (n.empty()) return p == ".*";
    if (UpperChar(c) != UpperChar(n.front())) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  return Match(pattern, name);
}

}  // namespace quil::platform
