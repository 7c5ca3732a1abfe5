// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A scriptable stand-in for an rtl_tcp server, in the test process: it
// listens on 127.0.0.1 at a port of the kernel's choosing, greets each
// client it accepts (or not, or wrongly), records every byte the clients
// send, and sends what a test tells it to, or, with a feed, a counting
// stream of its own at a pace of its own (a trickle, a slow link, nothing
// at all), dropping a client after so many bytes when told to. Clients are
// served one after another, as rtl_tcp serves them. POSIX sockets; the
// Windows edition meets it as a separate process (hostile_rtl_tcp). Every
// wait has a deadline, so a broken library fails a test instead of
// hanging it.
#pragma once

#include "protocol.h"
#include "server_list.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brastovina::remote::testing {

enum class Greet { kRtl0, kNothing, kWrongMagic };

// What the server sends a client on its own after the greeting.
struct Feed {
  std::size_t chunk_bytes = 0;    // each time; 0: nothing of its own
  int interval_ms = 0;            // between chunks
  uint64_t drop_after_bytes = 0;  // then it closes the connection; 0: never
  bool reads_commands = true;     // false: the client's commands pile up until it cannot send

  // "CHUNK/INTERVAL_MS[/DROP_AFTER]", e.g. "1/1000" (a byte a second).
  static std::optional<Feed> parse(const std::string& text);
};

class FakeServer {
 public:
  // One feed per client in turn; the last one serves every later client.
  explicit FakeServer(Greet greet = Greet::kRtl0, uint32_t tuner_type = 5, uint32_t gain_count = 29,
                      std::vector<Feed> feeds = {});
  explicit FakeServer(std::vector<Feed> feeds);
  ~FakeServer();

  Server server() const;
  uint16_t port() const { return port_; }

  // Waits (up to 5 s) until a client is connected and greeted.
  bool waitForClient();
  // How many clients were accepted so far, and whether one is connected.
  int clients() const { return clients_; }
  bool connected() const { return client_ >= 0; }
  // Sends stream bytes to the client; false if it is gone.
  bool send(const std::vector<uint8_t>& bytes);
  // Closes the client's connection, as a server that stops does.
  void dropClient();

  // The 5-byte commands received so far, waiting up to 5 s for `count`.
  std::vector<std::array<uint8_t, kCommandBytes>> commands(std::size_t count);
  // Forgets the commands received so far.
  void clearCommands();

 private:
  void serve();
  // Serves one accepted client until it goes, the feed drops it, or the
  // server stops.
  void serveClient(int client, const Feed& feed);

  const Greet greet_;
  const uint32_t tuner_type_;
  const uint32_t gain_count_;
  const std::vector<Feed> feeds_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> client_{-1};
  std::atomic<int> clients_{0};
  std::atomic<bool> stopping_{false};
  std::mutex client_mutex_;  // held while a test sends, and while a client is closed
  std::mutex mutex_;
  std::vector<uint8_t> received_;  // guarded by mutex_
  std::thread thread_;
};

// A loopback port that accepts nothing: a listener whose queue is full, so
// a connection attempt gets no answer, as from a machine that is off.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  Server server() const;

 private:
  int listener_ = -1;
  std::vector<int> queued_;
  uint16_t port_ = 0;
};

}  // namespace brastovina::remote::testing
