// What waits for whom: see queue_listing.h.
#include "outbound/queue_listing.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "outbound/cleanup_flow.h"
#include "outbound/flow_queue.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kSubjectAt = 72, kSubjectSize = 72;
constexpr std::size_t kDestNodeAt = 166, kDestNetAt = 174, kAttributeAt = 186;
constexpr std::uint16_t kAttrCrash = 0x0002, kAttrSent = 0x0008, kAttrFileAttached = 0x0010,
                        kAttrHold = 0x0200;
// The kludges that name a message's zone and point come first in its text.
constexpr std::size_t kTextLooked = 4096;

bool Gone(int dosError) {
  return dosError == platform::kDosFileNotFound || dosError == platform::kDosPathNotFound;
}

std::optional<std::uint32_t> Hex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return value;
}

// The flavour of a flow file's extension ("hlo"), or none for another file.
std::optional<Flavour> FlowFlavour(std::string_view name) {
  const std::string extension = Upper(ExtensionOf(name));
  if (extension == "FLO") return Flavour::kNormal;
  if (extension == "HLO") return Flavour::kHold;
  if (extension == "DLO") return Flavour::kDirect;
  if (extension == "CLO") return Flavour::kCrash;
  if (extension == "ILO") return Flavour::kImmediate;
  return std::nullopt;
}

// "006d012c" of "006d012c.flo" or "006d012c.pnt": net and node; nothing
// for a name of another form.
std::optional<std::pair<std::uint16_t, std::uint16_t>> NetNodeOfName(std::string_view name) {
  if (name.size() != 12 || name[8] != '.') return std::nullopt;
  std::optional<std::uint32_t> net = Hex(name.substr(0, 4)), node = Hex(name.substr(4, 4));
  if (!net || !node) return std::nullopt;
  return std::make_pair(static_cast<std::uint16_t>(*net), static_cast<std::uint16_t>(*node));
}

// What a directory holding flow files stands for.
struct FlowDirectory {
  std::uint16_t zone = 0;
  bool points = false;  // a node's point directory: the flow files are named by point
  std::uint16_t net = 0, node = 0;
};

// The link a flow file `name` in `dir` is for, or none.
std::optional<FidoAddress> LinkOfFlowFile(const FlowDirectory& dir, std::string_view name) {
  if (name.size() != 12 || name[8] != '.' || !FlowFlavour(name)) return std::nullopt;
  if (!dir.points) {
    auto netNode = NetNodeOfName(name);
    if (!netNode) return std::nullopt;
    return FidoAddress{dir.zone, netNode->first, netNode->second, 0, {}};
  }
  std::optional<std::uint32_t> point = Hex(name.substr(0, 8));
  if (!point || *point == 0 || *point > 0xFFFF) return std::nullopt;
  return FidoAddress{dir.zone, dir.net, dir.node, static_cast<std::uint16_t>(*point), {}};
}

// Every line is asked: the last four characters alone, no copies.
bool IsControlFileName(std::string_view path) {
  if (path.size() < 5 || path[path.size() - 4] != '.' || path[path.size() - 5] == '/') return false;
  return EqualsIgnoreCase(path.substr(path.size() - 3), "TIC") || EqualsIgnoreCase(path.substr(path.size() - 3), "FLE");
}

std::int64_t MtimeOr(const platform::FileSystem& fs, std::string_view path, std::int64_t none) {
  std::optional<platform::FileInfo> info = fs.Stat(path);
  return info ? info->mtimeUnix : none;
}

// Whether the file is there, its bytes and its own time.
void Measure(const platform::FileSystem& fs, WaitingFile& file) {
  file.measured = true;
  file.present = false;
  file.bytes = 0;
  file.since = 0;
  // As the mailer opens it: the path as the queue spells it.
  if (std::optional<platform::FileInfo> info = fs.StatAsSpelled(file.path); info && !info->isDirectory) {
    file.present = true;
    file.bytes = info->size;
    file.since = info->mtimeUnix;
  }
}

// The listing under way: the links by address, and where each lies.
class Lister {
 public:
  Lister(const platform::FileSystem& fs, const platform::Environment& env, const Configuration& config,
         ListingDepth depth)
      : fs_(fs), env_(env), config_(config), depth_(depth) {}

