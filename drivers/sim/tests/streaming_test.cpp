// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The stream: buffer count and size rules, cancel only while the loop runs
// (an early cancel is lost), sequence numbers, short transfers, the unplug
// fault and what every call returns afterwards, read_sync results, test
// mode, close waiting for the loop, pacing, and control calls from another
// thread while streaming (the case ThreadSanitizer must find clean).
#include "sim_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace brastovina::sim {
namespace {

using StreamingTest = SimTest;
using Clock = std::chrono::steady_clock;

// Records what read_async delivers; cancels after `stop_after` buffers.
struct Recorder {
  rtlsdr_dev_t* dev = nullptr;
  std::size_t stop_after = 0;  // 0: never
  // Runs in the callback after the count has gone up and before the stop check, with the mutex
  // released, so it may sleep or call the driver.
  std::function<void(Recorder&)> extra;

  // Guards the three vectors while the callback appends. The tests read them only after read_async
  // has returned.
  std::mutex mutex;
  std::vector<const unsigned char*> pointers;
  std::vector<uint32_t> lengths;
  std::vector<uint32_t> sequence_numbers;
  // Atomic because tests poll it from their own thread while the loop is still delivering.
  std::atomic<std::size_t> count{0};

  static void callback(unsigned char* buf, uint32_t len, void* ctx) {
    auto& self = *static_cast<Recorder*>(ctx);
    {
      std::lock_guard lock(self.mutex);
      self.pointers.push_back(buf);
      self.lengths.push_back(len);
      // A buffer shorter than four bytes is recorded as number 0, which keeps the three vectors
      // the same length.
      uint32_t number = 0;
      if (len >= 4) std::memcpy(&number, buf, 4);  // little-endian host
      self.sequence_numbers.push_back(number);
    }
    const std::size_t seen = ++self.count;
    if (self.extra) self.extra(self);
    // Equality, not "at least", limits this to one cancel per recorder. A buffer arriving after it
    // must not cancel again, since a cancel on a stream already being cancelled returns -2 and
    // would fail the check.
    if (self.stop_after != 0 && seen == self.stop_after) {
      EXPECT_EQ(rtlsdr_cancel_async(self.dev), 0);
    }
  }
};

// Blocks the calling thread until the stream ends, so a test that has to act from outside the
// callback runs it on a second thread.
int readAsync(Recorder& recorder, uint32_t buf_num = 4, uint32_t buf_len = 16384) {
  return rtlsdr_read_async(recorder.dev, Recorder::callback, &recorder, buf_num, buf_len);
}

// Polls once a millisecond and gives up after 10 seconds. The condition is tested before the
// clock, so it is evaluated at least once and a late success still counts.
bool waitFor(const std::function<bool()>& condition) {
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (Clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST_F(StreamingTest, BufferCountAndSizeFollowTheDriver) {
  // A count of 0 becomes 15 buffers. A length of 0, or one that is no multiple of 512, becomes
  // 262144: 16385 is 32 x 512 + 1, so it is replaced, while 16384 is kept.
  const struct {
    uint32_t buf_num;
    uint32_t buf_len;
    std::size_t buffers;
    uint32_t bytes;
  } cases[] = {{0, 0, 15, 262144},   {0, 1000, 15, 262144},  {2, 512, 2, 512},
               {3, 16384, 3, 16384}, {1, 131072, 1, 131072}, {5, 16385, 5, 262144}};
  rtlsdr_dev_t* dev = open();
  for (const auto& c : cases) {
    Recorder recorder;
    recorder.dev = dev;
    // Forty transfers go round the largest ring, 15 buffers, more than twice, so every buffer gets
    // its turn and the reuse of addresses shows.
    recorder.stop_after = 40;
    ASSERT_EQ(readAsync(recorder, c.buf_num, c.buf_len), 0);
    // Counts distinct addresses: a ring of n buffers must show exactly n of them, however many
    // transfers were recorded.
    const std::set<const unsigned char*> distinct(recorder.pointers.begin(),
                                                  recorder.pointers.end());
    EXPECT_EQ(distinct.size(), c.buffers) << c.buf_num << " x " << c.buf_len;
    for (uint32_t length : recorder.lengths) {
      ASSERT_EQ(length, c.bytes) << c.buf_num << " x " << c.buf_len;
    }
  }
}

TEST_F(StreamingTest, CancelBeforeTheLoopRunsIsLost) {
  rtlsdr_dev_t* dev = open();
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2);
  Recorder recorder;
  recorder.dev = dev;
  // Starts at a value the test does not expect, so a result that was not written shows up. It is
  // read only after join(), which is why a plain int is enough here.
  int result = 1;
  std::thread reader([&] { result = readAsync(recorder); });
  // The early cancel did nothing: the loop keeps delivering.
  const bool streaming = waitFor([&] { return recorder.count >= 3; });
  // EXPECT rather than ASSERT, so that the test goes on to the cancel and the join. Returning with
  // the thread still joinable would terminate the process.
  EXPECT_TRUE(streaming);
  EXPECT_EQ(rtlsdr_cancel_async(dev), 0);
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2);  // finished
}

TEST_F(StreamingTest, CancelFromTheCallbackEndsTheLoopAndAllowsARestart) {
  rtlsdr_dev_t* dev = open();
  for (int run = 0; run < 2; ++run) {
    Recorder recorder;
    recorder.dev = dev;
    recorder.stop_after = 5;
    EXPECT_EQ(readAsync(recorder), 0);
    // Exactly five: after a cancel from inside the callback no further buffer may be delivered.
    // The second run shows that the same handle can stream again.
    EXPECT_EQ(recorder.count, 5u);
  }
}

TEST_F(StreamingTest, SequenceNumbersCountTransfersFromZeroInEachStream) {
  Config config = fastConfig();
  config.faults.sequence = true;
  use(config);
  rtlsdr_dev_t* dev = open();
  for (int run = 0; run < 2; ++run) {
    Recorder recorder;
    recorder.dev = dev;
    recorder.stop_after = 20;
    ASSERT_EQ(readAsync(recorder), 0);
    ASSERT_EQ(recorder.sequence_numbers.size(), 20u);
    // The handle stays open between the runs, so the second one starting at 0 shows that the
    // counter belongs to the stream and not to the handle.
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(recorder.sequence_numbers[i], i);
  }
}

TEST_F(StreamingTest, EveryKthTransferIsShort) {
  // A short length of 0 falls back to half the buffer, 8192 of 16384 bytes. So does 20000, which
  // is larger than the buffer; 1024 is used as given.
  const struct {
    uint32_t every;
    uint32_t short_bytes;
    uint32_t expected_short;
  } cases[] = {{3, 0, 8192}, {4, 1024, 1024}, {2, 20000, 8192}};
  for (const auto& c : cases) {
    Config config = fastConfig();
    config.faults.short_every = c.every;
    config.faults.short_bytes = c.short_bytes;
    config.faults.sequence = true;
    use(config);
    rtlsdr_dev_t* dev = open();
    Recorder recorder;
    recorder.dev = dev;
    recorder.stop_after = 12;
    ASSERT_EQ(readAsync(recorder, 4, 16384), 0);
    for (uint32_t i = 0; i < 12; ++i) {
      // Transfers are counted from one here: with every = 3 the short ones are indices 2, 5, 8 and
      // 11. Twelve transfers end on a short one in all three cases.
      const bool is_short = (i + 1) % c.every == 0;
      EXPECT_EQ(recorder.lengths[i], is_short ? c.expected_short : 16384u)
          << "every " << c.every << ", transfer " << i;
      EXPECT_EQ(recorder.sequence_numbers[i], i);  // short ones are numbered too
    }
    // Closed inside the loop, so that no handle is open when the next case installs its
    // configuration.
    close(dev);
  }
}

TEST_F(StreamingTest, UnplugEndsTheStreamAndEveryCallThenFailsAsOnALostDevice) {
  Config config = fastConfig();
  config.faults.pacing = true;
  // At 2.4 MS/s a transfer of 16384 bytes lasts 3.4 ms, so about 29 of them fit in before the
  // unplug.
  config.faults.unplug_after_ms = 100;
  use(config);
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  Recorder recorder;
  recorder.dev = dev;
  // Taken after the open and the tuning calls. The check for at least 100 ms therefore also
  // requires that the unplug delay does not run from the open.
  const auto start = Clock::now();
  ::testing::internal::CaptureStderr();
  const int result = readAsync(recorder);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -5);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_GT(recorder.count, 0u);
  EXPECT_NE(printed.find("cb transfer status: 5, canceling..."), std::string::npos);

