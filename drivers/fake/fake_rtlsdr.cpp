// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Fake RTL-SDR driver: the rtlsdr_* functions and the test-facing controls declared in
// fake_rtlsdr.h. What a function does on an open handle is a driver_abi::Device, FakeDevice,
// whose settings, and what the real driver computes from them (sample-rate ratio, R820T/R828D IF
// and PLL divider, gain and IF-gain acceptance, which setter re-tunes), are the driver rules
// library's model, on parts that always lock; everything a USB transfer or a register would
// decide is scripted instead. The C functions are the fake's own, not the contract's: they log
// every call, answer NULL and closed handles, keep closed handles and apply the scripts, then
// hand over to the device. Nothing here prints except the watchdog and misuse messages.
#include "fake_rtlsdr.h"

#include "contract/device.h"
#include "contract/libusb_errors.h"
#include "rules/driver_rules.h"
#include "rules/handle_settings.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>

namespace rules = brastovina::driver_rules;

namespace fake {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEnomem = -12;
constexpr std::chrono::milliseconds kDefaultWatchdog{10000};

// The functions a result can be scripted for: every export except the one returning a string.
constexpr std::array<std::string_view, 36> kScriptable = {
    "rtlsdr_get_device_count",
    "rtlsdr_get_device_usb_strings",
    "rtlsdr_get_index_by_serial",
    "rtlsdr_open",
    "rtlsdr_close",
    "rtlsdr_set_xtal_freq",
    "rtlsdr_get_xtal_freq",
    "rtlsdr_get_usb_strings",
    "rtlsdr_write_eeprom",
    "rtlsdr_read_eeprom",
    "rtlsdr_set_center_freq",
    "rtlsdr_get_center_freq",
    "rtlsdr_set_freq_correction",
    "rtlsdr_get_freq_correction",
    "rtlsdr_get_tuner_type",
    "rtlsdr_get_tuner_gains",
    "rtlsdr_set_tuner_gain",
    "rtlsdr_set_tuner_bandwidth",
    "rtlsdr_get_tuner_gain",
    "rtlsdr_set_tuner_if_gain",
    "rtlsdr_set_tuner_gain_mode",
    "rtlsdr_set_sample_rate",
    "rtlsdr_get_sample_rate",
    "rtlsdr_set_testmode",
    "rtlsdr_set_agc_mode",
    "rtlsdr_set_direct_sampling",
    "rtlsdr_get_direct_sampling",
    "rtlsdr_set_offset_tuning",
    "rtlsdr_get_offset_tuning",
    "rtlsdr_reset_buffer",
    "rtlsdr_read_sync",
    "rtlsdr_wait_async",
    "rtlsdr_read_async",
    "rtlsdr_cancel_async",
    "rtlsdr_set_bias_tee",
    "rtlsdr_set_bias_tee_gpio",
};

struct ScriptedResults {
  std::deque<int> once;
  std::optional<int> always;
};

struct LoggedCall {
  std::uint64_t sequence;
  Call call;
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;  // any change a waiter may be waiting for

  std::vector<Dongle> dongles;
  std::optional<std::vector<FrequencyBand>> bands;
  std::map<std::string, ScriptedResults, std::less<>> scripts;
  ReadLoopScript loop;
  std::deque<Delivery> deliveries;
  std::vector<LoggedCall> log;
  std::uint64_t next_sequence = 0;
  LoopStats stats;
  std::uint32_t next_block_number = 0;
  std::chrono::milliseconds watchdog = kDefaultWatchdog;

  std::deque<std::unique_ptr<rtlsdr_dev>> devices;  // every handle ever opened; never shrinks
  std::unordered_set<const rtlsdr_dev*> open_handles;
  std::map<std::uint32_t, const rtlsdr_dev*> newest_by_index;  // since reset()
  std::set<std::string, std::less<>> names;  // interned device names; pointers stay valid

  State() { dongles.emplace_back(); }

  rtlsdr_dev* live(rtlsdr_dev* dev) const { return open_handles.count(dev) ? dev : nullptr; }
};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "fake rtlsdr: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string seconds(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000.0);
  return text;
}

// Also takes function pointers (the read callback).
template <typename T>
std::int64_t pointerArg(T* pointer) {
  return pointer ? 1 : 0;
}

std::uint64_t logCall(State& s, const char* function, std::vector<std::int64_t> args) {
  const std::uint64_t sequence = s.next_sequence++;
  s.log.push_back({sequence, {function, std::move(args), std::this_thread::get_id(), {}}});
  return sequence;
}

void setLoggedResult(State& s, std::uint64_t sequence, std::int64_t result) {
  // Searched from the end: the entry is recent, and may be gone after clearCalls().
  for (auto it = s.log.rbegin(); it != s.log.rend(); ++it) {
    if (it->sequence == sequence) {
      it->call.result = result;
      return;
    }
  }
}

std::optional<int> takeScript(State& s, std::string_view function) {
  const auto it = s.scripts.find(function);
  if (it == s.scripts.end()) return std::nullopt;
  if (!it->second.once.empty()) {
    const int result = it->second.once.front();
    it->second.once.pop_front();
    return result;
  }
  return it->second.always;
}

// ---- The device behind a handle ----------------------------------------------------------------

void stampBlock(std::vector<unsigned char>& block, std::uint32_t number) {
  std::fill(block.begin(), block.end(), 128);
  for (std::size_t i = 0; i < 4 && i < block.size(); ++i) {
    block[i] = static_cast<unsigned char>(number >> (8 * i));
  }
}