  void ReadFlowFiles() {
    std::vector<std::string> zones = OutboundDirectories(fs_, config_.outbound.View());
    if (zones.empty() && config_.outboundMode == OutboundMode::kBinkley) Incomplete();
    for (std::size_t i = 0; i < zones.size(); ++i) {
      FlowDirectory zone;
      if (i == 0) {
        zone.zone = OwnZone(config_);
      } else {
        const std::string name = JustFileName(zones[i].substr(0, zones[i].size() - 1));
        std::optional<std::uint32_t> number = Hex(ExtensionOf(name));
        if (!number || *number == 0 || *number > 0xFFFF) continue;
        zone.zone = static_cast<std::uint16_t>(*number);
      }
      if (zone.zone == 0) continue;  // no own zone: OUTBOUND's flow files are no one's
      NoteDirectory(zones[i], zone);
      for (const std::string& pointDir : PointDirectories(fs_, zones[i])) {
        auto netNode = NetNodeOfName(JustFileName(pointDir.substr(0, pointDir.size() - 1)));
        if (!netNode) continue;
        NoteDirectory(pointDir, FlowDirectory{zone.zone, true, netNode->first, netNode->second});
      }
    }
    for (const auto& [dir, what] : directories_) {
      for (const platform::DirEntry& entry : fs_.Find(dir, "*.?LO")) {
        std::optional<FidoAddress> link = LinkOfFlowFile(what, entry.name);
        if (!link) continue;
        std::string& text = flowText_[entry.hostPath];
        int error = platform::ReadWholeFile(fs_, entry.hostPath, text).Dos();
        if (Gone(error)) continue;  // sent and taken away meanwhile
        if (error != 0) {
          listing_.unreadable.push_back(entry.hostPath);
          continue;
        }
        LinkQueue& queue = QueueOf(*link);
        queue.changedBy = std::max({queue.changedBy, MtimeOr(fs_, entry.hostPath, 0), directoryMtime_[dir]});
        AddLines(queue, text, *FlowFlavour(entry.name), QueueSource::kFlowFile, entry.hostPath);
      }
    }
  }

  // QUILFLOW.QUE's entries, after the flow files they are for.
  void ReadFlowQueueFile() {
    if (!fs_.FileExists(kFlowQueueName)) return;
    std::string whole;
    if (int error = platform::ReadWholeFile(fs_, kFlowQueueName, whole).Dos(); error != 0 && !Gone(error))
      listing_.unreadable.push_back(kFlowQueueName);
    for (const QueuedFlowEntry& entry : ReadFlowQueue(fs_)) {
      const std::size_t slash = entry.flowPath.rfind('/');
      if (slash == std::string::npos) continue;
      auto dir = directories_.find(entry.flowPath.substr(0, slash + 1));
      if (dir == directories_.end()) continue;  // outside the outbound: no link's queue
      const std::string name = entry.flowPath.substr(slash + 1);
      std::optional<FidoAddress> link = LinkOfFlowFile(dir->second, name);
      if (!link) continue;
      std::string lines;
      for (const std::string& line : entry.lines) lines += line + "\r\n";
      // Appended already by a run killed before it rewrote the queue.
      if (auto text = flowText_.find(entry.flowPath); text != flowText_.end() && HoldsText(text->second, lines))
        continue;
      AddLines(QueueOf(*link), lines, *FlowFlavour(name), QueueSource::kFlowQueue, entry.flowPath);
    }
  }

