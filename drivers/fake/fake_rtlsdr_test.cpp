// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Self-test of the fake driver: the answers plug-in tests lean on and that are easy to get wrong
// (NULL-handle results, the -2 correction, achieved sample rates, tuning failures that clear the
// frequency, per-tuner gain rules, the lost early cancel, self-ending loops, the transfer-length
// fallback, close waiting for a loop, the call log). Plain getters and setters are left out.
#include "fake_rtlsdr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Upper bound for each wait on another thread. It is half of the default 10 s watchdog, so a loop
// that never starts shows up as a failed expectation before the fake aborts the whole process.
constexpr auto kWait = 5s;

// The fake keeps its state for the whole process, so each test starts and ends with a reset. A
// handle kept in dev_ is closed by TearDown; a test that closes it itself must set dev_ back to
// null, or TearDown would close a stale handle.
class FakeRtlsdrTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void TearDown() override {
    // Closing must come before the reset, which turns handles still open into stale ones. A read
    // loop must have ended or been cancelled by now, since close waits for it.
    if (dev_) rtlsdr_close(dev_);
    fake::reset();
  }

  // Opens dongle 0 with whatever tuner and gain table are configured at this moment, so setTuner
  // and setGains have to come first. A second call overwrites dev_ without closing the earlier
  // handle. EXPECT is used because ASSERT cannot return from a function with a result.
  rtlsdr_dev_t* openFirst() {
    EXPECT_EQ(rtlsdr_open(&dev_, 0), 0);
    return dev_;
  }

  rtlsdr_dev_t* dev_ = nullptr;
};

// Callback context: counts blocks, records them, and can cancel the loop from inside.
struct Receiver {
  // Needed only with cancel_on_first, where the callback passes it to the cancel call.
  rtlsdr_dev_t* dev = nullptr;
  bool cancel_on_first = false;
  // Starts at a value that the cancel calls tested here do not return, so a callback that never
  // cancelled cannot be mistaken for a successful cancel.
  int cancel_result = 99;
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint32_t> block_numbers;
  std::vector<bool> null_data;
  std::thread::id thread;

  // Static, so that it fits the driver's plain function pointer; the object travels in ctx, which
  // is used without a null check. Tests may pass a null ctx only where no callback is made, as
  // with a NULL handle, a scripted result or an empty queue. The fields have no lock, so read them
  // after the loop has returned.
  static void callback(unsigned char* buf, uint32_t len, void* ctx) {
    auto& self = *static_cast<Receiver*>(ctx);
    self.lengths.push_back(len);
    self.null_data.push_back(buf == nullptr);
    // blockNumber reads four bytes, so null or shorter deliveries are skipped and block_numbers
    // can be shorter than lengths. The number means something for continuous blocks only, not for
    // filled ones.
    if (buf && len >= 4) self.block_numbers.push_back(fake::blockNumber(buf));
    self.thread = std::this_thread::get_id();
    // The length was pushed above, so size 1 means the first callback. Blocks delivered after the
    // cancel do not cancel again, which would overwrite the 0 with -2.
    if (self.cancel_on_first && self.lengths.size() == 1) {
      self.cancel_result = rtlsdr_cancel_async(self.dev);
    }
  }
};