// One open handle as the contract describes it, on parts that always lock or the test's bands,
// with no register write that fails and nothing printed, and the read loop's script in place of
// USB transfers. Its state is the fake's, under the fake's one lock: the C functions hold it for
// the whole call, so that a call's log entry, its script and its work are one step, and let it go
// only for the two methods that wait (readAsync, waitForClose), which take it themselves.
class FakeDevice final : public driver_abi::Device, private rules::HandleHardware {
 public:
  FakeDevice(State& s, std::uint32_t index, const Dongle& dongle)
      : s_(s),
        index_(index),
        gains_tenth_db_(dongle.gains_tenth_db ? *dongle.gains_tenth_db
                                              : realGainTable(dongle.tuner)),
        settings_(dongle.tuner) {}

  // ---- Tuning ----
  int setCenterFrequency(std::uint32_t frequency_hz) override {
    return settings_.setCenterFrequency(frequency_hz, *this);
  }
  std::uint32_t centerFrequency() const override { return settings_.centerFrequency(); }
  int setFrequencyCorrection(int ppm) override {
    return settings_.setFrequencyCorrection(ppm, *this);
  }
  int frequencyCorrection() const override { return settings_.frequencyCorrection(); }
  int setXtalFrequencies(std::uint32_t rtl_xtal_hz, std::uint32_t tuner_xtal_hz) override {
    return settings_.setXtalFrequencies(rtl_xtal_hz, tuner_xtal_hz, *this);
  }
  int xtalFrequencies(std::uint32_t* rtl_xtal_hz, std::uint32_t* tuner_xtal_hz) const override {
    return settings_.xtalFrequencies(rtl_xtal_hz, tuner_xtal_hz);
  }
  int setDirectSampling(int on) override { return settings_.setDirectSampling(on, *this); }
  int directSampling() const override { return settings_.directSampling(); }
  int setOffsetTuning(int on) override { return settings_.setOffsetTuning(on, *this); }
  int offsetTuning() const override { return settings_.offsetTuning(); }

  // ---- Sample rate ----
  int setSampleRate(std::uint32_t rate_hz) override {
    return settings_.setSampleRate(rate_hz, *this);
  }
  std::uint32_t sampleRate() const override { return settings_.sampleRate(); }

  // ---- Tuner and demodulator ----
  // The tuner and the test's table are fixed at open.
  rtlsdr_tuner tunerType() const override { return settings_.tuner(); }
  int tunerGains(int* gains) const override {
    // No size argument, so no limit: exactly the real driver's contract.
    if (gains) std::copy(gains_tenth_db_.begin(), gains_tenth_db_.end(), gains);
    return static_cast<int>(gains_tenth_db_.size());
  }
  int setTunerGain(int gain_tenth_db) override {
    return storeTunerGain(gain_tenth_db, rules::gainResult(settings_.tuner(), gain_tenth_db));
  }
  int tunerGain() const override { return settings_.tunerGain(); }
  int setTunerGainMode(int manual) override {
    gain_mode_manual_ = manual;
    return 0;
  }
  int setTunerIfGain(int stage, int gain_tenth_db) override {
    return rules::ifGainResult(settings_.tuner(), stage, gain_tenth_db);
  }
  int setTunerBandwidth(std::uint32_t bandwidth_hz) override {
    return settings_.setTunerBandwidth(bandwidth_hz, *this);
  }
  int setAgcMode(int) override { return 0; }
  int setTestMode(int) override { return 0; }
  int setBiasTee(int, int) override { return 0; }

  // ---- Identity ----
  // The dongle as the test configures it now, if it still does.
  int usbStrings(char* manufacturer, char* product, char* serial) override;
  // The EEPROM is plain memory; a NULL buffer gets the I2C-failure result instead of a crash.
  int readEeprom(std::uint8_t* data, std::uint8_t offset, std::uint16_t length) override;
  int writeEeprom(const std::uint8_t* data, std::uint8_t offset, std::uint16_t length) override;

  // ---- Streaming ----
  int resetBuffer() override { return 0; }
  // A dongle that streams silence (128 is zero) in 512-byte packets: other lengths overflow.
  int readSync(void* buffer, int length, int* read_bytes) override;
  // The async state machine of the real driver, with the script's deliveries in place of USB
  // transfers. A handle closed since its call was let in (a call racing rtlsdr_close or reset())
  // answers -1 as a closed handle does, rather than run a loop nobody will cancel.
  int readAsync(rtlsdr_read_async_cb_t callback, void* context, std::uint32_t buffer_count,
                std::uint32_t buffer_bytes) override;
  int cancelAsync() override {
    if (async_state_ != AsyncState::kRunning) return -2;  // and the cancel is lost
    async_state_ = AsyncState::kCanceling;
    cancel_requested_ = true;
    s_.changed.notify_all();
    return 0;
  }
  // -1 on the loop's own thread; elsewhere waits for the watchdog time at most, then aborts: a
  // close the real driver would hang in.
  int waitForClose() override;

  // ---- The fake's own ----
  // A scripted answer in place of the tuner's (rtlsdr_set_center_freq) or of the gain steps'
  // (rtlsdr_set_tuner_gain), stored as the driver stores a tuner's answer.
  int storeCenterFrequency(std::uint32_t frequency_hz, int answer) {
    return settings_.storeCenterFrequency(frequency_hz, answer);
  }
  int storeTunerGain(int gain_tenth_db, int answer) {
    return settings_.storeTunerGain(gain_tenth_db, answer);
  }
  // The handle is closed, or reset() retires it: a running loop is cancelled.
  void release() {
    released_ = true;
    cancelAsync();
  }
  bool running() const { return async_state_ == AsyncState::kRunning; }
  DeviceSnapshot snapshot() const;

