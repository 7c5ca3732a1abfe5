// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The road of a block from the driver to the host: the pairs StartHW
// announces and the count each block carries for the table's sizes, the
// worker thread the blocks arrive on, the sample values and which buffer the
// host is handed in each format, the order in which StartHW and StopHW lock
// and unlock the panel's lists, and what StartHW leaves untouched when it
// refuses. Faults on the road (lost dongles, bad deliveries, failing
// resets and allocations) and the stop races are tested elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "panel/headless/headless_panel_controls.h"
#include "plugin_fixture.h"
#include "stream/streaming.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::kPromptly;
using testing_support::PluginFixture;
using testing_support::ReceivedBlock;

constexpr int64_t kTunedHz = 100000000;
constexpr int kHostAcceptsU8Samples = 7;

void streamContinuously() {
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = std::chrono::microseconds(200);
  fake::setReadLoop(loop);
}

std::atomic<int> g_sample_allocations{0};
int16_t* countedSamples(std::size_t samples) {
  ++g_sample_allocations;
  return new int16_t[samples];
}

class StreamDelivery : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    g_sample_allocations = 0;
    stream::setSampleAllocator(countedSamples);
  }
  void TearDown() override {
    PluginFixture::TearDown();
    stream::setSampleAllocator(nullptr);
  }

  // InitHW and OpenHW with the block size of the list's row `row`, in the
  // sample format the host asks for.
  void openWith(bool u8_mode, int row = 0) {
    if (u8_mode) ExtIoSDRInfo(kHostAcceptsU8Samples, 0, nullptr);
    storeSetting(kBufferSize, row);
    initAndOpen();
  }
};

// ---- Block sizes --------------------------------------------------------------------------------

struct BlockSizeCase {
  const char* name;
  int row;  // of the buffer-size list
  uint32_t block_bytes;
  bool u8_mode;
};
// The case as GoogleTest names its value (in ctest's names too).
void PrintTo(const BlockSizeCase& c, std::ostream* out) { *out << c.name; }

class StreamBlockSize : public StreamDelivery,
                        public ::testing::WithParamInterface<BlockSizeCase> {};