// Waits for a read call to be entered, not for its loop to run: loops_active already counts a call
// that is still in its late start, where waitUntilRunning would return too late. On timeout it
// returns silently and leaves the failure to the caller's next check.
void waitUntilEntered() {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (fake::loopStats().loops_active == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
}

TEST_F(FakeRtlsdrTest, NullHandleAnswersAsTheRealDriver) {
  struct Case {
    const char* function;
    // Wide enough for both uint32_t and negative int results, so an unsigned 4294967295 would not
    // pass for -1.
    std::function<long long()> call;
    long long expected;
  };
  // A real buffer, so the -1 expected from get_tuner_gains can only come from the NULL handle.
  int gains[32];
  const Case cases[] = {
      {"get_center_freq", [] { return rtlsdr_get_center_freq(nullptr); }, 0},
      {"get_sample_rate", [] { return rtlsdr_get_sample_rate(nullptr); }, 0},
      {"get_tuner_type", [] { return rtlsdr_get_tuner_type(nullptr); }, 0},
      {"get_freq_correction", [] { return rtlsdr_get_freq_correction(nullptr); }, 0},
      {"get_tuner_gain", [] { return rtlsdr_get_tuner_gain(nullptr); }, 0},
      {"get_direct_sampling", [] { return rtlsdr_get_direct_sampling(nullptr); }, -1},
      {"get_offset_tuning", [] { return rtlsdr_get_offset_tuning(nullptr); }, -1},
      {"get_tuner_gains", [&] { return rtlsdr_get_tuner_gains(nullptr, gains); }, -1},
      {"set_center_freq", [] { return rtlsdr_set_center_freq(nullptr, 100000000); }, -1},
      {"set_sample_rate", [] { return rtlsdr_set_sample_rate(nullptr, 2400000); }, -1},
      {"reset_buffer", [] { return rtlsdr_reset_buffer(nullptr); }, -1},
      {"cancel_async", [] { return rtlsdr_cancel_async(nullptr); }, -1},
      {"read_async",
       [] { return rtlsdr_read_async(nullptr, Receiver::callback, nullptr, 15, 65536); }, -1},
      {"close", [] { return rtlsdr_close(nullptr); }, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.function;
}

// Looking up a name and opening treat a bad index differently: with 20 dongles, index 20 still
// gives the name "dongle 19", but opening it returns -1. Index 0xFFFFFFFF would become -1 if it
// were handled as a 32-bit int, so it checks that the index is compared as unsigned.
TEST_F(FakeRtlsdrTest, EnumerationTraps) {
  struct Case {
    std::size_t dongles;
    uint32_t index;
    int open_result;
    const char* name;
  };
  const Case cases[] = {
      {0, 0, -1, ""},
      {1, 0, 0, "Generic RTL2832U OEM"},
      {1, 1, -1, "Generic RTL2832U OEM"},  // past the end: the last dongle's name, not ""
      {20, 19, 0, "dongle 19"},
      {20, 20, -1, "dongle 19"},
      {20, 0xFFFFFFFF, -1, "dongle 19"},
  };
  for (const Case& c : cases) {
    fake::reset();
    std::vector<fake::Dongle> dongles(c.dongles);
    // Only lists of several dongles get numbered names; the single one keeps its default name,
    // which the table expects.
    for (std::size_t i = 0; i < dongles.size() && c.dongles > 1; ++i) {
      dongles[i].name = "dongle " + std::to_string(i);
    }
    fake::setDongles(dongles);
    SCOPED_TRACE(testing::Message() << c.dongles << " dongles, index " << c.index);
    EXPECT_EQ(rtlsdr_get_device_count(), c.dongles);
    EXPECT_STREQ(rtlsdr_get_device_name(c.index), c.name);
    // A marker that is compared but never dereferenced. It shows whether open wrote to the out
    // pointer: a failed open must leave it alone, a successful one must replace it.
    auto* const untouched = reinterpret_cast<rtlsdr_dev_t*>(0x1234);
    rtlsdr_dev_t* dev = untouched;
    EXPECT_EQ(rtlsdr_open(&dev, c.index), c.open_result);
    if (c.open_result == 0) {
      EXPECT_NE(dev, untouched);
      EXPECT_EQ(fake::openHandles(), 1u);
      EXPECT_EQ(rtlsdr_close(dev), 0);
    } else {
      EXPECT_EQ(dev, untouched);
    }
    EXPECT_EQ(fake::openHandles(), 0u);
  }
}

// The steps share one handle and their order matters. A new handle holds 0 ppm, so asking for 0 at
// once gives -2; after 5 and -3 the same 0 is a change and succeeds. A refused value equals the
// stored one, so the getter returns s.ppm after every step.
TEST_F(FakeRtlsdrTest, FreqCorrectionRefusesTheCurrentValue) {
  rtlsdr_dev_t* dev = openFirst();
  struct Step {
    int ppm;
    int result;
  };
  const Step steps[] = {{0, -2}, {5, 0}, {5, -2}, {-3, 0}, {0, 0}, {0, -2}};
  for (const Step& s : steps) {
    EXPECT_EQ(rtlsdr_set_freq_correction(dev, s.ppm), s.result) << "ppm " << s.ppm;
    EXPECT_EQ(rtlsdr_get_freq_correction(dev), s.ppm);
  }
}

// The accepted rates form two ranges, 225001 to 300000 and 900001 to 3200000 Hz, and the table
// tests both sides of each edge. A rejected rate returns -22 and leaves the earlier rate in force.
TEST_F(FakeRtlsdrTest, SampleRatesAchievedAndRejected) {
  rtlsdr_dev_t* dev = openFirst();
  EXPECT_EQ(rtlsdr_get_sample_rate(dev), 0u) << "open programs no rate";
  struct Case {
    uint32_t requested_hz;
    int result;
    double exact_hz;  // for rejections: the rate that must stay
  };
  constexpr uint32_t kBefore = 2048000;
  const Case cases[] = {
      {225001, 0, 225001.000804},
      {250000, 0, 250000.000414},
      {300000, 0, 300000.0},
      {900001, 0, 900001.019241},
      {1000000, 0, 1000000.026491},
      {2400000, 0, 2400000.0},
      {3000000, 0, 3000000.178814},
      {3200000, 0, 3200000.0},
      {225000, -22, kBefore},
      {300001, -22, kBefore},
      {900000, -22, kBefore},
      {3200001, -22, kBefore},
      {0, -22, kBefore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested_hz);
    // Every case starts from the same known rate, so a rejection must show 2048000 and not the
    // result of the case before.
    ASSERT_EQ(rtlsdr_set_sample_rate(dev, kBefore), 0);
    EXPECT_EQ(rtlsdr_set_sample_rate(dev, c.requested_hz), c.result);
    // The getter drops the fraction: 3000000.178814 is reported as 3000000. The exact rate is
    // checked through the snapshot, within half a unit of the sixth decimal given in the table.
    EXPECT_EQ(rtlsdr_get_sample_rate(dev), static_cast<uint32_t>(c.exact_hz));
    EXPECT_NEAR(fake::device(0)->exact_sample_rate_hz, c.exact_hz, 5e-7);
  }
}

// The intermediate frequency is chosen anew with each rate, and it does not simply fall with it:
// 2048000 gives 1625000, while the lower 1920000 gives 1675000. Other tests depend on these
// values, because the highest frequency an R820T accepts moves with them.
TEST_F(FakeRtlsdrTest, R82xxIntermediateFrequencyFollowsTheRate) {
  rtlsdr_dev_t* dev = openFirst();
  EXPECT_EQ(fake::device(0)->tuner_if_hz, 3570000u) << "before any rate";
  const std::pair<uint32_t, uint32_t> cases[] = {
      {3200000, 3570000}, {2560000, 3570000}, {2400000, 1815000}, {2048000, 1625000},
      {1920000, 1675000}, {1800000, 1750000}, {1440000, 1575000}, {1280000, 1575000},
      {1024000, 1700000}, {900001, 1700000},  {300000, 2125000},  {225001, 2125000},
  };
  for (const auto& [rate_hz, if_hz] : cases) {
    ASSERT_EQ(rtlsdr_set_sample_rate(dev, rate_hz), 0);
    EXPECT_EQ(fake::device(0)->tuner_if_hz, if_hz) << rate_hz;
  }
}

// At 2400000 samples per second the R820T's intermediate frequency is 1815000 Hz. Added to
// 1768184499 it makes 1769999499, which rounds to 1769999 kHz and locks; one hertz more makes
// 1769999500, which rounds to 1770000 kHz and fails. The FC0013 refuses 949 MHz and 2 GHz but
// takes 1.2 GHz, so a tuner's range can have a gap.
TEST_F(FakeRtlsdrTest, TuningFailureClearsTheStoredFrequency) {
  struct Case {
    rtlsdr_tuner tuner;
    uint32_t rate_hz;  // 0: none set
    uint32_t freq_hz;
    int result;
  };
  const Case cases[] = {
      {RTLSDR_TUNER_R820T, 0, 1000, 0},
      {RTLSDR_TUNER_R820T, 2400000, 1768184499, 0},
      {RTLSDR_TUNER_R820T, 2400000, 1768184500, -1},
      {RTLSDR_TUNER_R820T, 2048000, 2000000000, -1},
      {RTLSDR_TUNER_R820T, 2048000, 3000000000u, 0},  // the PLL maths wraps around
      {RTLSDR_TUNER_R828D, 2048000, 1700000000, 0},
      {RTLSDR_TUNER_E4000, 2048000, 2000000000, 0},
      {RTLSDR_TUNER_FC0012, 2048000, 1000000000, -1},
      {RTLSDR_TUNER_FC0013, 2048000, 949000000, -1},
      {RTLSDR_TUNER_FC0013, 2048000, 2000000000, -1},
      {RTLSDR_TUNER_FC0013, 2048000, 1200000000, 0},
      {RTLSDR_TUNER_FC2580, 2048000, 4000000000u, 0},
      {RTLSDR_TUNER_UNKNOWN, 2048000, 4000000000u, 0},  // direct sampling takes anything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tuner " << c.tuner << ", " << c.freq_hz << " Hz");
    fake::reset();
    // Must come before the open, which copies the tuner into the handle, and after the reset,
    // which restores the default dongle.
    fake::setTuner(c.tuner);
    rtlsdr_dev_t* dev = nullptr;
    ASSERT_EQ(rtlsdr_open(&dev, 0), 0);
    // Without a rate the tuner keeps the intermediate frequency it has after opening, 3570000 Hz
    // for the R820T.
    if (c.rate_hz) {
      ASSERT_EQ(rtlsdr_set_sample_rate(dev, c.rate_hz), 0);
    }
    // Stores a frequency other than 0 first; otherwise a failed tuning that forgot to clear it
    // would still read back as 0.
    ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
    EXPECT_EQ(rtlsdr_set_center_freq(dev, c.freq_hz), c.result);
    EXPECT_EQ(rtlsdr_get_center_freq(dev), c.result == 0 ? c.freq_hz : 0u);
    rtlsdr_close(dev);
  }
}

TEST_F(FakeRtlsdrTest, BandsAndScriptsDecideTuningWithTheSameSideEffect) {
  rtlsdr_dev_t* dev = openFirst();
  // The R820T's own rules accept even 1000 Hz, so the failure at 20 MHz below can only come from
  // this band.
  fake::setTuningBands({{24000000, 1766000000}});
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 20000000), -1);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);

  // Tunes again because the failure above left 0 stored, which would hide whether the scripted
  // failure clears it.
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  // A positive result counts as a failure as well: anything but 0 stores frequency 0, even though
  // 100 MHz lies inside the band.
  fake::scriptResult("rtlsdr_set_center_freq", 1);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 100000000), 1);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0) << "a kOnce script is used up";
}