  Recorder again;
  again.dev = dev;
  EXPECT_EQ(readAsync(again), -2);  // the state stays "cancelling" until close
  EXPECT_EQ(again.count, 0u);
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 101000000), -1);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);
  EXPECT_EQ(rtlsdr_set_sample_rate(dev, 2048000), -1);
  EXPECT_EQ(rtlsdr_set_tuner_gain(dev, 100), -1);
  EXPECT_EQ(rtlsdr_set_tuner_gain_mode(dev, 1), -1);
  EXPECT_EQ(rtlsdr_set_freq_correction(dev, 5), -1);
  uint8_t buffer[512];
  // Preset to 99 so that the 0 checked below must have been written by the failing call itself.
  int read = 99;
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer, sizeof buffer, &read), -4);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(rtlsdr_reset_buffer(dev), 0);  // the driver ignores those write errors
  // The header gives -3 for a missing EEPROM; a lost device answers the same way.
  EXPECT_EQ(rtlsdr_read_eeprom(dev, buffer, 0, 16), -3);
  // Filled beforehand so the check can tell a cleared buffer from an untouched one: the call
  // reports success and yet delivers no serial.
  char serial[256] = "stale";
  EXPECT_EQ(rtlsdr_get_usb_strings(dev, nullptr, nullptr, serial), 0);
  EXPECT_STREQ(serial, "");
  close(dev);

  // Replugged: a new handle streams again.
  dev = open();
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer, sizeof buffer, &read), 0);
}