 private:
  // One callback, with the lock let go for it and for `fill`, which writes the block first: a
  // large block written under the lock starves every other caller under a sanitizer.
  template <typename Fill>
  void deliver(std::unique_lock<std::mutex>& lock, rtlsdr_read_async_cb_t callback, void* context,
               unsigned char* data, std::uint32_t length, Fill&& fill) {
    lock.unlock();
    fill();
    const auto start = Clock::now();
    callback(data, length, context);
    const auto elapsed = Clock::now() - start;
    lock.lock();
    LoopStats& stats = s_.stats;
    ++stats.callbacks;
    stats.bytes_delivered += length;
    stats.callback_time += std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
    stats.callback_thread = std::this_thread::get_id();
    s_.changed.notify_all();
  }

  // ---- What the settings meet ----
  int registerWrites() override { return 0; }
  rules::TuneOutcome tune(std::uint32_t tuner_hz, std::uint32_t if_hz,
                          std::uint32_t tuner_xtal_hz) override {
    const rtlsdr_tuner tuner = settings_.tuner();
    if (tuner == RTLSDR_TUNER_UNKNOWN) return {-1, false, {}};  // no tuning hook at all
    if (s_.bands) {
      const bool inside = std::any_of(
          s_.bands->begin(), s_.bands->end(),
          [&](const FrequencyBand& b) { return tuner_hz >= b.low_hz && tuner_hz <= b.high_hz; });
      return {inside ? 0 : -1, true, {}};
    }
    return rules::tuneTuner(tuner, tuner_hz, if_hz, tuner_xtal_hz, true);
  }
  void say(const std::string&) override {}

  State& s_;
  const std::uint32_t index_;
  const std::vector<int> gains_tenth_db_;
  // The rest guarded by the state's mutex.
  rules::HandleSettings settings_;
  int gain_mode_manual_ = 0;
  AsyncState async_state_ = AsyncState::kInactive;
  bool cancel_requested_ = false;
  bool lost_ = false;
  bool released_ = false;
  bool close_waiting_ = false;  // a close waits for this handle's loop: its watchdog speaks first
  std::thread::id loop_thread_;
  std::array<std::uint8_t, 256> eeprom_{};
};

int FakeDevice::usbStrings(char* manufacturer, char* product, char* serial) {
  if (index_ < s_.dongles.size()) {
    const Dongle& dongle = s_.dongles[index_];
    rules::copyUsbString(manufacturer, dongle.manufacturer);
    rules::copyUsbString(product, dongle.product);
    rules::copyUsbString(serial, dongle.serial);
  }
  return 0;
}

int FakeDevice::writeEeprom(const std::uint8_t* data, std::uint8_t offset, std::uint16_t length) {
  if (offset + length > static_cast<int>(eeprom_.size())) return -2;
  if (!data && length > 0) return -3;
  std::copy(data, data + length, eeprom_.begin() + offset);
  return 0;
}

int FakeDevice::readEeprom(std::uint8_t* data, std::uint8_t offset, std::uint16_t length) {
  if (offset + length > static_cast<int>(eeprom_.size())) return -2;
  if (!data && length > 0) return -3;
  std::copy(eeprom_.begin() + offset, eeprom_.begin() + offset + length, data);
  return 0;
}

int FakeDevice::readSync(void* buffer, int length, int* read_bytes) {
  if (length < 0 || (!buffer && length > 0)) return driver_abi::kLibusbErrorInvalidParam;
  if (length % static_cast<int>(rules::kUsbPacketBytes) != 0) {
    return driver_abi::kLibusbErrorOverflow;
  }
  if (length > 0) std::memset(buffer, 128, static_cast<std::size_t>(length));
  if (read_bytes) *read_bytes = length;
  return 0;
}

int FakeDevice::readAsync(rtlsdr_read_async_cb_t callback, void* context,
                          std::uint32_t buffer_count, std::uint32_t buffer_bytes) {
  std::unique_lock<std::mutex> lock(s_.mutex);
  if (released_) return -1;
  if (async_state_ != AsyncState::kInactive) return -2;
  if (!callback) {
    std::fprintf(stderr, "fake rtlsdr: rtlsdr_read_async called without a callback\n");
    return -1;
  }
  const std::uint32_t transfer_len = rules::asyncBufferBytes(buffer_bytes);
  std::vector<unsigned char> block;
  try {
    block.resize(transfer_len);  // the transfer buffer, reused as the real driver resubmits it
  } catch (const std::bad_alloc&) {
    return kEnomem;
  }
  async_state_ = AsyncState::kRunning;
  cancel_requested_ = false;
  loop_thread_ = std::this_thread::get_id();
  s_.stats.buf_num = rules::asyncBufferCount(buffer_count);
  s_.stats.buf_len = transfer_len;
  s_.stats.loop_thread = loop_thread_;
  ++s_.stats.loops_started;
  s_.changed.notify_all();

  auto deadline = Clock::now() + s_.watchdog;
  const auto check_watchdog = [&] {
    if (Clock::now() < deadline) return;
    if (close_waiting_) {
      deadline = Clock::now() + s_.watchdog;
    } else {
      die("rtlsdr_read_async ran " + seconds(s_.watchdog) + " without being cancelled");
    }
  };
  std::uint32_t after_cancel = s_.loop.blocks_after_cancel;
  for (;;) {
    if (cancel_requested_ && after_cancel == 0) break;
    if (!s_.deliveries.empty()) {
      Delivery next = std::move(s_.deliveries.front());
      s_.deliveries.pop_front();
      if (cancel_requested_) --after_cancel;
      static unsigned char empty_block;
      unsigned char* data = next.null_pointer    ? nullptr
                            : next.bytes.empty() ? &empty_block
                                                 : next.bytes.data();
      deliver(lock, callback, context, data, static_cast<std::uint32_t>(next.bytes.size()), [] {});
    } else if (s_.loop.end == LoopEnd::kContinuous) {
      if (cancel_requested_) --after_cancel;
      const std::uint32_t number = s_.next_block_number++;
      deliver(lock, callback, context, block.data(), transfer_len,
              [&] { stampBlock(block, number); });
      if (s_.loop.continuous_pause.count() > 0) {
        s_.changed.wait_for(lock, s_.loop.continuous_pause, [&] { return cancel_requested_; });
      }
    } else if (cancel_requested_) {
      break;
    } else if (s_.loop.end == LoopEnd::kDeviceLost) {
      lost_ = true;
      async_state_ = AsyncState::kCanceling;
      s_.changed.notify_all();
      return s_.loop.lost_result;
    } else if (!s_.changed.wait_until(lock, deadline, [&] {
                 return cancel_requested_ || !s_.deliveries.empty() ||
                        s_.loop.end != LoopEnd::kWaitForCancel;
               })) {
      check_watchdog();
    }
    if (!cancel_requested_) check_watchdog();
  }
  async_state_ = AsyncState::kInactive;
  s_.changed.notify_all();
  return s_.loop.cancel_result;
}

