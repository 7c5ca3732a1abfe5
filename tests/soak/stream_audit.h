// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Both ends of the road of a block, counted for the programs that run the
// plug-in on the simulated dongle: what the driver handed to the plug-in's
// read callback, and what the host callback received, checked against the
// numbers the simulated dongle writes into every transfer (its `sequence`
// fault: the first four bytes, little endian, counting from 0 at each
// read loop, so the check starts again at every block numbered 0, as with
// the loops the plug-in runs by itself after a hiccup). Also the process's
// memory figures.
//
// The driver side is counted by wrapping rtlsdr_read_async at link time
// (-Wl,--wrap=rtlsdr_read_async on the program, driver_audit.cpp), so the
// plug-in runs unchanged; the host side (stream_audit.cpp) also serves
// programs that load the plug-in as a host does. Leaves out any judgement: callers decide what
// counts as a failure.
//
// Threads: onHostBlock and the driver-side counting run on the plug-in's
// worker; everything else on the host's thread. All counters are atomics.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "wait_until.h"

namespace soak {

struct DriverCounts {
  uint64_t loops = 0;             // rtlsdr_read_async calls
  uint64_t loops_ended = 0;       // of them, those that have returned
  uint64_t whole_blocks = 0;      // deliveries of the transfer length asked for
  uint64_t other_deliveries = 0;  // shorter or longer ones
};
DriverCounts driverCounts();

struct HostCounts {
  uint64_t blocks = 0;  // data blocks the host received
  uint64_t notifications = 0;
  uint64_t stop_requests = 0;          // notifications 108: the dongle is lost
  uint64_t missing = 0;                // numbers skipped that were not expected to be
  uint64_t expected_gaps = 0;          // numbers skipped that were short transfers
  uint64_t repeated_or_reordered = 0;  // a number at or below one already seen
  uint64_t wrong_size = 0;             // a block whose count is not the block size
};
HostCounts hostCounts();

// The counts since `start` (an earlier hostCounts() or driverCounts()).
HostCounts hostCountsSince(const HostCounts& start);
DriverCounts driverCountsSince(const DriverCounts& start);

// Starts a new stream on the host side: the next block should carry 0.
// Every short_every-th transfer (1-based; 0 for none) is short and never
// reaches the host, so its number may be skipped.
void beginStream(uint32_t block_bytes, bool u8_mode, uint32_t short_every);

// The host callback to register with SetCallback.
void onHostBlock(int32_t count, int32_t status, float iq_offset, void* data);

// What the host calls from inside the stop request (108), as some hosts
// call StopHW there; none at first.
void stopInsideStopRequest(void (*stop)());
// Streams (since beginStream) that heard the stop request more than once.
uint64_t repeatedStopRequests();
// Milliseconds from the latest block to the latest stop request; negative
// when a block came after it.
int64_t silenceBeforeStopRequestMs();

// The next block stays in the host for `hold` before it is counted, as a
// host does whose disk stalls or that stops in a debugger; holdEnded turns
// true once it has returned.
void holdNextBlock(std::chrono::milliseconds hold);
bool holdEnded();

// Blocks received since the last beginStream.
uint64_t blocksThisStream();

using testing_support::waitUntil;

// VmRSS and VmHWM of this process, in KiB.
struct Memory {
  long rss_kib = 0;
  long peak_kib = 0;
};
Memory memory();

std::string describe(const DriverCounts& driver, const HostCounts& host);

}  // namespace soak
