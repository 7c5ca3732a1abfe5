// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "connection.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace brastovina::remote {
namespace {

// Whether a lookup thread runs. Never destroyed: a thread left over may
// still use it while the process exits.
struct Lookups {
  std::mutex mutex;
  std::condition_variable changed;
  bool running = false;
};

Lookups& lookups() {
  static Lookups* const shared = new Lookups;
  return *shared;
}

}  // namespace

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool finishesWithin(std::function<void()> lookup, std::chrono::steady_clock::time_point deadline) {
  Lookups& shared = lookups();
  std::unique_lock lock(shared.mutex);
  if (!shared.changed.wait_until(lock, deadline, [&] { return !shared.running; })) return false;
  shared.running = true;
  auto done = std::make_shared<bool>(false);  // guarded by the mutex
  std::thread thread;
  try {
    thread = std::thread([lookup = std::move(lookup), done, &shared]() mutable {
      lookup();
      lookup = nullptr;  // what it holds goes before the caller may return
      std::lock_guard ended(shared.mutex);
      *done = true;
      shared.running = false;
      shared.changed.notify_all();
    });
  } catch (const std::system_error&) {
    shared.running = false;
    return false;
  }
  const bool ended = shared.changed.wait_until(lock, deadline, [&] { return *done; });
  lock.unlock();
  if (ended) {
    thread.join();
    return true;
  }
  keepLibraryLoaded();
  thread.detach();
  return false;
}

}  // namespace brastovina::remote
