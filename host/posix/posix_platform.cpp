// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The host's platform seam on POSIX systems: dlopen/dlsym, /proc/self/exe,
// isatty and signal dispositions. There is no window system to serve, so
// serving the host thread is a plain sleep.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "../platform.h"

namespace platform {
namespace {

class PosixModule final : public Module {
 public:
  explicit PosixModule(void* handle) : handle_(handle) {}
  ~PosixModule() override { dlclose(handle_); }
  void* symbol(const char* name) override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

}  // namespace

std::unique_ptr<Module> loadModule(const std::string& path, SymbolScope scope, std::string* error) {
  // RTLD_NOW: a library with an unresolvable symbol fails here, with a
  // reason, instead of at its first call.
  void* handle =
      dlopen(path.c_str(), RTLD_NOW | (scope == SymbolScope::kGlobal ? RTLD_GLOBAL : RTLD_LOCAL));
  if (handle == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "unknown error";
    return nullptr;
  }
  return std::make_unique<PosixModule>(handle);
}

std::string programDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string text(path, static_cast<std::size_t>(length));
  const std::size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

const char* pluginFileName() { return "ExtIO_Brastovinaradio.so"; }
const char* simulatedDriverFileName() { return "librtlsdr.so.0"; }

const char* emulatedUsbFileName() { return "libusb-1.0.so.0"; }

void prepareHostThread() {}

void serveHostThread(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void reportOutputFailuresAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace platform
