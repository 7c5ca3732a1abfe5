// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The read callback allocates nothing per block, in either sample format and
// whether it passes a block on or drops it: counted with the replaced global
// operator new of allocation_counter.cpp, which is why this is a program of
// its own and not part of the plug-in's test suite. The driver is left out:
// the callback is called as the driver would call it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "core/plugin_state.h"
#include "extio/plugin_state.h"
#include "stream/stream_state.h"

namespace {

constexpr uint32_t kBlockBytes = 16384;
constexpr int kBlocks = 1000;

int g_host_blocks = 0;
void countingHost(int32_t count, int32_t, float, void* data) {
  if (count > 0 && data) ++g_host_blocks;
}

TEST(StreamHotPath, TheReadCallbackAllocatesNothingPerBlock) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    extio::resetPlugin();
    core::state().u8_mode = u8_mode;
    core::state().host_callback = countingHost;
    stream::StreamState& s = stream::state();
    s.block_bytes = kBlockBytes;
    if (!u8_mode) s.conversion_buffer.reset(new int16_t[kBlockBytes]);
    std::vector<unsigned char> block(kBlockBytes, 200);
    g_host_blocks = 0;

    const uint64_t before = bench::allocationCount();
    for (int i = 0; i < kBlocks; ++i) {
      stream::readCallback(block.data(), kBlockBytes, &s);
      stream::readCallback(block.data(), kBlockBytes / 2, &s);  // dropped
    }
    const uint64_t allocations = bench::allocationCount() - before;

    EXPECT_EQ(g_host_blocks, kBlocks);
    EXPECT_EQ(allocations, 0u);
    extio::resetPlugin();
  }
}

// The counter itself works, or the test above would prove nothing.
TEST(StreamHotPath, TheCounterSeesAnAllocation) {
  static int* volatile escaped;  // keeps the compiler from leaving the pair out
  const uint64_t before = bench::allocationCount();
  escaped = new int(1);
  delete escaped;
  EXPECT_EQ(bench::allocationCount() - before, 1u);
}

}  // namespace
