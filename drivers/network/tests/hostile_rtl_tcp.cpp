// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The stand-in server as a program of its own, for clients in other
// processes (Debian's rtl_sdr, the stand-in hosts, the Windows edition
// under wine): it serves each client in turn with the next feed, prints
// the port it listens on, each client it accepts and each it lets go, and
// runs until SIGINT or SIGTERM.
// Usage: hostile_rtl_tcp FEED...   FEED: CHUNK/INTERVAL_MS[/DROP_AFTER]
//   (0/0: a greeting, then silence).
#include "fake_server.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using brastovina::remote::testing::FakeServer;
using brastovina::remote::testing::Feed;

int main(int argc, char** argv) {
  std::vector<Feed> feeds;
  for (int i = 1; i < argc; ++i) {
    const auto feed = Feed::parse(argv[i]);
    if (!feed) {
      std::fprintf(stderr, "hostile_rtl_tcp: \"%s\" is not CHUNK/INTERVAL_MS[/DROP_AFTER]\n",
                   argv[i]);
      return 2;
    }
    feeds.push_back(*feed);
  }
  if (feeds.empty()) {
    std::fprintf(stderr, "usage: hostile_rtl_tcp FEED...\n");
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  FakeServer server(feeds);
  std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  // Who comes and goes, for a check that times what follows a reconnect.
  std::atomic<bool> stopping{false};
  std::thread reporter([&server, &stopping] {
    int seen = 0;
    bool connected = false;
    while (!stopping) {
      const int clients = server.clients();
      const bool now_connected = server.connected();
      if (connected && (!now_connected || clients != seen)) std::printf("client %d gone\n", seen);
      if (clients != seen) std::printf("client %d accepted\n", clients);
      if (clients != seen || now_connected != connected) std::fflush(stdout);
      seen = clients;
      connected = now_connected;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  int signal = 0;
  sigwait(&stop, &signal);
  stopping = true;
  reporter.join();
  return 0;
}
