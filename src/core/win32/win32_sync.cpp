// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The system's slim reader/writer lock (taken exclusively), its condition
// variable and GetCurrentThreadId. Both objects are one pointer, zero when
// fresh, and need no destruction.
#include <windows.h>

#include <algorithm>
#include <new>

#include "core/sync.h"

namespace core {

namespace {

static_assert(sizeof(SRWLOCK) <= sizeof(void*) && sizeof(CONDITION_VARIABLE) <= sizeof(void*));

SRWLOCK* srwLock(std::byte* platform) { return std::launder(reinterpret_cast<SRWLOCK*>(platform)); }

CONDITION_VARIABLE* conditionVariable(std::byte* platform) {
  return std::launder(reinterpret_cast<CONDITION_VARIABLE*>(platform));
}

}  // namespace

Mutex::Mutex() { new (platform_) SRWLOCK(SRWLOCK_INIT); }
Mutex::~Mutex() = default;
void Mutex::lock() { AcquireSRWLockExclusive(srwLock(platform_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(srwLock(platform_)); }

ConditionVariable::ConditionVariable() {
  new (platform_) CONDITION_VARIABLE(CONDITION_VARIABLE_INIT);
}
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::notify_one() { WakeConditionVariable(conditionVariable(platform_)); }
void ConditionVariable::notify_all() { WakeAllConditionVariable(conditionVariable(platform_)); }

void ConditionVariable::waitMs(std::unique_lock<Mutex>& lock, int64_t timeout_ms) {
  // INFINITE itself is the only wait without a limit.
  const DWORD ms =
      timeout_ms < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(timeout_ms, INFINITE - 1));
  SleepConditionVariableSRW(conditionVariable(platform_), srwLock(lock.mutex()->platform_), ms, 0);
}

ThreadId currentThreadId() { return GetCurrentThreadId(); }

}  // namespace core
