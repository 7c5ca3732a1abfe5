// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Locks, condition variables and thread ids for every thread that runs the
// plug-in's code: the host's, the panel's, the worker and the watchdog.
// Shaped like std::mutex and std::condition_variable, so std::lock_guard and
// std::unique_lock hold them.
//
// The DLL's are the system's slim locks and its thread ids: they hold no
// kernel object and leave nothing behind on any thread, so a host may load
// and unload the module as often as it likes. The C++ library's condition
// variable and thread ids would bring the toolchain's threads runtime into
// the module, which keeps a record, a TLS index and two handles for every
// host thread it meets and frees none of them at the unload (the DLL keeps
// it out: extio/win32/win32_threads_runtime.cpp). The native build has the
// standard ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace core {

// Not recursive; unlocked by the thread that locked it. Any thread.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();

 private:
  friend class ConditionVariable;
  alignas(void*) std::byte platform_[sizeof(void*)];
};

// Waits with a lock held by the caller; a wait may end early (a spurious
// wake), which the waits with a condition hide.
class ConditionVariable {
 public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void notify_one();
  void notify_all();

  // Until `done` holds.
  template <class Condition>
  void wait(std::unique_lock<Mutex>& lock, Condition done) {
    while (!done()) waitMs(lock, -1);
  }

  // Until `done` holds or `limit` has passed; whether it holds.
  template <class Rep, class Period, class Condition>
  bool wait_for(std::unique_lock<Mutex>& lock, std::chrono::duration<Rep, Period> limit,
                Condition done) {
    using std::chrono::milliseconds;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      const auto left = deadline - std::chrono::steady_clock::now();
      if (left <= left.zero()) return done();
      waitMs(lock, std::chrono::ceil<milliseconds>(left).count());
    }
    return true;
  }

 private:
  // One wait of up to timeout_ms, no limit when negative.
  void waitMs(std::unique_lock<Mutex>& lock, int64_t timeout_ms);

  alignas(void*) std::byte platform_[sizeof(void*)];
};

// The system's id of a running thread; a default ThreadId is no thread. An
// id may come again once its thread has ended.
using ThreadId = uint64_t;
ThreadId currentThreadId();

}  // namespace core
