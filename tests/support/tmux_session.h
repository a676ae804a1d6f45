// Test support: a program running in a real 80x25 terminal, under tmux.
//
// The terminal tests drive quil the way a sysop does: keys go in with
// send-keys, the screen comes back with capture-pane. Each session has a
// name of its own and is killed when the object goes. Tests skip when tmux
// is not installed.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace quil::test {

inline bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Quotes a text for /bin/sh.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class TmuxSession {
 public:
  // Starts `command` (a shell command line) in a detached 80x25 session.
  // After the command ends the pane prints "EXIT=<code>" and stays open.
  explicit TmuxSession(const std::string& command) {
    static int serial = 0;
    name_ = "quiltest" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    std::string wrapped = command + "; echo EXIT=$?; sleep 600";
    Run("tmux new-session -d -s " + name_ + " -x 80 -y 25 " + ShellQuote(wrapped));
  }
  ~TmuxSession() { Run("tmux kill-session -t " + name_ + " 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys in tmux's send-keys words ("Tab", "F10", "Escape", "Enter", or
  // literal text with -l).
  void Keys(const std::string& keys) { Run("tmux send-keys -t " + name_ + " " + keys); }
  void Text(const std::string& text) { Run("tmux send-keys -t " + name_ + " -l " + ShellQuote(text)); }

  // The 25 lines of the pane.
  std::vector<std::string> Screen() const {
    std::vector<std::string> lines;
    FILE* pipe = ::popen(("tmux capture-pane -p -t " + name_).c_str(), "r");
    if (!pipe) return lines;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, pipe)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    ::pclose(pipe);
    return lines;
  }
  std::string ScreenText() const {
    std::string all;
    for (const auto& l : Screen()) all += l + "\n";
    return all;
  }

  // Waits until the screen shows `text`; false after `seconds`.
  bool WaitFor(const std::string& text, double seconds = 10) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (ScreenText().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static void Run(const std::string& command) {
    int rc = std::system(command.c_str());
    (void)rc;
  }
  std::string name_;
};

}  // namespace quil::test
