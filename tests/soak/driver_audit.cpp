// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver side of the audit: rtlsdr_read_async wrapped at link time
// (-Wl,--wrap=rtlsdr_read_async), counting what the driver hands to the
// plug-in's read callback.
#include <rtl-sdr.h>

#include <atomic>

#include "stream_audit.h"

extern "C" int __real_rtlsdr_read_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t callback,
                                        void* context, uint32_t buffer_count,
                                        uint32_t buffer_bytes);

namespace soak {

namespace {

std::atomic<uint64_t> g_loops{0};
std::atomic<uint64_t> g_loops_ended{0};
std::atomic<uint64_t> g_whole_blocks{0};
std::atomic<uint64_t> g_other_deliveries{0};

// The plug-in's callback and the length it asked for, carried as the
// context the plug-in does not use.
struct Shim {
  rtlsdr_read_async_cb_t callback;
  void* context;
  uint32_t buffer_bytes;
};

void countDelivery(unsigned char* data, uint32_t length, void* context) {
  auto* shim = static_cast<Shim*>(context);
  (length == shim->buffer_bytes ? g_whole_blocks : g_other_deliveries)++;
  shim->callback(data, length, shim->context);
}

}  // namespace

DriverCounts driverCounts() { return {g_loops, g_loops_ended, g_whole_blocks, g_other_deliveries}; }

DriverCounts driverCountsSince(const DriverCounts& start) {
  const DriverCounts now = driverCounts();
  return {now.loops - start.loops, now.loops_ended - start.loops_ended,
          now.whole_blocks - start.whole_blocks, now.other_deliveries - start.other_deliveries};
}

}  // namespace soak

extern "C" int __wrap_rtlsdr_read_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t callback,
                                        void* context, uint32_t buffer_count,
                                        uint32_t buffer_bytes) {
  ++soak::g_loops;
  soak::Shim shim{callback, context, buffer_bytes};
  const int result = __real_rtlsdr_read_async(dev, callback ? soak::countDelivery : nullptr, &shim,
                                              buffer_count, buffer_bytes);
  ++soak::g_loops_ended;
  return result;
}
