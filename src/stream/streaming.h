// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Reception: the worker thread that runs the dongle's read loop, the read
// callback that hands each block to the host, the watchdog, and their start
// and stop. Tuning and the panel's lists are the caller's.
//
// Lifecycle: idle (no worker held) -> startStream -> streaming (worker
// held) -> stopStream -> idle.
//
// Losses. The stream is lost when the driver's read loop ends without a
// stop, or when the driver has delivered nothing for the stall limit
// (stallLimitMs) while the loop runs; the stall clock counts every delivery,
// kept or dropped, and stands still while the host holds a block, so a slow
// host or one with no callback is no loss. A loop that ended by itself is a
// hiccup first: the worker has the caller reopen the dongle and runs the
// loop again, up to kMaxResumes times within kResumeWindowMs and for at most
// the stall limit after each end, before it gives up; a reopen that hangs in
// the driver past that limit is a loss too. A watchdog thread, started and
// ended with the worker, sleeps until a stall or the resume's end could
// first be due and is woken when the loop starts or ends; the read
// callback's part is a few relaxed stores per block. On a loss the dongle is
// marked lost, the caller's `on_loss` runs (on the worker or the watchdog),
// the loop is cancelled, and the worker goes on looking for the dongle every
// kSearchPauseMs until a stop: once it is back it runs the loop again. The
// stream stays held all the while: startStream answers -1 until stopStream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

inline constexpr int kMinStallLimitMs = 1000;
inline constexpr int kStallBlockPeriods = 4;
inline constexpr int kMaxResumes = 3;
inline constexpr int kResumeWindowMs = 2000;
inline constexpr int kSearchPauseMs = 500;

// The longer of kMinStallLimitMs and kStallBlockPeriods block periods; a
// rate of 0 (no dongle) counts as the lowest rate the dongle takes.
int stallLimitMs(uint32_t block_bytes, uint32_t sample_rate_hz);

// What the stream asks of its caller, on the worker or the watchdog thread:
// `reopen` opens the lost dongle again with the settings in force and its
// tuning, resets its buffer for the loop and shows the tuning's state (false
// when it is not back or the reset fails);
// `on_loss` shows the loss and, when `tell_host`, tells the host (once for a
// loss: not again until blocks have come since).
struct LossHandlers {
  bool (*reopen)() = nullptr;
  void (*on_loss)(bool tell_host) = nullptr;
};

// Threads: both may be called from any thread at any time, also at once.
// Of concurrent starts one starts the stream and the others answer -1, as
// they do while a stop is under way; a stop that comes while a start or
// another stop is under way waits for it and returns once the stream has
// ended. On the worker or the watchdog itself (from inside the host's data
// callback or the stop request) a stop only asks the read loop to end and
// returns at once; no block reaches the host after that callback, and the
// stream stays held until a stop from another thread collects the threads.

// Answers the number of I/Q pairs in one block, or -1 (no device, a stream
// already held or starting, no conversion buffer, reset or thread failure).
int startStream(LossHandlers handlers);

// Ends the worker and the watchdog (also before the driver's loop has
// begun) and frees the conversion buffer. Idempotent.
void stopStream();

// The block size of the next stream, in bytes; while a stream is held it
// takes effect when that stream has ended.
void setBlockBytes(uint32_t block_bytes);

// Keeps the stream from starting while the dongle is switched or reopened:
// false when a stream is held or starting (then nothing is reserved).
// Meanwhile starts on other threads answer -1 and stops find nothing to
// stop; a start on the reserving thread (the host answering the switch's
// own notifications) starts the stream, which ends the reserve. endReserve
// ends it.
bool reserveIdle();
void endReserve();

// Whether a stream is held (starting, running, ended by itself or from
// inside the callback, or stopping), and the number of times that has
// changed so far, for callers that show it and must not show a stale answer.
bool isHeld(uint64_t* changes);

// The driver's read callback, run on the worker for every completed
// transfer, with the stream's part (stream_state.h) as context: passes a
// block of exactly the block size to the host (converted in 16-bit mode)
// and drops anything else, empty deliveries included. Declared so the
// benchmark and the allocation check can call it as the driver does; the
// plug-in itself only hands it to the dongle's read loop.
void readCallback(unsigned char* data, uint32_t length, void* context);

// The watchdog's wakeups since the module was loaded, for the benchmark.
uint64_t watchdogWakeups();

// Where the conversion buffer comes from; tests replace it to make the
// allocation fail. It must allocate with new[] and report failure with null.
using SampleAllocator = int16_t* (*)(std::size_t samples);
void setSampleAllocator(SampleAllocator allocator);

}  // namespace stream
