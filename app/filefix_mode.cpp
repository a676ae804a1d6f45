// quil filefix: see filefix_mode.h.
#include "app/filefix_mode.h"

#include <functional>

#include "app/filefix_send.h"
#include "config/config_reader.h"
#include "config/config_rewrite.h"
#include "filefix/area_manager.h"
#include "run/fatal_stop.h"
#include "outbound/attach_entry.h"
#include "outbound/flow_queue.h"
#include "run/log.h"
#include "run/run_lock.h"

namespace quil {
namespace {

void Say(const std::function<void(std::string_view)>& stream, const std::string& text) {
  if (stream) stream(text);
}

int WorkUnderLock(Run& run, const std::string& address, const std::vector<std::string>& commands) {
  // No sysop notice for an area without a number: this is no run of the
  // intake, and the notice goes out with the next one.
  ConfigFailure failure = ReadConfiguration(run.fs, run.config, run.nodeLinks, AreaNumberNoticeWriter{});
  if (!failure.ok()) {
    // Its messages never show a password: the reader masks them.
    ShowConfigFailure(run, failure);
    Say(run.standardError, "quil filefix: QUIL.CFG: " + failure.message + " (quil --check lists every problem)\n");
    return failure.exitCode;
  }
  const LinkLine* link = run.config.FindLink(address);
  if (link == nullptr) {
    Say(run.standardError, "quil filefix: " + address + " has no LINK line in QUIL.CFG\n");
    return kExitEngineOrArea;  // exit 1: the request names no link
  }
  AreaManagerResult result =
      WorkAreaRequest(run.config, run.nodeLinks, *link, commands, AreaFilesOnDisk(run.fs, run.config, run.nodeLinks));
  if (!result.edits.empty()) {
    platform::Status written = RewriteConfiguration(run.fs, result.edits);
    if (!written.ok()) {
      LogLine(run, "    * FileFix: unable to rewrite QUIL.CFG (" + std::string(written.What()) + " " +
                       written.Path() + ", DOS error " + std::to_string(written.Dos()) + "); nothing changed");
      Say(run.standardError, "quil filefix: QUIL.CFG cannot be rewritten (" + std::string(written.What()) + " " +
                                 written.Path() + "): nothing changed\n");
      return kExitConfig;
    }
  }
  for (const std::string& line : result.log) LogLine(run, "    * FileFix: " + line + " (by the sysop)");
  if (!result.sends.empty()) {
    OutboundState outbound;
    const bool binkley = run.config.outboundMode == OutboundMode::kBinkley;
    if (binkley)
      AppendQueuedFlowEntries(run, run.fs, run.env, run.clock, MailerPath(run.fs, run.config.outbound.View()),
                              outbound);
    SendAreaFilesOrStop(run, outbound, *link, result.sends);
    if (binkley) AppendPendingFlowEntries(run, run.fs, run.env, run.clock, outbound);
  }
  std::string out;
  for (const std::string& line : result.reply) out += line + "\n";
  Say(run.standardOutput, out);
  return kExitOk;
}

}  // namespace

int RunFileFixMode(Run& run, const std::string& address, const std::vector<std::string>& commands) {
  RunLock lock;
  try {
    lock.Acquire(run, run.fs, run.env, run.clock);
    return WorkUnderLock(run, address, commands);
  } catch (const FatalStopUnwind& stop) {
    Say(run.standardError, "quil filefix: stopped (see QUIL.LOG; quil --check lists what is wrong)\n");
    return stop.code;
  }
}

}  // namespace quil
