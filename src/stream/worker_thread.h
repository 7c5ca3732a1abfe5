// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The operating system's threads, as the stream needs them: start one, raise
// it to the time-critical priority, wait for its end, release it. Called by
// the one thread that is starting or stopping the stream (its phase).
#pragma once

namespace stream {

struct ThreadHandle;
using ThreadEntry = void (*)();

// Starts `entry` on a new thread with the default stack; nothing on failure.
ThreadHandle* startThread(ThreadEntry entry);

// Best effort: the platform's highest priority for a thread; a refusal is
// ignored.
void raiseToTimeCritical(ThreadHandle* thread);

// Waits up to timeout_ms for the thread to end; true once it has.
bool waitForEnd(ThreadHandle* thread, int timeout_ms);

// Gives the handle back; the thread must have ended.
void releaseThread(ThreadHandle* thread);

}  // namespace stream
