// Flow-file entries kept for the next run: see flow_queue.h.
#include "outbound/outbound_state.h"
#include "outbound/flow_queue.h"

#include <set>

#include "outbound/attach_entry.h"
#include "outbound/flow_append.h"
#include "platform/file.h"
#include "run/log.h"

namespace quil {
namespace {

std::string EntryText(const QueuedFlowEntry& entry) {
  std::string text = entry.flowPath;
  for (const std::string& line : entry.lines) {
    text += '\t';
    text += line;
  }
  return text + "\r\n";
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
  int rc = fs.MakeDirectory(dir);
  if (rc != 0 && !fs.DirectoryExists(dir))
    OutboundWriteFailed(report, UnableText("create", dir, rc));
}

// Replaces the queue file with `kept`, or removes it when nothing is kept.
void RewriteQueue(Reporter& report, const platform::FileSystem& fs, const std::vector<QueuedFlowEntry>& kept) {
  if (kept.empty()) {
    int rc = fs.Erase(kFlowQueueName);
    if (rc != 0 && rc != 2) OutboundWriteFailed(report, UnableText("erase", kFlowQueueName, rc));
    return;
  }
  std::string text;
  for (const QueuedFlowEntry& entry : kept) text += EntryText(entry);
  platform::File file;
  int rc = file.Create(fs, kFlowQueueName);
  if (rc != 0) OutboundWriteFailed(report, UnableText("create", kFlowQueueName, 0));
  rc = file.Write(text);
  if (rc == 0) rc = file.Sync();
  int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc != 0) OutboundWriteFailed(report, UnableText("write", kFlowQueueName, rc));
}

}  // namespace

void QueueFlowEntry(Reporter& report, const platform::FileSystem& fs, const QueuedFlowEntry& entry) {
  platform::File file;
  int rc = file.OpenAppend(fs, kFlowQueueName, true);
  if (rc != 0) OutboundWriteFailed(report, UnableText("create", kFlowQueueName, 0));
  rc = file.Write(EntryText(entry));
  int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc != 0) OutboundWriteFailed(report, UnableText("write", kFlowQueueName, rc));
}

std::vector<QueuedFlowEntry> ReadFlowQueue(const platform::FileSystem& fs) {
  std::vector<QueuedFlowEntry> entries;
  std::string text;
  if (platform::ReadWholeFile(fs, kFlowQueueName, text) != 0) return entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> parts = SplitTabs(line);
    QueuedFlowEntry entry;
    entry.flowPath = parts[0];
    entry.lines.assign(parts.begin() + 1, parts.end());
    entries.push_back(std::move(entry));
  }
  return entries;
}

void AppendQueuedFlowEntries(Run& run, OutboundState& outbound) {
  if (outbound.flowQueueDone) return;
  outbound.flowQueueDone = true;
  std::vector<QueuedFlowEntry> queued = ReadFlowQueue(run.fs);
  if (queued.empty()) return;

  std::vector<QueuedFlowEntry> kept;
  for (QueuedFlowEntry& entry : queued) {
    if (entry.flowPath.empty() || entry.flowPath[0] != '/' || entry.lines.empty() ||
        entry.lines.size() > 2) {
      LogLine(run, "    * Dropped unreadable line of " + std::string(kFlowQueueName));
      continue;
    }
    // A flow file found busy keeps all its entries, in order.
    bool free = outbound.busyFlowFiles.count(entry.flowPath) == 0;
    if (free) EnsureParentDirectory(run, run.fs, entry.flowPath);
    if (free && AppendFlowLines(run, outbound, entry.flowPath, entry.lines) == FlowAppend::kAppended) {
      LogLine(run, "    * Appended from queue : " + entry.flowPath);
      continue;
    }
    kept.push_back(std::move(entry));
  }
  RewriteQueue(run, run.fs, kept);
  if (!kept.empty())
    LogLine(run, "    * Still queued for the next run : " + std::to_string(kept.size()) +
                     " flow-file entries");
}

}  // namespace quil
