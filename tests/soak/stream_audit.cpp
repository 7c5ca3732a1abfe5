// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "stream_audit.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace soak {

namespace {

// Counts and checks the blocks the host callback receives, and keeps the totals in atomics that
// another thread can read while the stream runs. beginStream sets the expected block size and
// sample format and restarts the numbering. onHostBlock then sorts each call into notification,
// wrong size, repeat or gap. The totals run on across streams, so a caller takes hostCounts before
// a run and hostCountsSince after it.
std::atomic<uint64_t> g_host_blocks{0};
std::atomic<uint64_t> g_notifications{0};
std::atomic<uint64_t> g_stop_requests{0};
std::atomic<void (*)()> g_stop_inside{nullptr};
std::atomic<int64_t> g_last_block_ns{0};
std::atomic<int64_t> g_stop_request_ns{0};
std::atomic<uint64_t> g_stream_stop_requests{0};
std::atomic<uint64_t> g_repeated_stop_requests{0};

constexpr int32_t kStopRequest = 108;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::atomic<uint64_t> g_missing{0};
std::atomic<uint64_t> g_expected_gaps{0};
std::atomic<uint64_t> g_repeated{0};
std::atomic<uint64_t> g_wrong_size{0};

// Written by beginStream while no stream runs, read by the worker: the
// StartHW that follows orders them.
std::atomic<uint32_t> g_block_bytes{0};
std::atomic<bool> g_u8_mode{false};
std::atomic<uint32_t> g_short_every{0};
std::atomic<uint64_t> g_stream_blocks{0};
std::atomic<int> g_hold_ms{0};
std::atomic<bool> g_hold_ended{false};
// Touched by the worker only, between beginStream and the stream's end.
uint32_t g_next_number = 0;

// Numbers count from 0 but short_every from 1, hence the + 1: with short_every 4 the short
// transfers are 3, 7 and 11.
bool isShort(uint32_t number, uint32_t short_every) {
  return short_every != 0 && (number + 1) % short_every == 0;
}

// Needs at least four samples at data. In 16-bit mode a sample of -128 gives byte 0 and 127 gives
// 255.
uint32_t numberOf(const void* data, bool u8_mode) {
  uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    // 16-bit samples are the driver's bytes minus 128.
    const uint32_t byte = u8_mode
                              ? static_cast<const uint8_t*>(data)[i]
                              : static_cast<uint8_t>(static_cast<const int16_t*>(data)[i] + 128);
    number |= byte << (8 * i);
  }
  return number;
}

}  // namespace

// The initializers follow the field order of HostCounts. Each counter is loaded by itself, so
// while a stream runs the figures may be a block apart.
HostCounts hostCounts() {
  return {g_host_blocks,   g_notifications, g_stop_requests, g_missing,
          g_expected_gaps, g_repeated,      g_wrong_size};
}

HostCounts hostCountsSince(const HostCounts& start) {
  const HostCounts now = hostCounts();
  return {now.blocks - start.blocks,
          now.notifications - start.notifications,
          now.stop_requests - start.stop_requests,
          now.missing - start.missing,
          now.expected_gaps - start.expected_gaps,
          now.repeated_or_reordered - start.repeated_or_reordered,
          now.wrong_size - start.wrong_size};
}

void beginStream(uint32_t block_bytes, bool u8_mode, uint32_t short_every) {
  g_block_bytes = block_bytes;
  g_u8_mode = u8_mode;
  g_short_every = short_every;
  g_stream_blocks = 0;
  g_next_number = 0;
  g_stream_stop_requests = 0;
}

uint64_t blocksThisStream() { return g_stream_blocks; }

void stopInsideStopRequest(void (*stop)()) { g_stop_inside = stop; }

uint64_t repeatedStopRequests() { return g_repeated_stop_requests; }

int64_t silenceBeforeStopRequestMs() { return (g_stop_request_ns - g_last_block_ns) / 1000000; }

// The flag is cleared before the hold is armed; the other way round, a hold that ended quickly
// could have its true overwritten.
void holdNextBlock(std::chrono::milliseconds hold) {
  g_hold_ended = false;
  g_hold_ms = static_cast<int>(hold.count());
}

bool holdEnded() { return g_hold_ended; }

void onHostBlock(int32_t count, int32_t status, float, void* data) {
  if (count < 0) {
    ++g_notifications;
    if (status == kStopRequest) {
      g_stop_request_ns = nowNs();
      ++g_stop_requests;
      // Comparing with exactly 2 counts a stream once, however many more requests follow.
      if (++g_stream_stop_requests == 2) ++g_repeated_stop_requests;
      if (void (*stop)() = g_stop_inside.load()) stop();
    }
    return;
  }
  // The exchange disarms the hold as it reads it, so one block alone is delayed. Notifications
  // have returned above and leave it armed.
  if (const int hold_ms = g_hold_ms.exchange(0); hold_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    g_hold_ended = true;
  }
  g_last_block_ns = nowNs();
  ++g_host_blocks;
  ++g_stream_blocks;
  // Returns before the number is read, so g_next_number stays and this block's number also counts
  // as a gap once a later one arrives.
  if (static_cast<uint32_t>(count) != g_block_bytes || !data) {
    ++g_wrong_size;
    return;
  }
  const uint32_t number = numberOf(data, g_u8_mode);
  // Numbering starts again at 0 with every read loop, also with those the
  // plug-in runs by itself after a hiccup.
  if (number == 0) g_next_number = 0;
  // The expected number stays as it was: after 5 and 6, a second 5 is a repeat and 7 is still
  // next.
  if (number < g_next_number) {
    ++g_repeated;
    return;
  }
  const uint32_t short_every = g_short_every;
  // With 5 expected, 8 received and short_every 4, numbers 5 and 6 are missing and 7 is an
  // expected gap.
  for (uint32_t skipped = g_next_number; skipped < number; ++skipped) {
    (isShort(skipped, short_every) ? g_expected_gaps : g_missing)++;
  }
  g_next_number = number + 1;
}

Memory memory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string key;
  // Reads the first word of each line and drops the rest, unit included. A figure that isn't found
  // stays 0.
  while (status >> key) {
    if (key == "VmRSS:") status >> m.rss_kib;
    if (key == "VmHWM:") status >> m.peak_kib;
    status.ignore(1 << 12, '\n');
  }
  return m;
}

std::string describe(const DriverCounts& driver, const HostCounts& host) {
  std::ostringstream out;
  out << "driver: " << driver.loops << " read loops, " << driver.whole_blocks << " whole blocks, "
      << driver.other_deliveries << " other deliveries; host: " << host.blocks << " blocks, "
      << host.missing << " missing, " << host.expected_gaps << " short ones skipped, "
      << host.repeated_or_reordered << " repeated or out of order, " << host.wrong_size
      << " of a wrong size";
  return out.str();
}

}  // namespace soak