  void ReadAttachMessages() {
    std::optional<std::string> mail = fs_.ResolveExisting(config_.mail.View());
    if (!mail || !fs_.DirectoryExists(*mail)) {
      Incomplete();
      return;
    }
    if (mail->back() != '/') *mail += '/';
    listing_.changedBy = std::max(listing_.changedBy, MtimeOr(fs_, *mail, 0));
    // Opened in a view rooted in MAIL, as the clean-up does: a hub's MAIL
    // holds many messages.
    const platform::FileSystem in(env_, *mail);
    std::string buffer(kHeaderSize + kTextLooked, '\0');
    for (const platform::DirEntry& entry : in.Find("", "*.MSG")) {
      platform::File file;
      int error = file.Open(in, entry.name, platform::OpenMode::kRead).Dos();
      if (Gone(error)) continue;
      // The header first: most of a hub's messages are no attach waiting,
      // and their text is not needed.
      std::size_t got = 0, more = 0;
      if (error == 0) error = file.ReadAt(0, buffer.data(), kHeaderSize, got).Dos();
      const bool attach = error == 0 && got == kHeaderSize && WaitingAttach(Word(buffer, kAttributeAt));
      if (attach) error = file.ReadAt(kHeaderSize, buffer.data() + kHeaderSize, kTextLooked, more).Dos();
      file.CloseAfterReading();
      if (error != 0) {
        listing_.unreadable.push_back(entry.hostPath);
        continue;
      }
      if (attach) AddAttach(std::string_view(buffer.data(), kHeaderSize + more), entry.hostPath);
    }
  }

  void Incomplete() { listing_.complete = false; }

  QueueListing Take() {
    if (!listing_.unreadable.empty()) listing_.complete = false;
    // The map's order is the addresses' order.
    for (auto& [key, queue] : links_) listing_.links.push_back(std::move(queue));
    return std::move(listing_);
  }

 private:
  using Key = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t>;

  void NoteDirectory(const std::string& dir, const FlowDirectory& what) {
    directories_.emplace(dir, what);
    const std::int64_t mtime = MtimeOr(fs_, dir, 0);
    directoryMtime_[dir] = mtime;
    listing_.changedBy = std::max(listing_.changedBy, mtime);
  }

  LinkQueue& QueueOf(const FidoAddress& address) {
    LinkQueue& queue = links_[Key{address.zone, address.net, address.node, address.point}];
    queue.address = address;
    return queue;
  }

  // Whether `text` holds `lines` (CR LF each) from the start of a line.
  static bool HoldsText(std::string_view text, std::string_view lines) {
    for (std::size_t at = text.find(lines); at != std::string_view::npos; at = text.find(lines, at + 1))
      if (at == 0 || text[at - 1] == '\n') return true;
    return false;
  }

  WaitingFile Waiting(std::string path, char mark, Flavour flavour, QueueSource source, const std::string& queue,
                      bool look) const {
    WaitingFile file;
    file.control = IsControlFileName(path);
    file.path = std::move(path);
    if (look) Measure(fs_, file);
    else file.present = true;  // as the line says, until measured
    file.mark = mark;
    file.flavour = flavour;
    file.source = source;
    file.queue = queue;
    return file;
  }

