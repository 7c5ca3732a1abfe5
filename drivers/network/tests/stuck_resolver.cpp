// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A name resolver that does not answer, put in front of the C library's
// with LD_PRELOAD: numbers are read as usual, a name is answered only after
// kStuckMs, and then with "try again". For the check that a lookup open
// stopped waiting for outlives the library's unload without harm.
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kStuckMs = 5000;

using Getaddrinfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* host,
                                                                  const char* service,
                                                                  const addrinfo* hints,
                                                                  addrinfo** result) {
  if (hints && (hints->ai_flags & AI_NUMERICHOST)) {
    static const auto real = reinterpret_cast<Getaddrinfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(host, service, hints, result);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kStuckMs));
  *result = nullptr;
  return EAI_AGAIN;
}