int FakeDevice::waitForClose() {
  std::unique_lock<std::mutex> lock(s_.mutex);
  if (lost_ || async_state_ == AsyncState::kInactive) return 0;
  if (loop_thread_ == std::this_thread::get_id()) return -1;
  close_waiting_ = true;
  const bool ended =
      s_.changed.wait_for(lock, s_.watchdog, [&] { return async_state_ == AsyncState::kInactive; });
  close_waiting_ = false;
  if (!ended) die("rtlsdr_close waited " + seconds(s_.watchdog) + " for an active read loop");
  return 0;
}

DeviceSnapshot FakeDevice::snapshot() const {
  DeviceSnapshot snapshot;
  snapshot.open = !released_;
  snapshot.lost = lost_;
  snapshot.async_state = async_state_;
  snapshot.tuner = settings_.tuner();
  snapshot.center_freq_hz = settings_.centerFrequency();
  snapshot.sample_rate_hz = settings_.sampleRate();
  snapshot.exact_sample_rate_hz = settings_.achievedRateHz();
  snapshot.freq_correction_ppm = settings_.frequencyCorrection();
  snapshot.tuner_gain_tenth_db = settings_.tunerGain();
  snapshot.gain_mode_manual = gain_mode_manual_;
  snapshot.direct_sampling = settings_.directSampling();
  snapshot.offset_hz = settings_.offsetHz();
  snapshot.tuner_if_hz = settings_.ifHz();
  return snapshot;
}

}  // namespace
}  // namespace fake

// The handle behind rtlsdr_dev_t: its dongle's index, as the call log names it, and its device.
// Owned by the fake's state and never freed, so a stale pointer held by a faulty caller stays
// harmless.
struct rtlsdr_dev {
  rtlsdr_dev(fake::State& s, std::uint32_t dongle_index)
      : index(dongle_index), device(s, dongle_index, s.dongles[dongle_index]) {}

  const std::uint32_t index;
  fake::FakeDevice device;
};

