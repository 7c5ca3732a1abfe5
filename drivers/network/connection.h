// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network seam of the network edition: one TCP connection to a server,
// opened with a time limit, read and written without ever blocking beyond a
// caller's limit, and a wake-up that ends a wait for data at once from
// another thread. The posix/ and win32/ implementations only translate to
// their socket API; every rule about what the bytes mean lives above.
// A host name is resolved by the system's resolver, on a thread of its own
// that a connect stops waiting for at its time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brastovina::remote {

enum class Received {
  kData,      // at least one byte was stored
  kClosed,    // the server closed the connection
  kFailed,    // the connection broke (reset, unreachable, ...)
  kWoken,     // wake() was called and not yet cleared by rearm()
  kTimedOut,  // nothing arrived within the time limit
};

// Threads: receive() on one thread at a time; sendAll() on one thread at a
// time (callers serialise it), possibly beside receive(); wake() and rearm()
// from any thread.
class Connection {
 public:
  virtual ~Connection() = default;

  // Stores up to `capacity` bytes in `buffer` and their count in
  // `*received_bytes`, waiting at most `timeout_ms` for the first one (0:
  // only what is there already; negative: no limit).
  virtual Received receive(uint8_t* buffer, std::size_t capacity, std::size_t* received_bytes,
                           int timeout_ms) = 0;

  // Sends every byte or fails; waits at most `timeout_ms` for room.
  virtual bool sendAll(const uint8_t* data, std::size_t length, int timeout_ms) = 0;

  // Makes the current and every later receive() answer kWoken until rearm().
  virtual void wake() = 0;
  virtual void rearm() = 0;

  // The platform's text for the last failure of receive() or sendAll().
  virtual std::string lastError() const = 0;
};

struct ConnectOutcome {
  std::unique_ptr<Connection> connection;  // null on failure
  std::string error;                       // why it failed, for people
  bool timed_out = false;                  // the failure was no answer in time
  std::string peer;                        // on success: the numeric address and port connected to
};

// The error of a connection attempt that timed out, on every platform.
constexpr const char* kNoAnswer = "no answer (timed out)";

// Connects to `host` (a name or a numeric IPv4/IPv6 address) at `port`,
// trying each address it resolves to, all within `timeout_ms`, the name
// lookup included.
ConnectOutcome connectTo(const std::string& host, uint16_t port, int timeout_ms);

// Runs `lookup` (a name lookup, which the system may make wait for many
// seconds) on a thread of its own and waits for it until `deadline`: true
// when it ended in time. Otherwise it is left to end on its own, freeing
// what it holds then, and the answer is false; a later call waits for it
// first, so at most one is ever left over. A thread left over keeps this
// library loaded for the rest of the process, so that it never runs in
// code that was unloaded.
bool finishesWithin(std::function<void()> lookup, std::chrono::steady_clock::time_point deadline);

// The platform's: keeps this library loaded until the process ends,
// however often it is unloaded.
void keepLibraryLoaded();

// What is left of a time limit, in whole milliseconds, never negative.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

// The folder this library was loaded from, without a trailing separator;
// empty when the platform cannot tell.
std::string libraryDirectory();

// The platform's path separator, for building a path in that folder.
char pathSeparator();

}  // namespace brastovina::remote
