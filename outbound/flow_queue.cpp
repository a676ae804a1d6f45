// Flow-file entries kept for the next run: see flow_queue.h.
#include "outbound/outbound_state.h"
#include "outbound/flow_queue.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "outbound/attach_entry.h"
#include "outbound/busy_flag.h"
#include "outbound/flow_append.h"
#include "outbound/flow_sync.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "run/checked_lines.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

std::vector<std::string> SplitTabs(std::string_view line);

// A field of what an entry supersedes begins with '=', which no flow line
// does (each is a host path, after its "#", "^" or "~").
constexpr char kSupersedesMark = '=';

void AppendEntryText(std::string& text, const QueuedFlowEntry& entry) {
  std::vector<std::string> fields;
  fields.reserve(entry.lines.size() + 1);
  fields.push_back(entry.flowPath);
  fields.insert(fields.end(), entry.lines.begin(), entry.lines.end());
  if (entry.supersedes) {
    fields.push_back(kSupersedesMark + entry.supersedes->area);
    for (const std::string& mask : entry.supersedes->masks) fields.push_back(kSupersedesMark + mask);
  }
  text += CheckedLine(fields);
}

// The entry of a queue line's fields: the flow file, its flow lines, and
// what it supersedes when it says so (its copy's name is its last line's).
// Fields out of that order (a flow line after the marked ones, a marked
// field with no line before it) make an empty entry, which the run drops
// as unreadable: a damaged line is never half taken.
QueuedFlowEntry EntryOf(const std::vector<std::string>& fields) {
  const auto marked = [](const std::string& field) { return !field.empty() && field[0] == kSupersedesMark; };
  QueuedFlowEntry entry;
  if (fields.empty()) return entry;
  entry.flowPath = fields[0];
  std::size_t at = 1;
  while (at < fields.size() && !marked(fields[at])) entry.lines.push_back(fields[at++]);
  if (at == fields.size()) return entry;
  if (entry.lines.empty() || !std::all_of(fields.begin() + static_cast<std::ptrdiff_t>(at), fields.end(), marked))
    return QueuedFlowEntry{};
  Supersedes what{fields[at].substr(1), Upper(JustFileName(entry.lines.back())), {}};
  for (++at; at < fields.size(); ++at) what.masks.push_back(fields[at].substr(1));
  entry.supersedes = std::move(what);
  return entry;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The fields of one queue line (without its line end), or none when it
// does not check: a line a full disk or a kill cut short.
std::optional<std::vector<std::string>> CheckedFields(std::string_view line) {
  if (line.size() < 10 || line[8] != '\t') return std::nullopt;
  for (char c : line.substr(0, 8))
    if (!IsHexDigit(c)) return std::nullopt;
  std::vector<std::string> fields = SplitTabs(line.substr(9));
  std::string again = CheckedLine(fields);
  if (again.size() != line.size() + 2 || !EqualsIgnoreCase(std::string_view(again).substr(0, 8), line.substr(0, 8)))
    return std::nullopt;
  return fields;
}

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    parts.emplace_back(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
    if (tab == std::string_view::npos) return parts;
    start = tab + 1;
  }
}

// The flow file's directory (a zone directory the sysop may have removed
// since) is made again, or the entry could never be appended.
void EnsureParentDirectory(Reporter& report, const platform::FileSystem& fs, const std::string& flowPath) {
  std::string dir = flowPath.substr(0, flowPath.rfind('/') + 1);
  if (fs.DirectoryExists(dir)) return;
  platform::Status made = fs.MakeDirectory(dir);
  if (!made.ok() && !fs.DirectoryExists(dir))
    OutboundWriteFailed(report, UnableText("create", dir, made));
}

// Replaces the queue file with `kept`, or removes it when nothing is kept.
// The new text is written whole beside it and renamed over it, so a kill
// leaves either queue, never a cut one.
void RewriteQueue(Reporter& report, const platform::FileSystem& fs, const std::vector<QueuedFlowEntry>& kept) {
  if (kept.empty()) {
    platform::Status erased = fs.Erase(kFlowQueueName);
    if (!erased.ok() && erased.Dos() != platform::kDosFileNotFound)
      OutboundWriteFailed(report, UnableText("erase", kFlowQueueName, erased));
    return;
  }
  std::string text;
  for (const QueuedFlowEntry& entry : kept) AppendEntryText(text, entry);
  const std::string fresh = std::string(kFlowQueueName) + ".new";
  platform::Status written =
      platform::WriteWholeFile(fs, fresh, text, platform::IfExists::kReplace, platform::DirectorySync::kSkip);
  if (written.What() == platform::write_step::kCreate)
    OutboundWriteFailed(report, UnableText("create", fresh, 0) + SystemFailureNote(written));
  if (!written.ok()) OutboundWriteFailed(report, UnableText("write", fresh, written));
  if (platform::Status renamed = fs.ReplaceWith(fresh, kFlowQueueName); !renamed.ok())
    OutboundWriteFailed(report, UnableText("rename", fresh, renamed));
}