namespace fake {
namespace {

// Leaked on purpose: a worker thread still inside the driver at exit must not meet a destroyed
// mutex.
State& state() {
  static State* const kState = new State();
  return *kState;
}

// ---- Call plumbing -----------------------------------------------------------------------------

// ---- Overlapping control calls -----------------------------------------------------------------

// Kept apart from the state and its lock: an overlap is two callers inside the driver at once,
// and the state's lock would keep them apart itself.
struct ControlCalls {
  std::mutex mutex;
  std::multiset<std::string_view> inside;
  std::vector<std::string> overlaps;
  std::uint64_t overlap_count = 0;
  std::chrono::microseconds duration{0};
  // holdCall's holds per function: those of the next calls, then that of every call.
  std::map<std::string, std::deque<std::chrono::milliseconds>, std::less<>> held_once;
  std::map<std::string, std::chrono::milliseconds, std::less<>> held_always;
};

constexpr std::size_t kOverlapsKept = 16;

ControlCalls& controlCalls() {
  static ControlCalls* const kCalls = new ControlCalls();  // leaked as the state is
  return *kCalls;
}

bool isControlCall(std::string_view function) {
  return function != "rtlsdr_read_async" && function != "rtlsdr_wait_async" &&
         function != "rtlsdr_cancel_async";
}

// A call that hangs in the driver for a while: logged (with no result yet), then held without the
// fake's lock, so other threads' calls go on meanwhile.
void holdIfScripted(std::string_view function, std::unique_lock<std::mutex>& state_lock) {
  ControlCalls& c = controlCalls();
  std::chrono::milliseconds hold{0};
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    const auto once = c.held_once.find(function);
    if (once != c.held_once.end() && !once->second.empty()) {
      hold = once->second.front();
      once->second.pop_front();
    } else if (const auto always = c.held_always.find(function); always != c.held_always.end()) {
      hold = always->second;
    }
  }
  if (hold.count() == 0) return;
  state_lock.unlock();
  std::this_thread::sleep_for(hold);
  state_lock.lock();
}

// What the body of a function without a handle sees: the state, locked for the whole call, and
// the result scripted for this call, if any.
struct Ctx {
  State& s;
  std::optional<int> scripted;
};

template <typename Result>
constexpr bool kLoggedResult = std::is_integral_v<Result> || std::is_enum_v<Result>;

// Runs a function that takes no handle: logs it, applies a script, never throws.
template <typename Result, typename Body>
Result plainCall(Result failure, const char* function, std::vector<std::int64_t> args,
                 Body&& body) {
  try {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::uint64_t sequence = logCall(s, function, std::move(args));
    holdIfScripted(function, lock);
    Ctx ctx{s, kLoggedResult<Result> ? takeScript(s, function) : std::nullopt};
    Result result = body(ctx);
    if constexpr (kLoggedResult<Result>) {
      if (ctx.scripted) result = static_cast<Result>(*ctx.scripted);
      setLoggedResult(s, sequence, static_cast<std::int64_t>(result));
    }
    return result;
  } catch (...) {
    return failure;
  }
}

// One control call from entry to return.
class ControlCall {
 public:
  explicit ControlCall(const char* function)
      : function_(function), counted_(isControlCall(function)) {
    if (!counted_) return;
    ControlCalls& c = controlCalls();
    std::chrono::microseconds duration{0};
    {
      std::lock_guard<std::mutex> lock(c.mutex);
      for (std::string_view other : c.inside) {
        ++c.overlap_count;
        if (c.overlaps.size() < kOverlapsKept) {
          c.overlaps.push_back(std::string(function_) + " during " + std::string(other));
        }
      }
      c.inside.insert(function_);
      duration = c.duration;
    }
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
  ~ControlCall() {
    if (!counted_) return;
    ControlCalls& c = controlCalls();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.inside.erase(c.inside.find(function_));
  }
  ControlCall(const ControlCall&) = delete;
  ControlCall& operator=(const ControlCall&) = delete;

 private:
  std::string_view function_;
  bool counted_;
};

// What the body of a function on a handle sees besides the device: the call's lock, which a body
// lets go of for a method that waits, and the result scripted for this call, if any.
struct HandleCtx {
  std::unique_lock<std::mutex>& lock;
  std::optional<int> scripted;
};

// Runs a function on a handle: logs it with the handle's dongle index, answers `failure` for a
// NULL or stale handle, applies a script, never throws. The body gets the handle's device, and
// the call's HandleCtx too if it takes one (those that wait, or whose work a script changes).
template <typename Result, typename Body>
Result handleCall(Result failure, const char* function, rtlsdr_dev* dev,
                  std::vector<std::int64_t> args, Body&& body) {
  try {
    const ControlCall control_call(function);
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::int64_t handle = !dev          ? kNullHandle
                                : s.live(dev) ? s.live(dev)->index
                                              : kStaleHandle;
    args.insert(args.begin(), handle);
    const std::uint64_t sequence = logCall(s, function, std::move(args));
    holdIfScripted(function, lock);
    rtlsdr_dev* const live = s.live(dev);
    if (!live) {
      if (dev) std::fprintf(stderr, "fake rtlsdr: %s called with a closed handle\n", function);
      setLoggedResult(s, sequence, static_cast<std::int64_t>(failure));
      return failure;
    }
    HandleCtx ctx{lock, takeScript(s, function)};
    Result result;
    if constexpr (std::is_invocable_v<Body&, FakeDevice&>) {
      result = body(live->device);
    } else {
      result = body(live->device, ctx);
    }
    if (ctx.scripted) result = static_cast<Result>(*ctx.scripted);
    setLoggedResult(s, sequence, static_cast<std::int64_t>(result));
    return result;
  } catch (...) {
    return failure;
  }
}

// A method that waits, called with the call's lock let go; it is held again afterwards.
template <typename Method>
int withoutLock(HandleCtx& ctx, Method&& method) {
  ctx.lock.unlock();
  struct Relock {
    std::unique_lock<std::mutex>& lock;
    ~Relock() { lock.lock(); }
  } relock{ctx.lock};
  return method();
}

// rtlsdr_read_async and rtlsdr_wait_async: a scripted result returns at once, without a loop.
int readLoop(FakeDevice& d, HandleCtx& ctx, rtlsdr_read_async_cb_t callback, void* context,
             std::uint32_t buffer_count, std::uint32_t buffer_bytes) {
  if (ctx.scripted) return *ctx.scripted;
  return withoutLock(ctx,
                     [&] { return d.readAsync(callback, context, buffer_count, buffer_bytes); });
}

// Counts a read call as active from entry to return, and sleeps its late start outside the lock.
class ActiveReadCall {
 public:
  ActiveReadCall() {
    State& s = state();
    std::chrono::milliseconds late_start{0};
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      ++s.stats.loops_active;
      late_start = s.loop.late_start;
    }
    if (late_start.count() > 0) std::this_thread::sleep_for(late_start);
  }
  ~ActiveReadCall() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.stats.loops_active;
    s.changed.notify_all();
  }
  ActiveReadCall(const ActiveReadCall&) = delete;
  ActiveReadCall& operator=(const ActiveReadCall&) = delete;
};

rtlsdr_dev& openDevice(State& s, std::uint32_t index) {
  s.devices.push_back(std::make_unique<rtlsdr_dev>(s, index));
  rtlsdr_dev& d = *s.devices.back();
  s.open_handles.insert(&d);
  s.newest_by_index[index] = &d;
  return d;
}

}  // namespace

// ---- Test-facing API ---------------------------------------------------------------------------

Delivery Delivery::filled(std::size_t length, unsigned char value) {
  return Delivery{std::vector<unsigned char>(length, value)};
}