// Of the tuners listed, only the E4000 refuses gains: it takes 370 and 500 but not 100 or 410. The
// others store the number as given, even 123456, so a gain read back from them does not prove that
// the tuner supports it.
TEST_F(FakeRtlsdrTest, TunerGainRules) {
  struct Case {
    rtlsdr_tuner tuner;
    int gain;
    int result;
    int stored;
  };
  const Case cases[] = {
      {RTLSDR_TUNER_E4000, -10, 0, -10},       {RTLSDR_TUNER_E4000, 370, 0, 370},
      {RTLSDR_TUNER_E4000, 420, 0, 420},       {RTLSDR_TUNER_E4000, 500, 0, 500},
      {RTLSDR_TUNER_E4000, 100, -1, 0},        {RTLSDR_TUNER_E4000, 410, -1, 0},
      {RTLSDR_TUNER_R820T, 123456, 0, 123456}, {RTLSDR_TUNER_R828D, -5, 0, -5},
      {RTLSDR_TUNER_FC0012, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tuner " << c.tuner << ", gain " << c.gain);
    fake::reset();
    fake::setTuner(c.tuner);
    rtlsdr_dev_t* dev = nullptr;
    ASSERT_EQ(rtlsdr_open(&dev, 0), 0);
    // 40 is accepted by each tuner in the table and differs from 0, so a refused gain must be seen
    // to replace it with 0 rather than keep it.
    ASSERT_EQ(rtlsdr_set_tuner_gain(dev, 40), 0);
    EXPECT_EQ(rtlsdr_set_tuner_gain(dev, c.gain), c.result);
    EXPECT_EQ(rtlsdr_get_tuner_gain(dev), c.stored);
    rtlsdr_close(dev);
  }
}

TEST_F(FakeRtlsdrTest, GainTableIsCopiedWithoutAnyLimit) {
  std::vector<int> long_table(40);
  for (int i = 0; i < 40; ++i) long_table[i] = i * 10;
  // Set before the open, because the handle gets its own copy of the table then.
  fake::setGains(long_table);
  rtlsdr_dev_t* dev = openFirst();
  // With a null pointer the call only returns the count. Callers need it to size their buffer, as
  // the copy that follows has no length argument to stop it.
  EXPECT_EQ(rtlsdr_get_tuner_gains(dev, nullptr), 40);
  // One element more than the table, filled with a value the table does not contain; the last one
  // must still be -7 after the copy.
  std::vector<int> room(41, -7);
  EXPECT_EQ(rtlsdr_get_tuner_gains(dev, room.data()), 40);
  EXPECT_EQ(std::vector<int>(room.begin(), room.begin() + 40), long_table);
  EXPECT_EQ(room[40], -7);
}

// For E4000 stage 1, 69 and -39 tenths cut toward zero are 6 and -3 dB and are accepted, while 50
// is 5 dB and is refused. The R820T answers 0 to that same 50, so 0 does not mean the gain was
// applied. Offset tuning gives -2 on R82xx tuners even when switching it off, and -3 while direct
// sampling is active, which is also the answer for an unknown tuner.
TEST_F(FakeRtlsdrTest, IfGainAndOffsetTuningRules) {
  struct Case {
    rtlsdr_tuner tuner;
    std::function<int(rtlsdr_dev_t*)> call;
    int result;
    const char* what;
  };
  const Case cases[] = {
      {RTLSDR_TUNER_E4000, [](auto d) { return rtlsdr_set_tuner_if_gain(d, 1, 69); }, 0, "1, 69"},
      {RTLSDR_TUNER_E4000, [](auto d) { return rtlsdr_set_tuner_if_gain(d, 1, -39); }, 0, "1, -39"},
      {RTLSDR_TUNER_E4000, [](auto d) { return rtlsdr_set_tuner_if_gain(d, 1, 50); }, -22, "1, 50"},
      {RTLSDR_TUNER_E4000, [](auto d) { return rtlsdr_set_tuner_if_gain(d, 7, 30); }, -22, "7, 30"},
      {RTLSDR_TUNER_R820T, [](auto d) { return rtlsdr_set_tuner_if_gain(d, 1, 50); }, 0, "R820T"},
      {RTLSDR_TUNER_R820T, [](auto d) { return rtlsdr_set_offset_tuning(d, 0); }, -2, "off"},
      {RTLSDR_TUNER_R828D, [](auto d) { return rtlsdr_set_offset_tuning(d, 1); }, -2, "on"},
      {RTLSDR_TUNER_UNKNOWN, [](auto d) { return rtlsdr_set_offset_tuning(d, 1); }, -3, "on"},
      {RTLSDR_TUNER_E4000,
       [](auto d) {
         // Direct sampling has to be on before the offset call, or the E4000 would accept it.
         rtlsdr_set_direct_sampling(d, 2);
         return rtlsdr_set_offset_tuning(d, 1);
       },
       -3, "direct sampling"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tuner " << c.tuner << ": " << c.what);
    fake::reset();
    fake::setTuner(c.tuner);
    rtlsdr_dev_t* dev = nullptr;
    ASSERT_EQ(rtlsdr_open(&dev, 0), 0);
    EXPECT_EQ(c.call(dev), c.result);
    rtlsdr_close(dev);
  }

  fake::reset();
  fake::setTuner(RTLSDR_TUNER_E4000);
  rtlsdr_dev_t* dev = openFirst();
  // The offset is worked out from the sample rate, so the rate must be set first: 2048000 / 2 *
  // 1.7 = 1740800 Hz.
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2048000), 0);
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), 0);
  EXPECT_EQ(rtlsdr_get_offset_tuning(dev), 1);
  EXPECT_EQ(fake::device(0)->offset_hz, 1740800u);
}