// StartHW announces pairs, B/2; each block's count is bytes, B. The driver is
// asked for 15 transfers of B, and every block comes on the thread that runs
// its read loop, which is not the host's.
TEST_P(StreamBlockSize, StartAnnouncesPairsAndBlocksCarryBytesOnTheWorker) {
  const BlockSizeCase& c = GetParam();
  streamContinuously();
  openWith(c.u8_mode, c.row);
  ASSERT_EQ(white_box::blockBytes(), c.block_bytes);
  fake::clearCalls();
  EXPECT_EQ(StartHW(static_cast<int32_t>(kTunedHz)), static_cast<int>(c.block_bytes / 2));
  ASSERT_TRUE(fake::waitForCallbacks(3, kPromptly));
  StopHW();

  const std::vector<fake::Call> loops = fake::calls("rtlsdr_read_async");
  ASSERT_EQ(loops.size(), 1u);
  // handle, callback and context present, 15 transfers, B bytes each
  EXPECT_THAT(loops[0].args, ElementsAre(0, 1, 1, 15, c.block_bytes));
  const std::vector<ReceivedBlock> received = blocks();
  ASSERT_GE(received.size(), 3u);
  const std::thread::id worker = fake::loopStats().loop_thread;
  EXPECT_NE(worker, std::this_thread::get_id());
  for (const ReceivedBlock& block : received) {
    EXPECT_EQ(block.count, static_cast<int32_t>(c.block_bytes));
    EXPECT_EQ(block.thread, worker);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamBlockSize,
    ::testing::Values(BlockSizeCase{"OneKiB16Bit", 0, 1024, false},
                      BlockSizeCase{"SixtyFourKiB16Bit", 6, 65536, false},
                      BlockSizeCase{"TwoHundredFiftySixKiB16Bit", 8, 262144, false},
                      BlockSizeCase{"OneKiB8Bit", 0, 1024, true},
                      BlockSizeCase{"TwoHundredFiftySixKiB8Bit", 8, 262144, true}),
    [](const ::testing::TestParamInfo<BlockSizeCase>& info) { return info.param.name; });

// ---- Sample values and buffers --------------------------------------------------------------

// Keeps every data block whole, with the pointer the host was handed.
struct WholeBlocks {
  struct Block {
    std::vector<uint8_t> bytes;
    const void* data = nullptr;
  };
  static std::mutex mutex;
  static std::vector<Block> received;

  static void callback(int32_t count, int32_t, float, void* data) {
    if (count < 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The count is in bytes of the driver's block; a 16-bit block holds twice as many.
    const std::size_t size = static_cast<std::size_t>(count) * (white_box::u8Mode() ? 1 : 2);
    std::lock_guard<std::mutex> lock(mutex);
    received.push_back({std::vector<uint8_t>(bytes, bytes + size), data});
  }
  static std::vector<Block> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(received);
  }
};
std::mutex WholeBlocks::mutex;
std::vector<WholeBlocks::Block> WholeBlocks::received;

// 0, 128, 255, 0, 128, 255, ... over one block.
fake::Delivery namedPointsBlock(std::size_t length) {
  fake::Delivery delivery = fake::Delivery::filled(length, 0);
  const uint8_t points[] = {0, 128, 255};
  for (std::size_t i = 0; i < length; ++i) delivery.bytes[i] = points[i % 3];
  return delivery;
}

TEST_F(StreamDelivery, SixteenBitBlocksAreConvertedIntoTheOneConversionBuffer) {
  openWith(false);
  const std::size_t b = white_box::blockBytes();
  SetCallback(WholeBlocks::callback);
  WholeBlocks::take();
  fake::queueDelivery(namedPointsBlock(b));
  fake::queueDelivery(namedPointsBlock(b));
  ASSERT_EQ(StartHW64(kTunedHz), static_cast<int>(b / 2));
  const int16_t* conversion_buffer = white_box::conversionBuffer();
  ASSERT_TRUE(fake::waitForCallbacks(2, kPromptly));
  StopHW();

  const std::vector<WholeBlocks::Block> received = WholeBlocks::take();
  ASSERT_EQ(received.size(), 2u);
  const int16_t expected[] = {-128, 0, 127};
  for (const WholeBlocks::Block& block : received) {
    EXPECT_EQ(block.data, conversion_buffer) << "each block in the buffer StartHW allocated";
    ASSERT_EQ(block.bytes.size(), 2 * b);
    for (std::size_t i = 0; i < b; ++i) {
      const auto sample = static_cast<int16_t>(block.bytes[2 * i] | (block.bytes[2 * i + 1] << 8));
      if (sample != expected[i % 3]) {
        ADD_FAILURE() << "sample " << i << " is " << sample << ", expected " << expected[i % 3];
        break;
      }
    }
  }
  EXPECT_EQ(g_sample_allocations.load(), 1) << "one buffer per start, none per block";
}

TEST_F(StreamDelivery, EightBitBlocksAreTheDriversOwnBufferUnchanged) {
  openWith(true);
  const std::size_t b = white_box::blockBytes();
  SetCallback(WholeBlocks::callback);
  WholeBlocks::take();
  fake::Delivery delivery = namedPointsBlock(b);
  const std::vector<uint8_t> sent = delivery.bytes;
  const unsigned char* driver_buffer = delivery.bytes.data();  // moves keep it
  fake::queueDelivery(std::move(delivery));
  ASSERT_EQ(StartHW64(kTunedHz), static_cast<int>(b / 2));
  ASSERT_TRUE(fake::waitForCallbacks(1, kPromptly));
  StopHW();

  const std::vector<WholeBlocks::Block> received = WholeBlocks::take();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].data, driver_buffer) << "the block was copied";
  EXPECT_EQ(received[0].bytes, sent);
  EXPECT_EQ(g_sample_allocations.load(), 0) << "8-bit streams need no conversion buffer";
  EXPECT_EQ(white_box::conversionBuffer(), nullptr);
}

// Without a panel no block size was ever chosen, B is 0, and the driver
// falls back to its own transfer size; an empty delivery then matches B,
// and must still not reach the host.
TEST_F(StreamDelivery, WithoutABlockSizeNothingReachesTheHost) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    CloseHW();
    fake::reset();
    reload();
    panel::headless::HeadlessPanelControls::failNextCreation();
    openWith(u8_mode);
    ASSERT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
    ASSERT_EQ(white_box::blockBytes(), 0u);
    fake::queueDelivery(fake::Delivery{{}, false});
    fake::queueDelivery(fake::Delivery{{}, true});
    fake::queueDelivery(fake::Delivery::filled(262144, 128));
    EXPECT_EQ(StartHW64(kTunedHz), 0);
    ASSERT_TRUE(fake::waitForCallbacks(3, kPromptly));
    StopHW();
    EXPECT_EQ(fake::loopStats().buf_len, 262144u);
    EXPECT_THAT(blocks(), IsEmpty());
  }
}