void reset() {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  // Retire every handle first, so a loop still in its late start finds its handle closed.
  for (auto& handle : s.devices) handle->device.release();
  s.open_handles.clear();
  s.newest_by_index.clear();
  s.changed.notify_all();
  if (!s.changed.wait_for(lock, s.watchdog, [&] { return s.stats.loops_active == 0; })) {
    die("reset() waited " + seconds(s.watchdog) + " for a read loop to end");
  }
  s.dongles.assign(1, Dongle{});
  s.bands.reset();
  s.scripts.clear();
  s.loop = ReadLoopScript{};
  s.deliveries.clear();
  s.log.clear();
  s.stats = LoopStats{};
  s.next_block_number = 0;
  s.watchdog = kDefaultWatchdog;
  lock.unlock();
  ControlCalls& c = controlCalls();
  std::lock_guard<std::mutex> calls_lock(c.mutex);
  c.overlaps.clear();
  c.overlap_count = 0;
  c.duration = std::chrono::microseconds{0};
  c.held_once.clear();
  c.held_always.clear();
}

void setDongles(std::vector<Dongle> dongles) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.dongles = std::move(dongles);
}

void setDongleCount(std::size_t count) {
  std::vector<Dongle> dongles(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    dongles[i].serial = std::string(number.size() < 8 ? 8 - number.size() : 0, '0') + number;
  }
  setDongles(std::move(dongles));
}

void setTuner(rtlsdr_tuner tuner) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Dongle& dongle : s.dongles) dongle.tuner = tuner;
}

void setGains(std::vector<int> gains_tenth_db) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (Dongle& dongle : s.dongles) dongle.gains_tenth_db = gains_tenth_db;
}

std::vector<int> realGainTable(rtlsdr_tuner tuner) {
  const rules::GainTable table = rules::gainTable(tuner);
  return {table.values, table.values + table.count};
}

void setTuningBands(std::vector<FrequencyBand> bands) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.bands = std::move(bands);
}

void clearTuningBands() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.bands.reset();
}

void scriptResult(std::string_view function, int result, Repeat repeat) {
  if (std::find(kScriptable.begin(), kScriptable.end(), function) == kScriptable.end()) {
    throw std::invalid_argument("fake rtlsdr: no scriptable function " + std::string(function));
  }
  if (function == "rtlsdr_get_tuner_type" &&
      (result < RTLSDR_TUNER_UNKNOWN || result > RTLSDR_TUNER_R828D)) {
    throw std::invalid_argument("fake rtlsdr: rtlsdr_get_tuner_type result must be 0..6");
  }
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ScriptedResults& scripted = s.scripts[std::string(function)];
  if (repeat == Repeat::kOnce) {
    scripted.once.push_back(result);
  } else {
    scripted.always = result;
  }
}

void clearScriptedResult(std::string_view function) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.scripts.find(function);
  if (it != s.scripts.end()) s.scripts.erase(it);
}

void setReadLoop(ReadLoopScript script) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.loop = script;
  s.changed.notify_all();
}

void queueDelivery(Delivery delivery) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.deliveries.push_back(std::move(delivery));
  s.changed.notify_all();
}

std::uint32_t blockNumber(const unsigned char* block) {
  std::uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = number << 8 | block[i];
  return number;
}

LoopStats loopStats() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.stats;
}

bool waitUntilRunning(std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] {
    return std::any_of(s.open_handles.begin(), s.open_handles.end(),
                       [](const rtlsdr_dev* d) { return d->device.running(); });
  });
}

bool waitForCallbacks(std::uint64_t count, std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] { return s.stats.callbacks >= count; });
}

bool waitUntilNoLoop(std::chrono::milliseconds timeout) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, timeout, [&] { return s.stats.loops_active == 0; });
}

void setWatchdog(std::chrono::milliseconds timeout) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.watchdog = timeout;
}

void setControlCallTime(std::chrono::microseconds duration) {
  ControlCalls& c = controlCalls();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.duration = duration;
}

void holdCall(std::string_view function, std::chrono::milliseconds hold, Repeat repeat) {
  ControlCalls& c = controlCalls();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (repeat == Repeat::kOnce) {
    c.held_once[std::string(function)].push_back(hold);
  } else {
    c.held_always[std::string(function)] = hold;
  }
}

std::vector<std::string> controlCallOverlaps() {
  ControlCalls& c = controlCalls();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.overlaps;
}

std::uint64_t controlCallOverlapCount() {
  ControlCalls& c = controlCalls();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.overlap_count;
}

std::size_t openHandles() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.open_handles.size();
}

std::optional<DeviceSnapshot> device(std::uint32_t dongle_index) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.newest_by_index.find(dongle_index);
  if (it == s.newest_by_index.end()) return std::nullopt;
  return it->second->device.snapshot();
}

std::string Call::text() const {
  std::string text = function + "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(args[i]);
  }
  return text + ")";
}

void PrintTo(const Call& call, std::ostream* out) {
  *out << call.text();
  if (call.result) *out << " = " << *call.result;
}

std::vector<Call> calls() { return calls({}); }

std::vector<Call> calls(std::string_view function) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<Call> selected;
  for (const LoggedCall& logged : s.log) {
    if (function.empty() || logged.call.function == function) selected.push_back(logged.call);
  }
  return selected;
}

std::size_t callCount(std::string_view function) { return calls(function).size(); }

std::vector<std::string> callTexts() { return callTexts({}); }

std::vector<std::string> callTexts(std::string_view function) {
  std::vector<std::string> texts;
  for (const Call& call : calls(function)) texts.push_back(call.text());
  return texts;
}

void clearCalls() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.log.clear();
}

}  // namespace fake

// ---- The driver's functions --------------------------------------------------------------------