// A cancel works only on a RUNNING loop and is not remembered for one that is about to start. A
// caller that stops streaming right after starting it must therefore cancel again until it gets 0,
// or wait until the loop runs.
TEST_F(FakeRtlsdrTest, CancelBeforeTheLoopRunsIsLost) {
  rtlsdr_dev_t* dev = openFirst();
  fake::ReadLoopScript script;
  // Holds the read call before RUNNING long enough for this thread to see it entered and send a
  // cancel in that window.
  script.late_start = 300ms;
  fake::setReadLoop(script);
  Receiver receiver;
  std::promise<int> result;
  std::thread worker(
      [&] { result.set_value(rtlsdr_read_async(dev, Receiver::callback, &receiver, 15, 65536)); });
  waitUntilEntered();
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2) << "inside the late start";
  EXPECT_TRUE(fake::waitUntilRunning(kWait));  // no ASSERT: the worker must still be joined
  // Gives a loop that had wrongly kept the early cancel time to end, so that the check for one
  // active loop below means something.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(fake::loopStats().loops_active, 1u) << "the lost cancel must not end the loop";
  EXPECT_EQ(rtlsdr_cancel_async(dev), 0);
  // The answer is -2 whether the loop is still canceling or has already ended, so the check does
  // not depend on how fast the worker is.
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2) << "already canceling";
  worker.join();
  EXPECT_EQ(result.get_future().get(), 0);
  // The first cancel stands before the read call although the read was entered earlier, because a
  // read call is logged only after its late start.
  EXPECT_EQ(fake::callTexts(),
            (std::vector<std::string>{"rtlsdr_open(1, 0)", "rtlsdr_cancel_async(0)",
                                      "rtlsdr_read_async(0, 1, 1, 15, 65536)",
                                      "rtlsdr_cancel_async(0)", "rtlsdr_cancel_async(0)"}));
}

