// Test support: one of the built programs run as a process without a
// terminal (standard input /dev/null), its standard output and error
// caught, as a mailer's exec line or a timer runs it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quil::test {

struct ProgramResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline ProgramResult RunProgramProcess(const std::string& binary, const std::vector<std::string>& args,
                                       const std::string& workingDir, const std::vector<std::string>& env) {
  TempDir catcher;
  const std::string outPath = catcher.Sub("out"), errPath = catcher.Sub("err");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(workingDir.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  return r;
}

inline ProgramResult RunQuil(const std::vector<std::string>& args, const std::string& workingDir,
                             const std::vector<std::string>& env = {}) {
  return RunProgramProcess(std::string(QUIL_BINARY_DIR) + "/quil", args, workingDir, env);
}

}  // namespace quil::test