using fake::Ctx;
using fake::FakeDevice;
using fake::handleCall;
using fake::plainCall;
using fake::pointerArg;

extern "C" {

uint32_t rtlsdr_get_device_count(void) {
  return plainCall<uint32_t>(0, "rtlsdr_get_device_count", {},
                             [](Ctx& c) { return static_cast<uint32_t>(c.s.dongles.size()); });
}

const char* rtlsdr_get_device_name(uint32_t index) {
  return plainCall<const char*>("", "rtlsdr_get_device_name", {index}, [&](Ctx& c) {
    // An index past the end gets the last dongle's name, as the driver's enumeration leaves it.
    if (c.s.dongles.empty()) return "";
    const std::string& name =
        c.s.dongles[std::min<std::size_t>(index, c.s.dongles.size() - 1)].name;
    return c.s.names.insert(name).first->c_str();
  });
}

int rtlsdr_get_device_usb_strings(uint32_t index, char* manufact, char* product, char* serial) {
  return plainCall(-1, "rtlsdr_get_device_usb_strings",
                   {index, pointerArg(manufact), pointerArg(product), pointerArg(serial)},
                   [&](Ctx& c) {
                     if (index >= c.s.dongles.size()) return 0;  // buffers left untouched
                     const fake::Dongle& dongle = c.s.dongles[index];
                     rules::copyUsbString(manufact, dongle.manufacturer);
                     rules::copyUsbString(product, dongle.product);
                     rules::copyUsbString(serial, dongle.serial);
                     return 0;
                   });
}

int rtlsdr_get_index_by_serial(const char* serial) {
  return plainCall(-1, "rtlsdr_get_index_by_serial", {pointerArg(serial)}, [&](Ctx& c) {
    if (!serial) return -1;
    if (c.s.dongles.empty()) return -2;
    for (std::size_t i = 0; i < c.s.dongles.size(); ++i) {
      if (c.s.dongles[i].serial == serial) return static_cast<int>(i);
    }
    return -3;
  });
}

int rtlsdr_open(rtlsdr_dev_t** dev, uint32_t index) {
  return plainCall(-1, "rtlsdr_open", {pointerArg(dev), index}, [&](Ctx& c) {
    if (!dev) return -1;
    if (c.scripted) return *c.scripted;
    if (index >= c.s.dongles.size()) return -1;
    *dev = &fake::openDevice(c.s, index);
    return 0;
  });
}

int rtlsdr_close(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_close", dev, {}, [&](FakeDevice& d, fake::HandleCtx& c) {
    if (fake::withoutLock(c, [&] { return d.waitForClose(); }) != 0) {
      fake::die("rtlsdr_close called from inside the read callback (the real driver deadlocks)");
    }
    d.release();
    fake::state().open_handles.erase(dev);
    return 0;
  });
}

int rtlsdr_set_xtal_freq(rtlsdr_dev_t* dev, uint32_t rtl_freq, uint32_t tuner_freq) {
  return handleCall(-1, "rtlsdr_set_xtal_freq", dev, {rtl_freq, tuner_freq},
                    [&](FakeDevice& d) { return d.setXtalFrequencies(rtl_freq, tuner_freq); });
}

int rtlsdr_get_xtal_freq(rtlsdr_dev_t* dev, uint32_t* rtl_freq, uint32_t* tuner_freq) {
  return handleCall(-1, "rtlsdr_get_xtal_freq", dev, {pointerArg(rtl_freq), pointerArg(tuner_freq)},
                    [&](FakeDevice& d) { return d.xtalFrequencies(rtl_freq, tuner_freq); });
}

int rtlsdr_get_usb_strings(rtlsdr_dev_t* dev, char* manufact, char* product, char* serial) {
  return handleCall(-1, "rtlsdr_get_usb_strings", dev,
                    {pointerArg(manufact), pointerArg(product), pointerArg(serial)},
                    [&](FakeDevice& d) { return d.usbStrings(manufact, product, serial); });
}

int rtlsdr_write_eeprom(rtlsdr_dev_t* dev, uint8_t* data, uint8_t offset, uint16_t len) {
  return handleCall(-1, "rtlsdr_write_eeprom", dev, {pointerArg(data), offset, len},
                    [&](FakeDevice& d) { return d.writeEeprom(data, offset, len); });
}

int rtlsdr_read_eeprom(rtlsdr_dev_t* dev, uint8_t* data, uint8_t offset, uint16_t len) {
  return handleCall(-1, "rtlsdr_read_eeprom", dev, {pointerArg(data), offset, len},
                    [&](FakeDevice& d) { return d.readEeprom(data, offset, len); });
}

int rtlsdr_set_center_freq(rtlsdr_dev_t* dev, uint32_t freq) {
  return handleCall(
      -1, "rtlsdr_set_center_freq", dev, {freq}, [&](FakeDevice& d, fake::HandleCtx& c) {
        return c.scripted ? d.storeCenterFrequency(freq, *c.scripted) : d.setCenterFrequency(freq);
      });
}

uint32_t rtlsdr_get_center_freq(rtlsdr_dev_t* dev) {
  return handleCall<uint32_t>(0, "rtlsdr_get_center_freq", dev, {},
                              [](FakeDevice& d) { return d.centerFrequency(); });
}

int rtlsdr_set_freq_correction(rtlsdr_dev_t* dev, int ppm) {
  return handleCall(-1, "rtlsdr_set_freq_correction", dev, {ppm},
                    [&](FakeDevice& d) { return d.setFrequencyCorrection(ppm); });
}

