// quil queue: see queue_mode.h.
#include "app/queue_mode.h"

#include <ctime>

#include "config/config_reader.h"
#include "platform/clock.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr int kUsageExit = 2;
constexpr int kUnreadableExit = 1;
constexpr std::int64_t kDaySeconds = 86400;

const char* FlavourName(Flavour flavour) {
  switch (flavour) {
    case Flavour::kNormal: return "normal";
    case Flavour::kHold: return "hold";
    case Flavour::kDirect: return "direct";
    case Flavour::kCrash: return "crash";
    case Flavour::kImmediate: return "immediate";
  }
  return "normal";
}

std::string TimeText(std::int64_t unix) { return platform::UtcText(unix); }

std::string Age(std::int64_t since, std::int64_t now) {
  const std::int64_t days = since < now ? (now - since) / kDaySeconds : 0;
  return TimeText(since) + " (" + std::to_string(days) + (days == 1 ? " day)" : " days)");
}

// The link's flavours in the order they first appear: "hold", "hold+crash".
std::string Flavours(const LinkQueue& queue) {
  std::string out;
  for (const WaitingFile& file : queue.files) {
    const std::string name = FlavourName(file.flavour);
    if (("+" + out + "+").find("+" + name + "+") != std::string::npos) continue;
    out += (out.empty() ? "" : "+") + name;
  }
  return out;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string LinkSummary(const LinkQueue& queue, std::int64_t now) {
  const QueueTotals t = TotalsOf(queue);
  std::string line = queue.address.Text() + ": " + Plural(t.files, "file", "files") + ", " +
                     Plural(t.controls, "control file", "control files") + ", " + std::to_string(t.bytes) + " bytes";
  if (t.missing != 0) line += ", " + std::to_string(t.missing) + " missing";
  if (t.oldest) line += ", oldest " + Age(*t.oldest, now);
  return line + "\n";
}

std::string FileLine(const WaitingFile& file) {
  std::string line = "  " + PadRight(file.present ? TimeText(file.since) : "missing", 18);
  line += PadRight(FlavourName(file.flavour), 10);
  line += PadRight(file.mark != 0 ? std::string(1, file.mark) : "", 2);
  line += PadLeft(file.present ? std::to_string(file.bytes) : "-", 12) + "  " + file.path;
  if (file.source == QueueSource::kFlowQueue) line += "  (in QUILFLOW.QUE)";
  return line + "\n";
}

}  // namespace

bool AsksForQueue(const std::vector<std::string>& args) { return !args.empty() && Upper(args[0]) == "QUEUE"; }

std::string QueueText(const QueueListing& listing, std::int64_t now, const FidoAddress* only) {
  if (only != nullptr) {
    for (const LinkQueue& queue : listing.links) {
      if (!(queue.address == *only)) continue;
      std::string text = LinkSummary(queue, now);
      for (const WaitingFile& file : queue.files) text += FileLine(file);
      return text;
    }
    return only->Text() + ": nothing waits\n";
  }
  if (listing.links.empty()) return "Nothing waits for any link.\n";
  std::string text = PadRight("Link", 18) + PadRight("Flavour", 12) + PadLeft("Files", 6) + PadLeft("Control", 9) +
                     PadLeft("Bytes", 13) + "  Oldest waiting\n";
  for (const LinkQueue& queue : listing.links) {
    const QueueTotals t = TotalsOf(queue);
    text += PadRight(queue.address.Text(), 18) + PadRight(Flavours(queue), 12) + PadLeft(std::to_string(t.files), 6) +
            PadLeft(std::to_string(t.controls), 9) + PadLeft(std::to_string(t.bytes), 13) + "  " +
            (t.oldest ? Age(*t.oldest, now) : "-");
    if (t.missing != 0) text += "  " + std::to_string(t.missing) + " missing";
    text += "\n";
  }
  return text;
}

int RunQueueMode(Run& run, const std::vector<std::string>& words) {
  auto err = [&](std::string_view text) {
    if (run.standardError) run.standardError(text);
  };
  if (words.size() > 1 || (words.size() == 1 && !words[0].empty() && words[0][0] == '-')) {
    err("quil: unknown word for queue: " + words.back() + "\nusage: quil queue [ADDRESS]\n");
    return kUsageExit;
  }
  // No sysop notice for an area without a number: this is no run of the
  // intake, and the notice goes out with the next one.
  ConfigFailure failure = ReadConfiguration(run.fs, run.config, run.nodeLinks, AreaNumberNoticeWriter{});
  if (!failure.ok()) {
    err("quil queue: QUIL.CFG: " + failure.message + " (quil --check lists every problem)\n");
    return failure.exitCode;
  }
  std::optional<FidoAddress> only;
  if (words.size() == 1) {
    only = ParseAddress(words[0], OwnZone(run.config));
    if (!only) {
      err("quil: not a FidoNet address: " + words[0] + "\nusage: quil queue [ADDRESS]\n");
      return kUsageExit;
    }
  }
  const QueueListing listing = ListQueues(run.fs, run.env, run.config);
  if (run.standardOutput) run.standardOutput(QueueText(listing, run.clock.NowUnix(), only ? &*only : nullptr));
  for (const std::string& path : listing.unreadable) err("quil queue: cannot read " + path + "; not listed\n");
  return listing.unreadable.empty() ? 0 : kUnreadableExit;
}

}  // namespace quil