// A loop that ends by itself does not return the handle to inactive as a normal cancel does. The
// handle stays CANCELING, so reading again gives -2 and the only way on is to close it and open a
// new one.
TEST_F(FakeRtlsdrTest, SelfEndingLoopLeavesTheHandleCanceling) {
  rtlsdr_dev_t* dev = openFirst();
  fake::ReadLoopScript script;
  script.end = fake::LoopEnd::kDeviceLost;
  fake::setReadLoop(script);
  // Each delivery keeps its own length whatever buf_len was asked for, so the callback sees 65536,
  // 1000 and 3. The last one passes a null pointer with length 3, which a callback must not read
  // from.
  fake::queueDelivery(fake::Delivery::filled(65536, 128));
  fake::queueDelivery(fake::Delivery::filled(1000, 128));
  fake::queueDelivery(fake::Delivery{{1, 2, 3}, true});
  Receiver receiver;
  // It ends by itself, so it can run on this thread.
  EXPECT_EQ(rtlsdr_read_async(dev, Receiver::callback, &receiver, 15, 65536), -5);
  EXPECT_EQ(receiver.lengths, (std::vector<std::uint32_t>{65536, 1000, 3}));
  EXPECT_EQ(receiver.null_data, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(receiver.thread, std::this_thread::get_id());
  EXPECT_TRUE(fake::device(0)->lost);
  EXPECT_EQ(fake::device(0)->async_state, fake::AsyncState::kCanceling);
  EXPECT_EQ(rtlsdr_read_async(dev, Receiver::callback, &receiver, 15, 65536), -2);
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2);
  EXPECT_EQ(rtlsdr_close(dev), 0) << "a lost device closes without waiting";
  // Already closed here; TearDown must not close it a second time.
  dev_ = nullptr;
  EXPECT_EQ(fake::openHandles(), 0u);
}