TEST_F(StreamingTest, AnUnpluggedDongleIsOffTheBusForItsTimeThenComesBack) {
  Config config = fastConfig();
  config.dongles.push_back(config.dongles.front());
  // The two entries are otherwise copies, so the serials are what tells which dongle stands in
  // which row.
  config.dongles[0].serial = "FIRST";
  config.dongles[1].serial = "SECOND";
  config.faults.pacing = true;
  config.faults.unplug_after_ms = 50;
  config.faults.unplug_for_ms = 400;
  use(config);
  // Opens index 0, so FIRST is the dongle that gets pulled.
  rtlsdr_dev_t* dev = open();
  Recorder recorder;
  recorder.dev = dev;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(readAsync(recorder), -5);
  ::testing::internal::GetCapturedStderr();

  // The other dongle closes up to row 0; the pulled one cannot be opened,
  // even before its old handle is closed.
  EXPECT_EQ(rtlsdr_get_device_count(), 1u);
  char serial[256] = {};
  EXPECT_EQ(rtlsdr_get_device_usb_strings(0, nullptr, nullptr, serial), 0);
  EXPECT_STREQ(serial, "SECOND");
  // -3 means that devices are present but none matches. With no device left at all the answer
  // would be -2.
  EXPECT_EQ(rtlsdr_get_index_by_serial("FIRST"), -3);
  close(dev);

  ASSERT_TRUE(waitFor([] { return rtlsdr_get_device_count() == 2; }));
  EXPECT_EQ(rtlsdr_get_index_by_serial("FIRST"), 0);
  rtlsdr_dev_t* back = nullptr;
  ASSERT_EQ(rtlsdr_open(&back, 0), 0);
  uint8_t buffer[512];
  int read = 0;
  EXPECT_EQ(rtlsdr_read_sync(back, buffer, sizeof buffer, &read), 0);
  close(back);
}

TEST_F(StreamingTest, AStalledStreamDeliversNothingAndSeesACancelOnlyOnItsEventTimeout) {
  Config config = fastConfig();
  config.faults.pacing = true;
  config.faults.stall_after_ms = 100;
  use(config);
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  Recorder recorder;
  recorder.dev = dev;
  // Atomic, unlike in the other tests, because it is read below while the loop thread is still
  // running.
  std::atomic<int> result{1};
  std::thread loop([&] { result = readAsync(recorder); });
  // Sleeps well past the 100 ms mark, so the count taken next is final if the stall works. The
  // second sleep gives a stream that is still alive time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::size_t delivered = recorder.count;
  EXPECT_GT(delivered, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorder.count, delivered) << "transfers completed during the stall";
  EXPECT_EQ(result, 1) << "the loop ended by itself";

  const auto cancelled = Clock::now();
  EXPECT_EQ(rtlsdr_cancel_async(dev), 0);
  loop.join();
  EXPECT_EQ(result, 0);
  // With no transfers completing, nothing but the loop's own timeout can make it notice the
  // cancel. The bound leaves room for that wait and fails if the loop hangs on much longer.
  EXPECT_LE(Clock::now() - cancelled, std::chrono::milliseconds(1500));
  EXPECT_EQ(recorder.count, delivered);
  close(dev);
}