// The control file an entry names ("#/srv/out/TK1.TIC"), empty for an
// entry of a file alone.
std::string_view ControlFileOf(const QueuedFlowEntry& entry) {
  if (entry.lines.size() < 2 || entry.lines[0].empty() || entry.lines[0][0] != '#') return {};
  return std::string_view(entry.lines[0]).substr(1);
}

// The queue file is written whole or taken away next: the appends' handle
// goes first.
void CloseQueue(Reporter& report, OutboundState& outbound) {
  if (!outbound.queueFile.IsOpen()) return;
  if (platform::Status closed = outbound.queueFile.Close(); !closed.ok())
    OutboundWriteFailed(report, UnableText("close", kFlowQueueName, closed));
}

// Whether `text` (a flow file) holds `lines` one after the other.
bool HoldsLines(std::string_view text, const std::vector<std::string>& lines) {
  std::string wanted;
  for (const std::string& line : lines) wanted += line + "\r\n";
  std::size_t at = text.find(wanted);
  return at != std::string_view::npos && (at == 0 || text[at - 1] == '\n');
}

// A flow file as it is now, for telling which queued entries it holds
// already. A missing one holds none; one that cannot be read must not pass
// for empty, or its entries would be appended a second time.
void ReadFlowFile(Reporter& report, const platform::FileSystem& fs, const std::string& flowPath, std::string& text) {
  platform::Status read = platform::ReadWholeFile(fs, flowPath, text);
  if (read.Dos() == platform::kDosFileNotFound || read.Dos() == platform::kDosPathNotFound) text.clear();
  else if (!read.ok()) OutboundWriteFailed(report, UnableText("read", flowPath, read));
}

}  // namespace

void PendFlowEntry(OutboundState& outbound, QueuedFlowEntry entry) {
  if (!entry.fromEarlierRun) {
    AppendEntryText(outbound.unsavedFlowText, entry);
    if (outbound.pendingMadeThisRun++ == 0) outbound.pendingSinceMs = platform::Clock::SteadyMs();
  }
  outbound.pendingFlowFiles.try_emplace(entry.flowPath, entry.flowPath);
  outbound.pendingFlowEntries.push_back(std::move(entry));
}

void SavePendingFlowEntries(Reporter& report, const platform::FileSystem& fs, OutboundState& outbound) {
  if (outbound.unsavedFlowText.empty()) return;
  platform::File& file = outbound.queueFile;
  if (!file.IsOpen())
    if (platform::Status opened = file.OpenAppend(fs, kFlowQueueName, true); !opened.ok())
      OutboundWriteFailed(report, UnableText("create", kFlowQueueName, 0) + SystemFailureNote(opened));
  if (platform::Status written = file.Write(outbound.unsavedFlowText); !written.ok())
    OutboundWriteFailed(report, UnableText("write", kFlowQueueName, written));
  outbound.unsavedFlowText.clear();
  NoteFlowWritten(outbound, kFlowQueueName);
}

std::vector<QueuedFlowEntry> ReadFlowQueue(const platform::FileSystem& fs) {
  std::vector<QueuedFlowEntry> entries;
  std::string text;
  if (!platform::ReadWholeFile(fs, kFlowQueueName, text).ok()) return entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without its end was cut short by a failed write (a full
    // disk): it may name half a path. The run that wrote it stopped before
    // its file was noted queued, so the resume queues that file again.
    if (end == std::string::npos) break;
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) continue;
    // A line that does not check (changed, or cut by a kill within a
    // write) is read as an empty entry, which the run drops with a log line.
    std::optional<std::vector<std::string>> parts = CheckedFields(line);
    // A whole line of the form without a check, as earlier versions wrote
    // it, is still taken: only a last line can be cut, and it has no end.
    if (!parts && line[0] == '/') parts = SplitTabs(line);
    entries.push_back(parts ? EntryOf(*parts) : QueuedFlowEntry{});
  }
  return entries;
}