// Cancelling does not stop callbacks at once. Block 0 cancels from inside its callback, then
// blocks 1 and 2 still arrive, giving 3 callbacks and 3 * 16384 = 49152 bytes. A receiver must
// stay valid until rtlsdr_read_async has returned.
TEST_F(FakeRtlsdrTest, CancelInsideTheCallbackStillDeliversInFlightBlocks) {
  rtlsdr_dev_t* dev = openFirst();
  fake::ReadLoopScript script;
  script.end = fake::LoopEnd::kContinuous;
  script.cancel_result = -5;
  script.blocks_after_cancel = 2;
  fake::setReadLoop(script);
  Receiver receiver;
  receiver.dev = dev;
  receiver.cancel_on_first = true;
  EXPECT_EQ(rtlsdr_read_async(dev, Receiver::callback, &receiver, 15, 16384), -5);
  EXPECT_EQ(receiver.cancel_result, 0);
  EXPECT_EQ(receiver.block_numbers, (std::vector<std::uint32_t>{0, 1, 2}));
  // After a normal cancel the handle is inactive and can stream again, even though the read
  // returned -5. The result alone thus does not tell a lost device from a cancelled loop.
  EXPECT_EQ(fake::device(0)->async_state, fake::AsyncState::kInactive);
  const fake::LoopStats stats = fake::loopStats();
  EXPECT_EQ(stats.callbacks, 3u);
  EXPECT_EQ(stats.bytes_delivered, 3u * 16384);
  EXPECT_EQ(stats.callback_thread, std::this_thread::get_id());
}

// A buffer count of 0 becomes 15. A length of 0, or one that is not a multiple of 512 such as
// 1000, becomes 262144, so a callback may get far larger blocks than its caller asked for. One
// handle serves all cases because each loop ends by a normal cancel.
TEST_F(FakeRtlsdrTest, TransferLengthFallsBackUnlessAMultipleOf512) {
  rtlsdr_dev_t* dev = openFirst();
  fake::ReadLoopScript script;
  script.end = fake::LoopEnd::kContinuous;
  fake::setReadLoop(script);
  struct Case {
    uint32_t buf_num, buf_len;
    uint32_t used_num, used_len;
  };
  const Case cases[] = {
      {0, 0, 15, 262144},       {15, 1000, 15, 262144}, {4, 512, 4, 512},
      {15, 16384, 15, 16384},   {2, 131072, 2, 131072}, {15, 65536, 15, 65536},
      {15, 524288, 15, 524288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buf_num << " x " << c.buf_len);
    Receiver receiver;
    receiver.dev = dev;
    // With blocks_after_cancel at 0, cancelling in the first callback yields exactly one block per
    // case, hence one length to compare.
    receiver.cancel_on_first = true;
    EXPECT_EQ(rtlsdr_read_async(dev, Receiver::callback, &receiver, c.buf_num, c.buf_len), 0);
    EXPECT_EQ(receiver.lengths, std::vector<std::uint32_t>{c.used_len});
    EXPECT_EQ(fake::loopStats().buf_num, c.used_num);
    EXPECT_EQ(fake::loopStats().buf_len, c.used_len);
  }
}

TEST_F(FakeRtlsdrTest, CloseWaitsForTheLoopUntilItIsCancelled) {
  rtlsdr_dev_t* dev = openFirst();
  Receiver receiver;
  std::thread worker([&] { rtlsdr_read_async(dev, Receiver::callback, &receiver, 15, 65536); });
  EXPECT_TRUE(fake::waitUntilRunning(kWait));  // no ASSERT: the worker must still be joined
  // Close blocks while the loop runs, so it needs a thread of its own. The launch policy matters:
  // a deferred call would not start until get(), and wait_for would not report a timeout.
  auto closed = std::async(std::launch::async, [&] { return rtlsdr_close(dev); });
  EXPECT_EQ(closed.wait_for(100ms), std::future_status::timeout);
  // This single cancel releases both waiting threads: the read call returns, and then close can
  // finish.
  EXPECT_EQ(rtlsdr_cancel_async(dev), 0);
  EXPECT_EQ(closed.get(), 0);
  worker.join();
  dev_ = nullptr;
  EXPECT_EQ(fake::openHandles(), 0u);
  EXPECT_TRUE(fake::waitUntilNoLoop(kWait));
}