  void AddLines(LinkQueue& queue, std::string_view text, Flavour flavour, QueueSource source, const std::string& where) {
    std::int64_t controlSince = 0;  // of the control file on the line before, 0: none
    bool dataLooked = false;  // the first data file (and its control file) are always measured
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::optional<FlowLine> line = ParseFlowLine(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!line) continue;
      const bool look = depth_ == ListingDepth::kEveryFile || !dataLooked;
      WaitingFile file = Waiting(std::move(line->path), line->mark, flavour, source, where, look);
      if (file.control) {
        controlSince = file.measured && file.present ? file.since : 0;
      } else {
        if (controlSince != 0 && file.measured && file.present) file.since = controlSince;
        controlSince = 0;
        dataLooked = true;
      }
      queue.files.push_back(std::move(file));
    }
  }

  static std::uint16_t Word(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  }

  static bool WaitingAttach(std::uint16_t attribute) {
    return (attribute & kAttrFileAttached) != 0 && (attribute & kAttrSent) == 0;
  }

  // One stored message, a file attach not yet sent: its subject's paths.
  void AddAttach(std::string_view bytes, const std::string& where) {
    const std::uint16_t attribute = Word(bytes, kAttributeAt);
    FidoAddress to{OwnZone(config_), Word(bytes, kDestNetAt), Word(bytes, kDestNodeAt), 0, {}};
    Flavour flavour = (attribute & kAttrCrash) != 0 ? Flavour::kCrash
                      : (attribute & kAttrHold) != 0 ? Flavour::kHold
                                                     : Flavour::kNormal;
    std::string_view text = bytes.substr(kHeaderSize);
    text = text.substr(0, text.find('\0'));
    while (!text.empty()) {
      const std::size_t end = text.find_first_of("\r\n");
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (line.empty() || line[0] != '\x01') continue;
      const std::vector<std::string> words = Words(line.substr(1));
      if (words.size() >= 2 && words[0] == "INTL") {
        if (std::optional<FidoAddress> dest = ParseAddress(words[1], 0)) to.zone = dest->zone;
      } else if (words.size() >= 2 && words[0] == "TOPT") {
        const std::string& p = words[1];
        if (p.size() <= 5 && p.find_first_not_of("0123456789") == std::string::npos && std::stoul(p) <= 0xFFFF)
          to.point = static_cast<std::uint16_t>(std::stoul(p));
      } else if (words.size() >= 2 && words[0] == "FLAGS") {
        for (std::size_t i = 1; i < words.size(); ++i) {
          if (words[i] == "IMM") flavour = Flavour::kImmediate;
          else if (words[i] == "DIR" && flavour == Flavour::kNormal) flavour = Flavour::kDirect;
        }
      }
    }
    if (to.zone == 0) return;
    std::string_view subject = bytes.substr(kSubjectAt, kSubjectSize);
    subject = subject.substr(0, subject.find('\0'));
    LinkQueue& queue = QueueOf(to);
    const std::int64_t queued = MtimeOr(fs_, where, 0);
    for (std::string& path : Words(subject)) {
      WaitingFile file = Waiting(std::move(path), 0, flavour, QueueSource::kAttach, where, true);
      if (file.present) file.since = queued;
      queue.files.push_back(std::move(file));
    }
  }

  const platform::FileSystem& fs_;
  const platform::Environment& env_;
  const Configuration& config_;
  const ListingDepth depth_;
  std::map<std::string, FlowDirectory> directories_;  // host path with '/'
  std::map<std::string, std::int64_t> directoryMtime_;
  std::map<std::string, std::string> flowText_;       // each flow file as read
  std::map<Key, LinkQueue> links_;
  QueueListing listing_;
};

}  // namespace

std::optional<FlowLine> ParseFlowLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line[0] == '~') return std::nullopt;
  FlowLine out;
  if (line[0] == '#' || line[0] == '^' || line[0] == '-') {
    out.mark = line[0];
    line.remove_prefix(1);
  }
  if (line.empty()) return std::nullopt;
  out.path = std::string(line);
  return out;
}

void MeasureQueue(const platform::FileSystem& fs, LinkQueue& queue) {
  std::int64_t controlSince = 0;  // 0: no control file on the line before
  for (WaitingFile& file : queue.files) {
    if (!file.measured) Measure(fs, file);
    if (file.source == QueueSource::kAttach) continue;  // measured when read, with the message's time
    if (file.control) {
      controlSince = file.present ? file.since : 0;
    } else {
      if (controlSince != 0 && file.present) file.since = controlSince;
      controlSince = 0;
    }
  }
}

QueueTotals TotalsOf(const LinkQueue& queue) {
  QueueTotals totals;
  for (const WaitingFile& file : queue.files) {
    if (!file.present) {
      ++totals.missing;
      continue;
    }
    ++(file.control ? totals.controls : totals.files);
    totals.bytes += file.bytes;
    if (file.measured && (!totals.oldest || file.since < *totals.oldest)) totals.oldest = file.since;
  }
  return totals;
}

std::string ListedLink(const std::string& written, std::uint16_t ownZone) {
  std::optional<FidoAddress> address = ParseAddress(written, ownZone);
  return address ? address->Text() : written;
}

QueueListing ListQueues(const platform::FileSystem& fs, const platform::Environment& env,
                        const Configuration& config, ListingDepth depth) {
  Lister lister(fs, env, config, depth);
  const bool binkley = config.outboundMode == OutboundMode::kBinkley;
  if (!config.outbound.Empty()) lister.ReadFlowFiles();
  else if (binkley) lister.Incomplete();
  if (binkley) lister.ReadFlowQueueFile();
  if (!binkley && !config.mail.Empty()) lister.ReadAttachMessages();
  else if (!binkley) lister.Incomplete();
  return lister.Take();
}

}  // namespace quil
