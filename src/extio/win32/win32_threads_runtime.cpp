// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The POSIX threads calls that the C++ runtime linked into the DLL makes:
// libgcc's unwinder (which on 32-bit Windows registers the module's unwind
// tables at every load and unload) and its emulated thread-local storage,
// libstdc++'s emergency exception buffer and its clocks. Defined here, they
// keep the threads runtime of the toolchain out of the module: that one
// keeps a record with two kernel handles for every thread it meets, in a
// TLS index of its own, and frees neither at the unload, so every load on
// a host thread cost one TLS index and two handles for good.
//
// Over Win32 objects that need no freeing: a slim lock in the mutex's own
// word and a flag word for each once. Keys are TLS indices, given back by
// releaseThreadsRuntime at the unload; values still set in other threads
// then (only threads that threw an exception have any) are not destroyed.
// Only what the runtime calls is here, with its signatures; the linker
// would take the toolchain's library for anything missing and fail on the
// duplicates.
#include <windows.h>

#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "win32_threads_runtime.h"

namespace {

static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK));

SRWLOCK* srwLock(pthread_mutex_t* mutex) {
  // A statically initialised mutex becomes a fresh slim lock at its first
  // use; a slim lock's word never reads as the initialiser.
  InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(mutex), nullptr,
                                    reinterpret_cast<void*>(PTHREAD_MUTEX_INITIALIZER));
  return reinterpret_cast<SRWLOCK*>(mutex);
}

constexpr long kOnceRunning = 1;
constexpr long kOnceDone = 2;

// The keys made in this load, to give back at the unload.
constexpr int kMaxKeys = 8;
DWORD g_keys[kMaxKeys];
LONG g_key_count = 0;

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
  *mutex = 0;  // SRWLOCK_INIT
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*) { return 0; }

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  AcquireSRWLockExclusive(srwLock(mutex));
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  ReleaseSRWLockExclusive(srwLock(mutex));
  return 0;
}

// The first caller runs `init`; the others wait until it has returned.
int pthread_once(pthread_once_t* once, void (*init)(void)) {
  volatile LONG* state = reinterpret_cast<volatile LONG*>(once);
  if (*state == kOnceDone) return 0;
  if (InterlockedCompareExchange(state, kOnceRunning, PTHREAD_ONCE_INIT) == PTHREAD_ONCE_INIT) {
    init();
    InterlockedExchange(state, kOnceDone);
    return 0;
  }
  while (*state != kOnceDone) SwitchToThread();
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*)(void*)) {
  const DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return EAGAIN;
  const LONG slot = InterlockedIncrement(&g_key_count) - 1;
  if (slot >= kMaxKeys) {
    InterlockedDecrement(&g_key_count);
    TlsFree(index);
    return EAGAIN;
  }
  g_keys[slot] = index;
  *key = index;
  return 0;
}

void* pthread_getspecific(pthread_key_t key) { return TlsGetValue(key); }

int pthread_setspecific(pthread_key_t key, const void* value) {
  return TlsSetValue(key, const_cast<void*>(value)) ? 0 : EINVAL;
}

// The monotonic clock from the performance counter, the real-time one from
// the system time (100 ns since 1601; the call every Windows has).
int clock_gettime(clockid_t clock, struct timespec* time) {
  constexpr long long kNsPerS = 1000000000;
  if (clock == CLOCK_MONOTONIC) {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    time->tv_sec = static_cast<time_t>(count.QuadPart / frequency.QuadPart);
    time->tv_nsec =
        static_cast<long>(count.QuadPart % frequency.QuadPart * kNsPerS / frequency.QuadPart);
    return 0;
  }
  if (clock == CLOCK_REALTIME) {
    constexpr long long kUnixEpochIn1601 = 116444736000000000LL;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const long long ticks =
        (static_cast<long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime) - kUnixEpochIn1601;
    time->tv_sec = static_cast<time_t>(ticks / 10000000);
    time->tv_nsec = static_cast<long>(ticks % 10000000 * 100);
    return 0;
  }
  errno = EINVAL;
  return -1;
}

}  // extern "C"

namespace extio::win32 {

void releaseThreadsRuntime() {
  for (LONG i = 0; i < g_key_count; ++i) TlsFree(g_keys[i]);
  g_key_count = 0;
}

}  // namespace extio::win32