bool FlowFlushDue(const OutboundState& outbound) {
  if (outbound.pendingMadeThisRun == 0) return false;
  return outbound.pendingMadeThisRun >= kFlowFlushEntries ||
         platform::Clock::SteadyMs() - outbound.pendingSinceMs >= kFlowFlushSeconds * 1000;
}

void AppendPendingFlowEntries(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                              const platform::Clock& clock, OutboundState& outbound) {
  std::vector<QueuedFlowEntry>& pending = outbound.pendingFlowEntries;
  if (pending.empty()) return;
  // The queue file holds them all, and they and the control files they
  // name are on disk, before any goes to the mailer.
  SavePendingFlowEntries(report, fs, outbound);
  SyncFlowFiles(report, fs, outbound);

  // Each flow file's lines in the order they were made, the flow files in
  // the order of their first entry.
  std::vector<std::string> order;
  std::map<std::string, FlowBatch> batches;
  std::set<std::string> earlier;  // flow files with entries of an earlier run
  for (const QueuedFlowEntry& entry : pending) {
    FlowBatch& batch = batches[entry.flowPath];
    if (batch.lines.empty()) order.push_back(entry.flowPath);
    if (entry.supersedes) batch.superseding.push_back({batch.lines.size(), *entry.supersedes});
    batch.lines.insert(batch.lines.end(), entry.lines.begin(), entry.lines.end());
    if (entry.fromEarlierRun) earlier.insert(entry.flowPath);
  }
  // Entries per flow file, of this run and of an earlier one, for the
  // lines that say what reached it.
  std::map<std::string, std::pair<std::size_t, std::size_t>> counts;
  for (const QueuedFlowEntry& entry : pending)
    ++(entry.fromEarlierRun ? counts[entry.flowPath].second : counts[entry.flowPath].first);
  auto entries = [](std::size_t n) { return " (" + std::to_string(n) + (n == 1 ? " entry)" : " entries)"); };
  std::set<std::string> appended;
  for (const std::string& flowPath : order) {
    const auto [fresh, queued] = counts[flowPath];
    if (outbound.busyFlowFiles.count(flowPath) != 0) continue;  // waited for once in this run
    if (earlier.count(flowPath) != 0) EnsureParentDirectory(report, fs, flowPath);
    const bool existed = fs.FileExists(flowPath);
    if (AppendFlowLines(report, fs, env, clock, outbound, flowPath, batches[flowPath]) == FlowAppend::kAppended) {
      appended.insert(flowPath);
      if (queued != 0) LogLine(report, "    * Appended from queue : " + flowPath + entries(queued));
      if (fresh != 0)
        LogLine(report, (existed || queued != 0 ? "    * Appended : " : "    * Created : ") + flowPath + entries(fresh));
      continue;
    }
    LogLine(report, "    * Busy flag held by the mailer : " + BusyFlagPath(flowPath));
    LogLine(report, "    * Left for the next run : " + flowPath + entries(fresh + queued));
  }

  // The flow files hold the entries for good before the queue forgets them.
  SyncFlowFiles(report, fs, outbound);
  std::vector<QueuedFlowEntry> kept;
  for (QueuedFlowEntry& entry : pending)
    if (appended.count(entry.flowPath) == 0) kept.push_back(std::move(entry));
  CloseQueue(report, outbound);
  RewriteQueue(report, fs, kept);
  pending = std::move(kept);
  outbound.pendingFlowFiles.clear();
  for (const QueuedFlowEntry& entry : pending) outbound.pendingFlowFiles.try_emplace(entry.flowPath, entry.flowPath);
  // The mailer may now send and take away any flow file appended to, or
  // make it anew in another case: the next entries look again.
  outbound.paths = OutboundPathCache{};
  outbound.pendingMadeThisRun = 0;
}