TEST_F(FakeRtlsdrTest, CloseDuringAnUncancelledLoopAbortsAfterTheWatchdog) {
  // The statement starts a thread, and this style runs it in a freshly started copy of the test
  // program instead of just forking the current one. The shorter watchdog set inside it therefore
  // stays in that child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        fake::setWatchdog(200ms);
        rtlsdr_dev_t* dev = nullptr;
        rtlsdr_open(&dev, 0);
        std::thread([dev] {
          rtlsdr_read_async(dev, Receiver::callback, nullptr, 15, 65536);
        }).detach();
        fake::waitUntilRunning(kWait);
        rtlsdr_close(dev);
      },
      "fake rtlsdr: rtlsdr_close waited 0.2 s for an active read loop");
}

TEST_F(FakeRtlsdrTest, LogRecordsHandlesPointersResultsAndThreads) {
  rtlsdr_dev_t* dev = openFirst();
  rtlsdr_set_sample_rate(dev, 2400000);
  rtlsdr_get_tuner_gains(dev, nullptr);
  rtlsdr_get_center_freq(nullptr);
  // The largest uint32_t shows that unsigned arguments are logged as 4294967295 and not as -1,
  // which would look like a null handle.
  rtlsdr_set_center_freq(dev, 4294967295u);
  rtlsdr_close(dev);
  rtlsdr_get_tuner_type(dev);  // stale on purpose
  dev_ = nullptr;
  // In the handle's place, 0 is the dongle index, -1 a NULL handle and -2 a closed one.
  // rtlsdr_open takes no handle, so its 1 stands for a non-null out pointer and its 0 for the
  // index.
  EXPECT_EQ(fake::callTexts(),
            (std::vector<std::string>{"rtlsdr_open(1, 0)", "rtlsdr_set_sample_rate(0, 2400000)",
                                      "rtlsdr_get_tuner_gains(0, 0)", "rtlsdr_get_center_freq(-1)",
                                      "rtlsdr_set_center_freq(0, 4294967295)", "rtlsdr_close(0)",
                                      "rtlsdr_get_tuner_type(-2)"}));
  const std::vector<fake::Call> gains = fake::calls("rtlsdr_get_tuner_gains");
  ASSERT_EQ(gains.size(), 1u);
  // The size of the default R820T table, returned although the pointer was null.
  EXPECT_EQ(gains[0].result, 29);
  EXPECT_EQ(gains[0].thread, std::this_thread::get_id());
  EXPECT_EQ(fake::callCount("rtlsdr_set_center_freq"), 1u);
  fake::clearCalls();
  EXPECT_TRUE(fake::calls().empty());
}

TEST_F(FakeRtlsdrTest, ScriptedResults) {
  auto* const untouched = reinterpret_cast<rtlsdr_dev_t*>(0x1234);
  rtlsdr_dev_t* dev = untouched;
  // A scripted open creates no handle and is used up by the one call, so the openFirst() below
  // opens normally.
  fake::scriptResult("rtlsdr_open", -3);
  EXPECT_EQ(rtlsdr_open(&dev, 0), -3);
  EXPECT_EQ(dev, untouched);
  EXPECT_EQ(fake::openHandles(), 0u);
  dev = openFirst();

  // The lasting script is set first on purpose: the one-time -7 added after it must still be used
  // first, and -1 then applies until it is cleared.
  fake::scriptResult("rtlsdr_reset_buffer", -1, fake::Repeat::kAlways);
  fake::scriptResult("rtlsdr_reset_buffer", -7);
  EXPECT_EQ(rtlsdr_reset_buffer(nullptr), -1) << "a NULL handle leaves the script in place";
  EXPECT_EQ(rtlsdr_reset_buffer(dev), -7) << "kOnce first";
  EXPECT_EQ(rtlsdr_reset_buffer(dev), -1);
  EXPECT_EQ(rtlsdr_reset_buffer(dev), -1);
  fake::clearScriptedResult("rtlsdr_reset_buffer");
  EXPECT_EQ(rtlsdr_reset_buffer(dev), 0);

  // A scripted read returns without running a loop, so it can be called on this thread with a null
  // context and needs no cancel.
  fake::scriptResult("rtlsdr_read_async", -4);
  EXPECT_EQ(rtlsdr_read_async(dev, Receiver::callback, nullptr, 15, 65536), -4);
  EXPECT_EQ(fake::loopStats().loops_started, 0u);

  // A misspelt name throws instead of leaving a script that no call would ever use up. The device
  // name function is refused because its result is a string, not a number.
  EXPECT_THROW(fake::scriptResult("rtlsdr_set_centre_freq", 0), std::invalid_argument);
  EXPECT_THROW(fake::scriptResult("rtlsdr_get_device_name", 0), std::invalid_argument);
}

}  // namespace