// ---- Refusals ----------------------------------------------------------------------------------

TEST_F(StreamDelivery, WithoutADeviceStartRefusesAndTakesNothing) {
  char name[16];
  char model[16];
  int type = 0;
  ASSERT_TRUE(InitHW(name, model, &type));
  for (const char* stage : {"before OpenHW", "after CloseHW"}) {
    SCOPED_TRACE(stage);
    fake::clearCalls();
    EXPECT_EQ(StartHW64(kTunedHz), -1);
    EXPECT_EQ(StartHW(static_cast<int32_t>(kTunedHz)), -1);
    EXPECT_EQ(g_sample_allocations.load(), 0);
    EXPECT_EQ(white_box::conversionBuffer(), nullptr);
    EXPECT_FALSE(white_box::streamHeld());
    EXPECT_THAT(fake::callTexts(), IsEmpty());
    EXPECT_THAT(messageBoxes(), IsEmpty());
    ASSERT_TRUE(OpenHW());
    CloseHW();
  }
}

// The refused start must not reset the dongle's buffer under the running
// loop, start a second loop or replace the buffer the worker converts into.
TEST_F(StreamDelivery, SecondStartRefusesAndLeavesTheStreamAlone) {
  streamContinuously();
  openWith(false);
  ASSERT_GT(StartHW64(kTunedHz), 0);
  const int16_t* conversion_buffer = white_box::conversionBuffer();
  ASSERT_TRUE(fake::waitForCallbacks(2, kPromptly));
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_EQ(StartHW(static_cast<int32_t>(kTunedHz)), -1);
  const uint64_t seen = fake::loopStats().callbacks;
  ASSERT_TRUE(fake::waitForCallbacks(seen + 3, kPromptly)) << "the stream stalled";
  EXPECT_EQ(white_box::conversionBuffer(), conversion_buffer);
  EXPECT_EQ(g_sample_allocations.load(), 1);
  EXPECT_EQ(fake::callCount("rtlsdr_reset_buffer"), 1u);
  EXPECT_EQ(fake::callCount("rtlsdr_read_async"), 1u);
  EXPECT_EQ(fake::callCount("rtlsdr_cancel_async"), 0u);
  EXPECT_THAT(messageBoxes(), IsEmpty());
  StopHW();
  EXPECT_GE(blockCount(), seen + 3);
}

// ---- The panel's lists --------------------------------------------------------------------------

// The panel's enable calls among all the calls the logic made.
std::vector<std::string> enables(const std::vector<std::string>& calls) {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    if (call.rfind("enable(", 0) == 0) found.push_back(call);
  }
  return found;
}

TEST_F(StreamDelivery, StartLocksTheBlockSizeListThenTheDeviceListAndStopUnlocksThem) {
  streamContinuously();
  openWith(false);
  panel::headless::HeadlessPanelControls& lists = panel();

  // Idle: StopHW touches nothing but the two lists, and not the driver.
  fake::clearCalls();
  lists.startCallLog();
  StopHW();
  EXPECT_THAT(lists.callLog(), ElementsAre("enable(1004, on)", "enable(1001, on)"));
  EXPECT_THAT(fake::callTexts(), IsEmpty());
  EXPECT_EQ(g_sample_allocations.load(), 0);

  lists.startCallLog();
  ASSERT_GT(StartHW64(kTunedHz), 0);
  EXPECT_THAT(enables(lists.callLog()), ElementsAre("enable(1004, off)", "enable(1001, off)"));
  EXPECT_FALSE(lists.isEnabled(IDC_BUFFER_SIZE_LIST));
  EXPECT_FALSE(lists.isEnabled(IDC_DEVICE_LIST));
  ASSERT_TRUE(fake::waitForCallbacks(1, kPromptly));

  lists.startCallLog();
  StopHW();
  EXPECT_THAT(lists.callLog(), ElementsAre("enable(1004, on)", "enable(1001, on)"));
  EXPECT_TRUE(lists.isEnabled(IDC_BUFFER_SIZE_LIST));
  EXPECT_TRUE(lists.isEnabled(IDC_DEVICE_LIST));
}

}  // namespace