int rtlsdr_get_freq_correction(rtlsdr_dev_t* dev) {
  return handleCall(0, "rtlsdr_get_freq_correction", dev, {},
                    [](FakeDevice& d) { return d.frequencyCorrection(); });
}

enum rtlsdr_tuner rtlsdr_get_tuner_type(rtlsdr_dev_t* dev) {
  return handleCall(RTLSDR_TUNER_UNKNOWN, "rtlsdr_get_tuner_type", dev, {},
                    [](FakeDevice& d) { return d.tunerType(); });
}

int rtlsdr_get_tuner_gains(rtlsdr_dev_t* dev, int* gains) {
  return handleCall(-1, "rtlsdr_get_tuner_gains", dev, {pointerArg(gains)},
                    [&](FakeDevice& d) { return d.tunerGains(gains); });
}

int rtlsdr_set_tuner_gain(rtlsdr_dev_t* dev, int gain) {
  return handleCall(
      -1, "rtlsdr_set_tuner_gain", dev, {gain}, [&](FakeDevice& d, fake::HandleCtx& c) {
        return c.scripted ? d.storeTunerGain(gain, *c.scripted) : d.setTunerGain(gain);
      });
}

int rtlsdr_set_tuner_bandwidth(rtlsdr_dev_t* dev, uint32_t bw) {
  return handleCall(-1, "rtlsdr_set_tuner_bandwidth", dev, {bw},
                    [&](FakeDevice& d) { return d.setTunerBandwidth(bw); });
}

int rtlsdr_get_tuner_gain(rtlsdr_dev_t* dev) {
  return handleCall(0, "rtlsdr_get_tuner_gain", dev, {},
                    [](FakeDevice& d) { return d.tunerGain(); });
}

int rtlsdr_set_tuner_if_gain(rtlsdr_dev_t* dev, int stage, int gain) {
  return handleCall(-1, "rtlsdr_set_tuner_if_gain", dev, {stage, gain},
                    [&](FakeDevice& d) { return d.setTunerIfGain(stage, gain); });
}

int rtlsdr_set_tuner_gain_mode(rtlsdr_dev_t* dev, int manual) {
  return handleCall(-1, "rtlsdr_set_tuner_gain_mode", dev, {manual},
                    [&](FakeDevice& d) { return d.setTunerGainMode(manual); });
}

int rtlsdr_set_sample_rate(rtlsdr_dev_t* dev, uint32_t rate) {
  return handleCall(-1, "rtlsdr_set_sample_rate", dev, {rate},
                    [&](FakeDevice& d) { return d.setSampleRate(rate); });
}

uint32_t rtlsdr_get_sample_rate(rtlsdr_dev_t* dev) {
  return handleCall<uint32_t>(0, "rtlsdr_get_sample_rate", dev, {},
                              [](FakeDevice& d) { return d.sampleRate(); });
}

int rtlsdr_set_testmode(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_testmode", dev, {on},
                    [&](FakeDevice& d) { return d.setTestMode(on); });
}

int rtlsdr_set_agc_mode(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_agc_mode", dev, {on},
                    [&](FakeDevice& d) { return d.setAgcMode(on); });
}

int rtlsdr_set_direct_sampling(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_direct_sampling", dev, {on},
                    [&](FakeDevice& d) { return d.setDirectSampling(on); });
}

int rtlsdr_get_direct_sampling(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_get_direct_sampling", dev, {},
                    [](FakeDevice& d) { return d.directSampling(); });
}

int rtlsdr_set_offset_tuning(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_offset_tuning", dev, {on},
                    [&](FakeDevice& d) { return d.setOffsetTuning(on); });
}

int rtlsdr_get_offset_tuning(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_get_offset_tuning", dev, {},
                    [](FakeDevice& d) { return d.offsetTuning(); });
}

int rtlsdr_reset_buffer(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_reset_buffer", dev, {},
                    [](FakeDevice& d) { return d.resetBuffer(); });
}

int rtlsdr_read_sync(rtlsdr_dev_t* dev, void* buf, int len, int* n_read) {
  return handleCall(-1, "rtlsdr_read_sync", dev, {pointerArg(buf), len, pointerArg(n_read)},
                    [&](FakeDevice& d) { return d.readSync(buf, len, n_read); });
}

int rtlsdr_wait_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t cb, void* ctx) {
  const fake::ActiveReadCall active;
  return handleCall(
      -1, "rtlsdr_wait_async", dev, {pointerArg(cb), pointerArg(ctx)},
      [&](FakeDevice& d, fake::HandleCtx& c) { return fake::readLoop(d, c, cb, ctx, 0, 0); });
}

int rtlsdr_read_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t cb, void* ctx, uint32_t buf_num,
                      uint32_t buf_len) {
  const fake::ActiveReadCall active;
  return handleCall(-1, "rtlsdr_read_async", dev,
                    {pointerArg(cb), pointerArg(ctx), buf_num, buf_len},
                    [&](FakeDevice& d, fake::HandleCtx& c) {
                      return fake::readLoop(d, c, cb, ctx, buf_num, buf_len);
                    });
}

int rtlsdr_cancel_async(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_cancel_async", dev, {},
                    [](FakeDevice& d) { return d.cancelAsync(); });
}

int rtlsdr_set_bias_tee(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_bias_tee", dev, {on},
                    [&](FakeDevice& d) { return d.setBiasTee(0, on); });
}

int rtlsdr_set_bias_tee_gpio(rtlsdr_dev_t* dev, int gpio, int on) {
  return handleCall(-1, "rtlsdr_set_bias_tee_gpio", dev, {gpio, on},
                    [&](FakeDevice& d) { return d.setBiasTee(gpio, on); });
}

}  // extern "C"
