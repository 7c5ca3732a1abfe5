// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Waiting for a condition, for every test tree: the unit tests, the soak
// and fault runs, the real-driver suite and the wine scenarios, which build
// it with mingw-w64 for Windows. Plain standard C++ for that reason.
//
// A test waits for what it expects to happen with a deadline far beyond
// what it should take, never for a fixed window: a busy machine, a
// sanitizer or wine stretches every step, and only a real fault gets to the
// deadline.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// How long a test waits for what should come promptly.
inline constexpr auto kPromptly = std::chrono::seconds(5);

// How a wait passes the time between two looks: a millisecond's sleep, or
// only a yield of the processor, for a state that may last only a
// millisecond (a worker held in a late start).
enum class Poll { kSleep, kSpin };

// Polls `condition` until it holds or `limit` has passed; whether it held.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = kPromptly,
               Poll poll = Poll::kSleep) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (poll == Poll::kSpin) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

}  // namespace testing_support
