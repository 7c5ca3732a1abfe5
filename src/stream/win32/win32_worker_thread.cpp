// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Windows threads for the stream's worker: CreateThread, the time-critical
// priority, a timed wait on the thread handle and CloseHandle. The handle
// also carries the entry, so the thread needs no other argument.
#include <windows.h>

#include <new>

#include "stream/worker_thread.h"

namespace stream {

struct ThreadHandle {
  HANDLE thread = nullptr;
  ThreadEntry entry = nullptr;
};

namespace {

DWORD WINAPI trampoline(LPVOID argument) {
  static_cast<ThreadHandle*>(argument)->entry();
  return 0;
}

}  // namespace

ThreadHandle* startThread(ThreadEntry entry) {
  auto* handle = new (std::nothrow) ThreadHandle;
  if (!handle) return nullptr;
  handle->entry = entry;
  handle->thread = CreateThread(nullptr, 0, trampoline, handle, 0, nullptr);
  if (!handle->thread) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void raiseToTimeCritical(ThreadHandle* handle) {
  SetThreadPriority(handle->thread, THREAD_PRIORITY_TIME_CRITICAL);
}

bool waitForEnd(ThreadHandle* handle, int timeout_ms) {
  return WaitForSingleObject(handle->thread, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
}

void releaseThread(ThreadHandle* handle) {
  CloseHandle(handle->thread);
  delete handle;
}

}  // namespace stream
