// The area manager: see area_manager.h.
#include "filefix/area_manager.h"

#include <algorithm>

#include "address/fido_address.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr const char* kHelp[] = {
    "+TAG or TAG      link the area TAG (masks: +NODE*)",
    "-TAG             unlink the area TAG (masks: -NODE*, -* for all)",
    "* or +*          link every area you may have",
    "%LIST [mask]     the areas you may have; * marks a linked one",
    "%QUERY, %LINKED  the areas you have",
    "%UNLINKED        the areas you may have and have not",
    "%PAUSE           send nothing until %RESUME",
    "%RESUME          send again",
    "%RESEND FILE AREA  the file FILE of AREA sent to you again",
    "%RESCAN TAG [N]  the newest N files of TAG sent again (10 unless given, at most 100)",
    "+TAG,R=N         link TAG, then send its newest N files",
    "%HELP            this text",
};

// An area mask: '*' any run of characters, '?' any one, the rest compared
// without regard to case. Tags are words, not file names: a dot is a dot.
bool MaskMatches(std::string_view mask, std::string_view tag) {
  // The greedy match with one step back to the last '*': linear in both
  // lengths times the stars, whatever a request holds.
  std::size_t m = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < tag.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = t;
    } else if (m < mask.size() && (mask[m] == '?' || UpperChar(mask[m]) == UpperChar(tag[t]))) {
      ++m;
      ++t;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// One area block as the request sees it.
struct AreaState {
  const AreaEntry* area;
  bool allowed;
  bool linkedBefore;
  bool linked;
  std::vector<long> nodeLines;  // of this link, in the block
  int otherNodes = 0;           // node lines of other systems
};

class Request {
 public:
  Request(const Configuration& config, const NodeLinkList& nodes, const LinkLine& link, const AreaFileLister& files)
      : link_(link), paused_(link.paused), files_(files) {
    for (const AreaEntry& area : config.areas) {
      AreaState state{&area, MayHave(area), false, false, {}, 0};
      for (const NodeLink& node : nodes) {
        if (node.line < area.line || node.line > area.lastLine) continue;
        if (SameAddress(node.address.View(), link.address.View(), OwnZone(config)))
          state.nodeLines.push_back(node.line);
        else
          ++state.otherNodes;
      }
      state.linkedBefore = state.linked = !state.nodeLines.empty();
      areas_.push_back(state);
    }
  }

  void Command(const std::string& raw) {
    const std::string line = Trim(raw);
    if (line.empty()) return;
    const std::string word = Upper(quil::Word(line, 1));
    const std::string argument = Upper(quil::Word(line, 2));
    if (word == "%HELP") {
      for (const char* text : kHelp) Say(text);
    } else if (word == "%LIST") {
      List(argument.empty() ? "*" : argument, [](const AreaState& a) { return a.allowed || a.linked; });
    } else if (word == "%QUERY" || word == "%LINKED") {
      List("*", [](const AreaState& a) { return a.linked; });
    } else if (word == "%UNLINKED") {
      List("*", [](const AreaState& a) { return a.allowed && !a.linked; });
    } else if (word == "%PAUSE" || word == "%RESUME") {
      const bool pause = word == "%PAUSE";
      if (paused_ == pause) {
        Say(word + ": already " + (pause ? "paused" : "sending"));
      } else {
        paused_ = pause;
        Say(word + ": " + (pause ? "nothing is sent to you until %RESUME" : "files are sent to you again"));
        log_.push_back(link_.address.Str() + (pause ? " paused" : " resumed"));
      }
    } else if (word == "%RESEND") {
      Resend(quil::Word(line, 2), argument.empty() ? std::string() : Upper(quil::Word(line, 3)));
    } else if (word == "%RESCAN") {
      const std::string count = quil::Word(line, 3);
      Rescan("%RESCAN " + argument, argument, count.empty() ? std::optional<int>(kRescanDefault) : Count(count));
    } else if (word.front() == '%') {
      Say(word + ": unknown command, refused (%HELP lists the commands)");
    } else if (word.front() == '-') {
      Unlink(word.substr(1));
    } else {
      const std::string tag = word.front() == '+' ? word.substr(1) : word;
      const std::size_t rescan = tag.find(",R=");
      if (rescan == std::string::npos) {
        Link(tag);
        return;
      }
      const std::string mask = tag.substr(0, rescan);
      Link(mask);
      const std::optional<int> count = Count(tag.substr(rescan + 3));
      for (AreaState* a : Matching(mask))
        if (a->linked) Rescan("+" + a->area->name.Str() + ",R", a->area->name.Str(), count);
    }
  }

  AreaManagerResult Finish() {
    AreaManagerResult result;
    result.reply = std::move(reply_);
    result.log = std::move(log_);
    result.sends = std::move(sends_);
    for (const AreaState& a : areas_) {
      if (a.linked == a.linkedBefore) continue;
      if (a.linked) {
        // After the block's last node line: a LOCAL line below it would
        // otherwise apply to the new one too.
        const long after = a.area->lastNodeLine != 0 ? a.area->lastNodeLine : a.area->lastLine;
        result.edits.push_back({CfgEdit::Kind::kInsertAfter, after, link_.address.Str()});
      } else {
        for (long line : a.nodeLines) result.edits.push_back({CfgEdit::Kind::kRemove, line, {}});
      }
    }
    if (paused_ != link_.paused) result.edits.push_back({CfgEdit::Kind::kReplace, link_.line, LinkLineText()});
    return result;
  }

  // The LINK line as it is to be written: PAUSED added as a last word, or
  // taken out; the rest of the line left as written.
  void SetLinkLineText(std::string written) { linkLineText_ = std::move(written); }

 private:
  bool MayHave(const AreaEntry& area) const {
    if (link_.level < area.level) return false;
    return area.group == 0 || link_.groups.find(area.group) != std::string::npos;
  }

  template <typename Keep>
  void List(const std::string& mask, Keep keep) {
    int shown = 0;
    for (const AreaState& a : areas_) {
      if (!keep(a) || !MaskMatches(mask, a.area->name.View())) continue;
      std::string line = std::string(a.linked ? "* " : "  ") + a.area->name.Str();
      if (!a.area->description.empty()) {
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        line += a.area->description;
      }
      Say(line);
      ++shown;
    }
    if (shown == 0) Say("(no area)");
  }

  std::vector<AreaState*> Matching(const std::string& mask) {
    std::vector<AreaState*> found;
    for (AreaState& a : areas_)
      if (MaskMatches(mask, a.area->name.View())) found.push_back(&a);
    return found;
  }

  void Link(const std::string& mask) {
    std::vector<AreaState*> found = Matching(mask);
    const bool isMask = mask.find_first_of("*?") != std::string::npos;
    if (found.empty()) Say("+" + mask + ": no such area, refused");
    for (AreaState* a : found) {
      const std::string tag = "+" + a->area->name.Str();
      if (a->linked) {
        if (!isMask) Say(tag + ": already linked");
      } else if (!a->allowed) {
        if (!isMask) Say(tag + ": not for your level or groups, refused");
      } else {
        a->linked = true;
        Say(tag + ": linked");
        log_.push_back(link_.address.Str() + " linked to " + a->area->name.Str());
      }
    }
  }

  void Unlink(const std::string& mask) {
    std::vector<AreaState*> found = Matching(mask);
    const bool isMask = mask.find_first_of("*?") != std::string::npos;
    if (found.empty()) Say("-" + mask + ": no such area, refused");
    for (AreaState* a : found) {
      const std::string tag = "-" + a->area->name.Str();
      if (!a->linked) {
        if (!isMask) Say(tag + ": not linked");
      } else if (a->area->mandatory) {
        Say(tag + ": mandatory, refused");
      } else if (a->otherNodes == 0) {
        // An area block without node lines is no area: the file would no
        // longer be read.
        Say(tag + ": you are its only link, refused");
      } else {
        a->linked = false;
        Say(tag + ": unlinked");
        log_.push_back(link_.address.Str() + " unlinked from " + a->area->name.Str());
      }
    }
  }

  // A rescan's number: 1 up to the cap (a larger one is cut to it).
  static std::optional<int> Count(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    const int n = std::stoi(text);
    if (n < 1) return std::nullopt;
    return std::min(n, kRescanCap);
  }

  // The area `tag` names exactly when the link may be sent its files;
  // otherwise the reply says why, after `head`.
  AreaState* SendableArea(const std::string& head, const std::string& tag) {
    AreaState* found = nullptr;
    for (AreaState& a : areas_)
      if (EqualsIgnoreCase(a.area->name.View(), tag)) found = &a;
    if (tag.empty() || found == nullptr) {
      Say(head + ": no such area, refused");
    } else if (!found->linked) {
      Say(head + ": you are not linked to " + found->area->name.Str() + ", refused");
    } else if (paused_) {
      Say(head + ": you are paused, refused (%RESUME first)");
    } else if (!files_) {
      Say(head + ": files cannot be sent from here, refused");
    } else {
      return found;
    }
    return nullptr;
  }

  std::optional<std::vector<AreaFile>> FilesOf(const std::string& head, const AreaState& a) {
    std::optional<std::vector<AreaFile>> files = files_(a.area->name.View());
    if (!files) Say(head + ": the files of " + a.area->name.Str() + " are not kept here, refused");
    return files;
  }

  void Send(const AreaState& a, const AreaFile& file) {
    sends_.push_back({a.area->name.Str(), file});
    log_.push_back(file.name + " of " + a.area->name.Str() + " sent again to " + link_.address.Str());
  }

  // FILE names a file of the area only: a path, or a name the area's
  // directory lists as something else, is never looked up.
  void Resend(const std::string& file, const std::string& tag) {
    const std::string head = "%RESEND " + file + " " + tag;
    if (file.empty() || tag.empty()) {
      Say("%RESEND: FILE and AREA wanted (%RESEND FILE AREA), refused");
      return;
    }
    AreaState* a = SendableArea(head, tag);
    if (a == nullptr) return;
    if (file.find_first_of("/\\:*?") != std::string::npos || file == "." || file == "..") {
      Say(head + ": not a file name, refused");
      return;
    }
    std::optional<std::vector<AreaFile>> files = FilesOf(head, *a);
    if (!files) return;
    for (const AreaFile& f : *files) {
      if (!EqualsIgnoreCase(f.name, file)) continue;
      Send(*a, f);
      Say(head + ": sent");
      return;
    }
    Say(head + ": no such file in " + a->area->name.Str() + ", refused");
  }

  void Rescan(const std::string& head, const std::string& tag, std::optional<int> count) {
    if (!count) {
      Say(head + ": the number of files is no number from 1, refused");
      return;
    }
    AreaState* a = SendableArea(head, tag);
    if (a == nullptr) return;
    std::optional<std::vector<AreaFile>> files = FilesOf(head, *a);
    if (!files) return;
    const std::size_t n = std::min<std::size_t>(files->size(), static_cast<std::size_t>(*count));
    if (n == 0) {
      Say(head + ": " + a->area->name.Str() + " holds no file");
      return;
    }
    std::string names;
    for (std::size_t i = 0; i < n; ++i) {
      Send(*a, (*files)[i]);
      names += (i == 0 ? "" : ", ") + (*files)[i].name;
    }
    Say(head + ": " + std::to_string(n) + (n == 1 ? " file" : " files") + " sent: " + names);
  }

  std::string LinkLineText() const {
    std::vector<std::string> words = Words(linkLineText_);
    std::string out;
    for (const std::string& w : words) {
      if (Upper(w) == "PAUSED") continue;
      out += (out.empty() ? "" : " ") + w;
    }
    return paused_ ? out + " PAUSED" : out;
  }

  void Say(std::string line) { reply_.push_back(std::move(line)); }

  const LinkLine& link_;
  bool paused_;
  std::vector<AreaState> areas_;
  std::vector<std::string> reply_;
  std::vector<std::string> log_;
  std::vector<FileToSend> sends_;
  const AreaFileLister& files_;
  std::string linkLineText_;
};

}  // namespace

AreaManagerResult WorkAreaRequest(const Configuration& config, const NodeLinkList& nodes, const LinkLine& link,
                                  const std::vector<std::string>& commands, const AreaFileLister& files) {
  Request request(config, nodes, link, files);
  request.SetLinkLineText(link.written);
  for (const std::string& command : commands) request.Command(command);
  return request.Finish();
}

}  // namespace quil