namespace {

// Two threads each tuning, started together; true once both have made `calls` calls.
void tuneFromTwoThreads(rtlsdr_dev_t* dev, int calls) {
  std::promise<void> go;
  // Shared, so that both threads can wait for the same signal; neither tunes before set_value,
  // which makes their calls likely to meet.
  std::shared_future<void> start = go.get_future().share();
  auto tuner = [&](uint32_t base_hz) {
    start.wait();
    for (int i = 0; i < calls; ++i) rtlsdr_set_center_freq(dev, base_hz + static_cast<uint32_t>(i));
  };
  std::thread first(tuner, 100000000u);
  std::thread second(tuner, 200000000u);
  go.set_value();
  // Both joins must come before the return, as the threads use this function's locals by
  // reference.
  first.join();
  second.join();
}

}  // namespace

TEST_F(FakeRtlsdrTest, ControlCallsThatMeetInsideTheDriverAreOverlaps) {
  rtlsdr_dev_t* dev = openFirst();
  // Keeps each call inside the driver for at least 2 ms, so two threads making 20 calls each can
  // hardly miss one another. How many overlaps occur depends on scheduling, so only a count above
  // 0 is required.
  fake::setControlCallTime(2ms);
  tuneFromTwoThreads(dev, 20);
  EXPECT_GT(fake::controlCallOverlapCount(), 0u);
  // Stops the test here if the list is empty, because front() on an empty vector is undefined.
  ASSERT_FALSE(fake::controlCallOverlaps().empty());
  EXPECT_EQ(fake::controlCallOverlaps().front(),
            "rtlsdr_set_center_freq during rtlsdr_set_center_freq");

  // One after the other, and the read loop's own calls beside a control call, are none.
  fake::reset();
  dev = openFirst();
  // Set again because the reset put the duration back to 0, and with calls that short the absence
  // of overlaps would prove little.
  fake::setControlCallTime(2ms);
  for (int i = 0; i < 5; ++i) rtlsdr_set_tuner_gain(dev, 0);
  fake::ReadLoopScript script;
  script.end = fake::LoopEnd::kContinuous;
  fake::setReadLoop(script);
  std::thread loop([dev] {
    rtlsdr_read_async(
        dev, [](unsigned char*, uint32_t, void*) {}, nullptr, 0, 0);
  });
  ASSERT_TRUE(fake::waitUntilRunning(kWait));
  // A control call while the loop streams is allowed: the read and cancel calls are not counted as
  // control calls, so the count must stay 0.
  rtlsdr_set_center_freq(dev, 100000000);
  rtlsdr_cancel_async(dev);
  loop.join();
  EXPECT_EQ(fake::controlCallOverlapCount(), 0u);
  EXPECT_TRUE(fake::controlCallOverlaps().empty());
}

// A held call is logged with no result while it hangs, other threads' calls
// (the cancel among them) go through meanwhile, and it then does its work.
TEST_F(FakeRtlsdrTest, HeldCallsHangOnceLoggedWhileOthersGoOn) {
  rtlsdr_dev_t* dev = openFirst();
  // The hold has to outlast the checks made below from this thread, which must all see the tuning
  // call still inside the driver.
  fake::holdCall("rtlsdr_set_center_freq", 300ms);
  fake::clearCalls();
  std::thread tuner([dev] { EXPECT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0); });
  // The call is logged on entry and returns only after the hold, so its log entry is the sign that
  // it is now hanging.
  const auto logged = [] { return fake::callCount("rtlsdr_set_center_freq") == 1; };
  while (!logged()) std::this_thread::sleep_for(1ms);
  // Has to be read before the join: the result is filled into the same log entry once the call
  // returns, as the check after the join shows.
  EXPECT_FALSE(fake::calls("rtlsdr_set_center_freq").front().result.has_value());
  EXPECT_EQ(rtlsdr_cancel_async(dev), -2);  // no loop runs: answered at once all the same
  EXPECT_EQ(rtlsdr_get_sample_rate(dev), 0u);
  tuner.join();
  EXPECT_EQ(fake::calls("rtlsdr_set_center_freq").front().result, 0);
  // The hold only delays the work: the frequency is stored as by any other successful tuning.
  EXPECT_EQ(fake::device(0)->center_freq_hz, 100000000u);
}
