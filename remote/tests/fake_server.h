// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A scriptable stand-in for an rtl_tcp server, in the test process: it
// listens on 127.0.0.1 at a port of the kernel's choosing, greets the one
// client it accepts (or not, or wrongly), records every byte the client
// sends, and sends what a test tells it to. POSIX sockets; native tests
// only. Every wait has a deadline, so a broken library fails a test instead
// of hanging it.
#pragma once

#include "protocol.h"
#include "server_list.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brastovina::remote::testing {

enum class Greet { kRtl0, kNothing, kWrongMagic };

class FakeServer {
 public:
  explicit FakeServer(Greet greet = Greet::kRtl0, uint32_t tuner_type = 5,
                      uint32_t gain_count = 29);
  ~FakeServer();

  Server server() const;
  uint16_t port() const { return port_; }

  // Waits (up to 5 s) until a client is connected and greeted.
  bool waitForClient();
  // Sends stream bytes to the client; false if it is gone.
  bool send(const std::vector<uint8_t>& bytes);
  // Closes the client's connection, as a server that stops does.
  void dropClient();

  // The 5-byte commands received so far, waiting up to 5 s for `count`.
  std::vector<std::array<uint8_t, kCommandBytes>> commands(std::size_t count);
  // Forgets the commands received so far.
  void clearCommands();

 private:
  void serve(Greet greet, uint32_t tuner_type, uint32_t gain_count);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> client_{-1};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<uint8_t> received_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace brastovina::remote::testing
