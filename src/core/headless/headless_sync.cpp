// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The standard mutex and condition variable, each held by pointer in the
// seam's one-pointer slot, and the kernel's thread id (never 0).
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <new>

#include "core/sync.h"

namespace core {

namespace {

std::mutex*& standardMutex(std::byte* platform) {
  return *std::launder(reinterpret_cast<std::mutex**>(platform));
}

std::condition_variable*& standardCondition(std::byte* platform) {
  return *std::launder(reinterpret_cast<std::condition_variable**>(platform));
}

}  // namespace

Mutex::Mutex() { new (platform_) std::mutex*(new std::mutex); }
Mutex::~Mutex() { delete standardMutex(platform_); }
void Mutex::lock() { standardMutex(platform_)->lock(); }
void Mutex::unlock() { standardMutex(platform_)->unlock(); }

ConditionVariable::ConditionVariable() {
  new (platform_) std::condition_variable*(new std::condition_variable);
}
ConditionVariable::~ConditionVariable() { delete standardCondition(platform_); }
void ConditionVariable::notify_one() { standardCondition(platform_)->notify_one(); }
void ConditionVariable::notify_all() { standardCondition(platform_)->notify_all(); }

void ConditionVariable::waitMs(std::unique_lock<Mutex>& lock, int64_t timeout_ms) {
  // The caller's lock is the standard mutex's, lent for the wait.
  std::unique_lock<std::mutex> held(*standardMutex(lock.mutex()->platform_), std::adopt_lock);
  if (timeout_ms < 0) {
    standardCondition(platform_)->wait(held);
  } else {
    standardCondition(platform_)->wait_for(held, std::chrono::milliseconds(timeout_ms));
  }
  held.release();
}

ThreadId currentThreadId() { return static_cast<ThreadId>(syscall(SYS_gettid)); }

}  // namespace core