TEST_F(StreamingTest, UnplugAlsoEndsSyncReads) {
  Config config = fastConfig();
  config.faults.pacing = true;
  config.faults.unplug_after_ms = 50;
  use(config);
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  std::vector<uint8_t> buffer(16384);
  int read = 0;
  int result = 0;
  int reads = 0;
  const auto start = Clock::now();
  // The cap stops the test if the unplug does not happen: 1000 paced reads of 3.4 ms take about
  // 3.4 seconds.
  while (result == 0 && reads < 1000) {
    result = rtlsdr_read_sync(dev, buffer.data(), static_cast<int>(buffer.size()), &read);
    ++reads;
  }
  EXPECT_EQ(result, -4);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(StreamingTest, ReadSyncResults) {
  Config config = fastConfig();
  // The configured value comes back as the result of rtlsdr_reset_buffer(); the reads further down
  // still work after it.
  config.faults.reset_error = -1;
  use(config);
  rtlsdr_dev_t* dev = open();
  EXPECT_EQ(rtlsdr_reset_buffer(dev), -1);
  std::vector<uint8_t> buffer(16384);
  int read = 99;
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer.data(), 1000, &read), -8);  // not a multiple of 512
  EXPECT_EQ(read, 0);
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer.data(), -512, &read), -2);
  EXPECT_EQ(rtlsdr_read_sync(dev, nullptr, 512, &read), -2);
  // A length of zero counts as success, unlike the negative length and the null buffer above. The
  // last call shows that the byte count pointer may be null.
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer.data(), 0, &read), 0);
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer.data(), 16384, &read), 0);
  EXPECT_EQ(read, 16384);
  EXPECT_EQ(rtlsdr_read_sync(dev, buffer.data(), 512, nullptr), 0);
}

TEST_F(StreamingTest, TestModeCountsBytesUntilTheSharedRegisterIsRewritten) {
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_testmode(dev, 1), 0);
  std::vector<uint8_t> first(512), second(512);
  int read = 0;
  ASSERT_EQ(rtlsdr_read_sync(dev, first.data(), 512, &read), 0);
  ASSERT_EQ(rtlsdr_read_sync(dev, second.data(), 512, &read), 0);
  // Joining the two reads makes the loop also compare bytes 511 and 512, so the counter has to run
  // on from one read to the next.
  first.insert(first.end(), second.begin(), second.end());
  for (std::size_t i = 1; i < first.size(); ++i) {
    // The cast wraps 255 + 1 to 0, as the 8-bit counter does.
    ASSERT_EQ(static_cast<uint8_t>(first[i - 1] + 1), first[i]) << "byte " << i;
  }
  // AGC mode writes the same register and so ends test mode.
  ASSERT_EQ(rtlsdr_set_agc_mode(dev, 0), 0);
  ASSERT_EQ(rtlsdr_read_sync(dev, second.data(), 512, &read), 0);
  std::size_t counting = 0;
  for (std::size_t i = 1; i < second.size(); ++i) {
    counting += static_cast<uint8_t>(second[i - 1] + 1) == second[i];
  }
  // Neighbouring samples can differ by one by chance, so some of the 511 comparisons may match. A
  // counter still running would match nearly all of them.
  EXPECT_LT(counting, 100u);
}

TEST_F(StreamingTest, TunedStreamCarriesTheSceneWhereTheTunerLooks) {
  Config config = fastConfig();
  config.scene = SceneConfig{{{100.25e6, -10.0}}, -50.0};
  use(config);
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  std::vector<uint8_t> buffer(65536);
  const auto amplitudeAt = [&](uint32_t center_hz) {
    EXPECT_EQ(rtlsdr_set_center_freq(dev, center_hz), 0);
    int read = 0;
    EXPECT_EQ(rtlsdr_read_sync(dev, buffer.data(), static_cast<int>(buffer.size()), &read), 0);
    // The subtraction is done in double, so a centre above the carrier gives a negative offset. An
    // offset beyond the window folds in the DFT: -4.75 MHz is measured as +50 kHz, exactly where
    // an aliased carrier would show.
    return toneAmplitude(buffer.data(), buffer.size() / 2, 100.25e6 - center_hz, 2400000.0);
  };
  // The carrier at -10 dB has an amplitude of 40.3 steps, so 35 leaves some margin.
  EXPECT_GT(amplitudeAt(100000000), 35.0);
  EXPECT_LT(amplitudeAt(1000), 1.0);       // accepted, but an R820T cannot lock there
  EXPECT_LT(amplitudeAt(105000000), 1.0);  // carrier outside the window
  // Manual gain at the table's top (49.6 dB, 24.2 above the AGC reference) clips.
  ASSERT_EQ(rtlsdr_set_tuner_gain(dev, 496), 0);
  // Without clipping, 24.2 dB would give about 654 steps. Clipped to the byte range the
  // fundamental stays below 4/pi x 127.5 = 162, but still well above 100.
  EXPECT_GT(amplitudeAt(100000000), 100.0);
}