namespace {

bool HexDigits(std::string_view s, std::size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  return true;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "006d012c.flo" and the other flavours.
bool IsFlowFileName(std::string_view name) {
  if (name.size() != 12 || !HexDigits(name.substr(0, 8), 8) || name[8] != '.') return false;
  const char flavour = static_cast<char>(std::tolower(static_cast<unsigned char>(name[9])));
  return std::string_view("fhcdi").find(flavour) != std::string_view::npos && SameLetters(name.substr(10), "lo");
}

// A line QUIL writes into a flow file: a path, perhaps after its "#" or
// "^", never empty and without control characters (a damaged queue line
// would otherwise give the mailer a blank or a cut name).
bool IsFlowLine(const std::string& line) {
  return !line.empty() && std::none_of(line.begin(), line.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// The directories of a flow file of OUTBOUND, made when missing from the
// top: a zone directory and a point directory in it, which the mailer may
// have removed once it had sent what they held.
void MakeFlowDirectories(Reporter& report, const platform::FileSystem& fs, const std::string& flowPath,
                         std::string_view outboundDirectory) {
  std::string_view base = outboundDirectory;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::vector<std::string> missing;
  for (std::string dir = flowPath.substr(0, flowPath.rfind('/')); dir.size() >= base.size();
       dir = dir.substr(0, dir.rfind('/'))) {
    if (fs.DirectoryExists(dir + "/")) break;
    missing.push_back(dir + "/");
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    platform::Status made = fs.MakeDirectory(*it);
    // Another program may have made it at the same moment.
    if (!made.ok() && !fs.DirectoryExists(*it)) OutboundWriteFailed(report, UnableText("create", *it, made));
  }
}

}  // namespace

bool IsOutboundFlowPath(std::string_view flowPath, std::string_view outboundDirectory) {
  std::string_view base = outboundDirectory;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  if (base.empty() || base[0] != '/' || flowPath.size() <= base.size() || !SameLetters(flowPath.substr(0, base.size()), base))
    return false;
  std::string_view rest = flowPath.substr(base.size());
  // A zone directory beside OUTBOUND: ".002".
  if (rest.size() > 4 && rest[0] == '.' && HexDigits(rest.substr(1, 3), 3)) rest.remove_prefix(4);
  if (rest.empty() || rest[0] != '/') return false;
  rest.remove_prefix(1);
  // A point directory: "006d012c.pnt/".
  if (rest.size() > 13 && rest[12] == '/' && HexDigits(rest.substr(0, 8), 8) && SameLetters(rest.substr(8, 4), ".pnt"))
    rest.remove_prefix(13);
  return IsFlowFileName(rest);
}

void AppendQueuedFlowEntries(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                             const platform::Clock& clock, std::string_view outboundDirectory,
                             OutboundState& outbound) {
  if (outbound.flowQueueDone) return;
  outbound.flowQueueDone = true;
  std::vector<QueuedFlowEntry> queued = ReadFlowQueue(fs);
  if (queued.empty()) return;

  // The flow files as they are now, each read once: an entry found there
  // was appended by a run killed before it emptied the queue.
  std::map<std::string, std::string> flowText;
  bool dropped = false;
  for (QueuedFlowEntry& entry : queued) {
    if (entry.flowPath.empty() || entry.flowPath[0] != '/' || entry.lines.empty() ||
        entry.lines.size() > 2 || !std::all_of(entry.lines.begin(), entry.lines.end(), IsFlowLine)) {
      LogLine(report, "    * Dropped unreadable line of " + std::string(kFlowQueueName));
      dropped = true;
      continue;
    }
    if (!IsOutboundFlowPath(entry.flowPath, outboundDirectory)) {
      LogLine(report, "    * Dropped from " + std::string(kFlowQueueName) +
                          ", not a flow file of OUTBOUND : " + entry.flowPath);
      dropped = true;
      continue;
    }
    auto [text, fresh] = flowText.try_emplace(entry.flowPath);
    if (fresh) ReadFlowFile(report, fs, entry.flowPath, text->second);
    if (HoldsLines(text->second, entry.lines)) {
      LogLine(report, "    * Already appended : " + entry.flowPath);
      dropped = true;
      continue;
    }
    // A power cut before the received file's writes reached the disk can
    // leave its entry without its control file; the next run tosses that
    // received file again, and the mailer must not send an empty one.
    if (std::string_view control = ControlFileOf(entry); !control.empty()) {
      std::optional<platform::FileInfo> info = fs.Stat(control);
      if (!info || info->size == 0) {
        LogLine(report, "    * Dropped from " + std::string(kFlowQueueName) +
                            ", control file missing or empty : " + std::string(control));
        dropped = true;
        continue;
      }
    }
    MakeFlowDirectories(report, fs, entry.flowPath, outboundDirectory);
    entry.fromEarlierRun = true;
    PendFlowEntry(outbound, std::move(entry));
  }
  if (outbound.pendingFlowEntries.empty()) {
    if (dropped) RewriteQueue(report, fs, {});
    return;
  }
  // Dropped entries go with the rewrite after the append.
  AppendPendingFlowEntries(report, fs, env, clock, outbound);
  if (!outbound.pendingFlowEntries.empty())
    LogLine(report, "    * Still queued for the next run : " + std::to_string(outbound.pendingFlowEntries.size()) +
                        " flow-file entries");
}

}  // namespace quil
