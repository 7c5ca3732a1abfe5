// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// POSIX threads for the native build. The highest priority a thread can have
// without real-time scheduling is nice -20: a real-time worker fed by a
// driver that never blocks (a fake in a test) could starve the machine,
// while nice -20 only wins the ordinary competition. Without the right to
// raise it, the thread keeps its priority.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>

#include "stream/worker_thread.h"

namespace stream {

struct ThreadHandle {
  pthread_t thread{};
  ThreadEntry entry = nullptr;
  std::atomic<pid_t> kernel_id{0};  // published by the thread itself as it starts
  bool joined = false;
};

namespace {

void* trampoline(void* argument) {
  auto* handle = static_cast<ThreadHandle*>(argument);
  handle->kernel_id.store(static_cast<pid_t>(syscall(SYS_gettid)));
  handle->entry();
  return nullptr;
}

}  // namespace

ThreadHandle* startThread(ThreadEntry entry) {
  auto* handle = new (std::nothrow) ThreadHandle;
  if (!handle) return nullptr;
  handle->entry = entry;
  if (pthread_create(&handle->thread, nullptr, trampoline, handle) != 0) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void raiseToTimeCritical(ThreadHandle* handle) {
  pid_t id;
  while ((id = handle->kernel_id.load()) == 0) sched_yield();
  setpriority(PRIO_PROCESS, static_cast<id_t>(id), -20);
}

bool waitForEnd(ThreadHandle* handle, int timeout_ms) {
  if (handle->joined) return true;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += timeout_ms / 1000;
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  handle->joined = pthread_timedjoin_np(handle->thread, nullptr, &deadline) == 0;
  return handle->joined;
}

void releaseThread(ThreadHandle* handle) {
  if (!handle->joined) pthread_detach(handle->thread);
  delete handle;
}

}  // namespace stream