TEST_F(StreamingTest, CloseWaitsForTheLoopToEnd) {
  rtlsdr_dev_t* dev = open();
  Recorder recorder;
  recorder.dev = dev;
  std::atomic<bool> first_seen{false};
  std::atomic<bool> callback_done{false};
  recorder.extra = [&](Recorder& self) {
    // The count has already gone up when this runs, so the first buffer sees 1. Later buffers
    // return at once.
    if (self.count != 1) return;
    // Set before the sleep, so the main thread cancels and closes while this callback is still
    // busy. The other flag is set after it and would still be false if close returned early.
    first_seen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    callback_done = true;
  };
  int result = 1;
  std::thread reader([&] { result = readAsync(recorder); });
  ASSERT_TRUE(waitFor([&] { return first_seen.load(); }));
  EXPECT_EQ(rtlsdr_cancel_async(dev), 0);
  close(dev);  // must not return while the callback still runs
  EXPECT_TRUE(callback_done);
  reader.join();
  EXPECT_EQ(result, 0);
}

TEST_F(StreamingTest, CloseFromInsideTheCallbackIsRefusedInsteadOfDeadlocking) {
  rtlsdr_dev_t* dev = open();
  Recorder recorder;
  recorder.dev = dev;
  recorder.stop_after = 1;
  int close_result = 0;
  // Calls the driver directly, because the fixture's close() expects 0 and would drop the handle
  // from its list. It runs before the stop check, so the loop is still active at that point.
  recorder.extra = [&](Recorder&) { close_result = rtlsdr_close(dev); };
  EXPECT_EQ(readAsync(recorder), 0);
  EXPECT_EQ(close_result, -1);
  // The refused close left the handle usable: once the loop has ended, closing it succeeds.
  close(dev);
}

TEST_F(StreamingTest, PacingDeliversInRealTime) {
  Config config = fastConfig();
  config.faults.pacing = true;
  use(config);
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  Recorder recorder;
  recorder.dev = dev;
  recorder.stop_after = 10;
  const auto start = Clock::now();
  ASSERT_EQ(readAsync(recorder, 15, 262144), 0);
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  // 10 x 131072 pairs at 2.4 MS/s is 0.546 s; the stream may never be faster.
  std::printf("10 transfers of 262144 bytes at 2.4 MS/s took %.3f s\n", elapsed.count());
  // There is only a lower bound, just under the computed 0.546 s, so a busy machine that runs late
  // does not fail the test.
  EXPECT_GE(elapsed.count(), 0.54);
}

TEST_F(StreamingTest, ControlCallsFromAnotherThreadWhileStreaming) {
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  Recorder recorder;
  recorder.dev = dev;
  int result = 1;
  std::thread reader([&] { result = readAsync(recorder); });
  // Waits for the first buffer so that the control calls below overlap a running stream and the
  // later cancel is not lost.
  ASSERT_TRUE(waitFor([&] { return recorder.count >= 1; }));
  // The rounds step the centre from 99 MHz to 101.99 MHz and the gain from 0 to 49 dB, and switch
  // gain mode and sample rate each time, so every round changes state the stream may be using.
  for (uint32_t i = 0; i < 300; ++i) {
    EXPECT_EQ(rtlsdr_set_center_freq(dev, 99000000 + i * 10000), 0);
    EXPECT_EQ(rtlsdr_set_tuner_gain_mode(dev, i % 2), 0);
    EXPECT_EQ(rtlsdr_set_tuner_gain(dev, static_cast<int>(i % 50) * 10), 0);
    EXPECT_EQ(rtlsdr_set_sample_rate(dev, i % 2 ? 2048000 : 2400000), 0);
    EXPECT_EQ(rtlsdr_set_testmode(dev, 0), 0);
    // Only this thread tunes, so the getter must return exactly the value just set, whatever the
    // streaming thread is doing.
    EXPECT_EQ(rtlsdr_get_center_freq(dev), 99000000 + i * 10000);
    EXPECT_NE(rtlsdr_get_sample_rate(dev), 0u);
  }
  EXPECT_EQ(rtlsdr_cancel_async(dev), 0);
  reader.join();
  EXPECT_EQ(result, 0);
  EXPECT_GT(recorder.count, 1u);
}

}  // namespace
}  // namespace brastovina::sim
