// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// fork/exec rather than system(): the child gets its environment and
// limits set without a shell, and the parent can kill exactly that child if
// it hangs. The child's LeakSanitizer, in sanitizer builds, is told to
// ignore what fontconfig keeps for the life of the process.
#include "run_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace host_test {

// Runs the host program once and returns its exit code and both output streams. The streams go to
// files and not pipes, so the child cannot block on a full pipe while the parent is only polling.
// The directory is created before the fork so that both sides know the paths, and only the parent
// gets to its destructor.
HostRun runHost(const std::vector<std::string>& args, const RunSettings& settings) {
  const ScratchDir dir;
  const std::string out_path = dir.file("stdout"), err_path = dir.file("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    // Set in the child only, so the test process keeps its own environment.
    for (const auto& [name, value] : settings.env) setenv(name.c_str(), value.c_str(), 1);
    // Only sanitizer builds read this; see lsan.supp.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Options that are already set are kept, with a colon between them and the suppressions.
    const std::string suppressions = std::string(lsan != nullptr ? lsan : "") +
                                     (lsan != nullptr && *lsan != '\0' ? ":" : "") +
                                     "suppressions=" BRASTOVINA_HOST_LSAN_SUPPRESSIONS;
    setenv("LSAN_OPTIONS", suppressions.c_str(), 1);
    // The limit survives execv and also covers the two redirected streams, which are regular
    // files.
    if (settings.file_size_limit_bytes) {
      rlimit limit{static_cast<rlim_t>(*settings.file_size_limit_bytes),
                   static_cast<rlim_t>(*settings.file_size_limit_bytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    std::string program = BRASTOVINA_HOST_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    // argv points into these strings, so they must not change before execv.
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips destructors, so the child does not remove the
    // parent's directory.
    _exit(127);
  }
  HostRun run;
  int status = 0;
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::seconds(settings.time_limit_s);
  bool interrupted = false;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // The signal is sent once, and polling goes on to collect the exit that follows.
    if (settings.interrupt_after_ms && !interrupted &&
        std::chrono::steady_clock::now() >
            started + std::chrono::milliseconds(*settings.interrupt_after_ms)) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait ends and leaves no zombie.
      waitpid(pid, &status, 0);
      run.out = readFile(out_path);
      run.err = readFile(err_path) + "\n[killed: time limit]";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Death by a signal is reported as a shell does it: signal 11 becomes 139.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(out_path);
  run.err = readFile(err_path);
  return run;
}

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  path_ = std::string(base != nullptr ? base : "/tmp") + "/brastovina-host-test-XXXXXX";
  // mkdtemp replaces the X's inside path_ itself.
  if (mkdtemp(path_.data()) == nullptr) std::abort();
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as empty text.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

long fileSize(const std::string& path) {
  struct stat info;
  // -1 tells a missing file from an empty one.
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Returns the value from the first line that starts with the key and a space, without the padding:
// "rate   5" gives "5" for "rate". A key without a value and a missing key both give an empty
// string.
std::string summaryField(const std::string& summary, const std::string& key) {
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + " ", 0) != 0) continue;
    const std::size_t start = line.find_first_not_of(' ', key.size());
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return "";
}

}  // namespace host_test
