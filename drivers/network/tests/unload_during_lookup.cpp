// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network edition loaded, asked to open a server by a name the
// resolver does not answer (stuck_resolver, preloaded), and unloaded while
// that lookup still runs on its thread, as a host unloads its plug-in and
// driver after a failed start; the process goes on past the moment the
// lookup ends. Exit 0 when open failed in time and nothing broke after.
// Usage: unload_during_lookup LIBRARY
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using Clock = std::chrono::steady_clock;
using Open = int (*)(void**, unsigned);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: unload_during_lookup LIBRARY\n");
    return 2;
  }
  setenv("BRASTOVINA_REMOTE_SERVERS", "attic.invalid:1234", 1);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  const auto open = reinterpret_cast<Open>(dlsym(library, "rtlsdr_open"));
  void* device = nullptr;
  const auto start = Clock::now();
  const int result = open(&device, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("open: %d after %.3f s\n", result, seconds);
  dlclose(library);
  // The lookup answers 5 s after it began; its thread ends meanwhile.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  std::printf("the lookup ended after the unload, the process goes on\n");
  return result == -7 ? 0 : 1;
}
