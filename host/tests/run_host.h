// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Runs the built brastovina-host as a child process for the tests: with
// arguments, extra environment variables and optionally a file-size limit,
// capturing its exit status, standard output and standard error. A run that
// outlives its time limit is killed and reported as exit status -1.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host_test {

struct HostRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

struct RunSettings {
  std::map<std::string, std::string> env;
  std::optional<long> file_size_limit_bytes;
  std::optional<int> interrupt_after_ms;  // send SIGINT, as Ctrl-C does
  int time_limit_s = 60;
};

HostRun runHost(const std::vector<std::string>& args, const RunSettings& settings = {});

// A fresh, empty folder for one test's files, removed with its contents
// when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
long fileSize(const std::string& path);

// The value after `key` on the summary line that starts with it ("samples",
// "peaks", ...), or "" when there is no such line.
std::string summaryField(const std::string& summary, const std::string& key);

}  // namespace host_test
