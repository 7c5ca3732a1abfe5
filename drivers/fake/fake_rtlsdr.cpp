// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Fake RTL-SDR driver: the rtlsdr_* functions and the test-facing controls declared in
// fake_rtlsdr.h. A handle's settings, and what the real driver computes from them (sample-rate
// ratio, R820T/R828D IF and PLL divider, gain and IF-gain acceptance, which setter re-tunes), are
// the driver rules library's model, on parts that always lock; everything a USB transfer or a
// register would decide is scripted instead. Nothing here prints except the watchdog and misuse
// messages.
#include "fake_rtlsdr.h"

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

// The handle behind rtlsdr_dev_t. Owned by the fake's state and never freed, so a stale pointer
// held by a faulty caller stays harmless. Guarded by the state's mutex.
struct rtlsdr_dev {
  explicit rtlsdr_dev(rtlsdr_tuner found) : settings(found) {}

  std::uint32_t index = 0;
  bool open = true;
  std::vector<int> gains_tenth_db;
  brastovina::driver_rules::HandleSettings settings;  // the driver's, on parts that always lock
  int gain_mode_manual = 0;
  fake::AsyncState async_state = fake::AsyncState::kInactive;
  bool cancel_requested = false;
  bool lost = false;
  bool close_waiting = false;  // a close waits for this handle's loop: its watchdog speaks first
  std::thread::id loop_thread;
  std::array<std::uint8_t, 256> eeprom{};
};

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

// Leaked on purpose: a worker thread still inside the driver at exit must not meet a destroyed
// mutex.
State& state() {
  static State* const kState = new State();
  return *kState;
}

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

// ---- Driver rules on the fake's handle ---------------------------------------------------------

// What the settings meet: parts that always lock, or the test's bands, and no register write that
// fails; nothing is printed.
class Hardware final : public rules::HandleHardware {
 public:
  Hardware(const State& s, const rtlsdr_dev& d) : s_(s), tuner_(d.settings.tuner()) {}

  int registerWrites() override { return 0; }
  rules::TuneOutcome tune(std::uint32_t tuner_hz, std::uint32_t if_hz,
                          std::uint32_t tuner_xtal_hz) override {
    if (tuner_ == RTLSDR_TUNER_UNKNOWN) return {-1, false, {}};  // no tuning hook at all
    if (s_.bands) {
      const bool inside = std::any_of(
          s_.bands->begin(), s_.bands->end(),
          [&](const FrequencyBand& b) { return tuner_hz >= b.low_hz && tuner_hz <= b.high_hz; });
      return {inside ? 0 : -1, true, {}};
    }
    return rules::tuneTuner(tuner_, tuner_hz, if_hz, tuner_xtal_hz, true);
  }
  void say(const std::string&) override {}

 private:
  const State& s_;
  const rtlsdr_tuner tuner_;
};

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

// What a driver function's body sees: the held lock (blocking bodies release it while they wait)
// and the result scripted for this call, if any.
struct Ctx {
  State& s;
  std::unique_lock<std::mutex>& lock;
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
    Ctx ctx{s, lock, kLoggedResult<Result> ? takeScript(s, function) : std::nullopt};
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

// Runs a function on a handle: logs it with the handle's dongle index, answers `failure` for a
// NULL or stale handle, applies a script, never throws.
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
    Ctx ctx{s, lock, takeScript(s, function)};
    Result result = body(ctx, *live);
    if (ctx.scripted) result = static_cast<Result>(*ctx.scripted);
    setLoggedResult(s, sequence, static_cast<std::int64_t>(result));
    return result;
  } catch (...) {
    return failure;
  }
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

void deliver(Ctx& ctx, rtlsdr_read_async_cb_t callback, void* context, unsigned char* data,
             std::uint32_t length) {
  ctx.lock.unlock();
  const auto start = Clock::now();
  callback(data, length, context);
  const auto elapsed = Clock::now() - start;
  ctx.lock.lock();
  LoopStats& stats = ctx.s.stats;
  ++stats.callbacks;
  stats.bytes_delivered += length;
  stats.callback_time += std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
  stats.callback_thread = std::this_thread::get_id();
  ctx.s.changed.notify_all();
}

void stampBlock(std::vector<unsigned char>& block, std::uint32_t number) {
  std::fill(block.begin(), block.end(), 128);
  for (std::size_t i = 0; i < 4 && i < block.size(); ++i) {
    block[i] = static_cast<unsigned char>(number >> (8 * i));
  }
}

// The body of rtlsdr_read_async: the async state machine of the real driver, with scripted
// deliveries in place of USB transfers.
int readLoop(Ctx& ctx, rtlsdr_dev& d, rtlsdr_read_async_cb_t callback, void* context,
             std::uint32_t buf_num, std::uint32_t buf_len) {
  State& s = ctx.s;
  if (ctx.scripted) return *ctx.scripted;
  if (d.async_state != AsyncState::kInactive) return -2;
  if (!callback) {
    std::fprintf(stderr, "fake rtlsdr: rtlsdr_read_async called without a callback\n");
    return -1;
  }
  const std::uint32_t transfer_len = rules::asyncBufferBytes(buf_len);
  std::vector<unsigned char> block;
  try {
    block.resize(transfer_len);  // the transfer buffer, reused as the real driver resubmits it
  } catch (const std::bad_alloc&) {
    return kEnomem;
  }
  d.async_state = AsyncState::kRunning;
  d.cancel_requested = false;
  d.loop_thread = std::this_thread::get_id();
  s.stats.buf_num = rules::asyncBufferCount(buf_num);
  s.stats.buf_len = transfer_len;
  s.stats.loop_thread = d.loop_thread;
  ++s.stats.loops_started;
  s.changed.notify_all();

  auto deadline = Clock::now() + s.watchdog;
  const auto check_watchdog = [&] {
    if (Clock::now() < deadline) return;
    if (d.close_waiting) {
      deadline = Clock::now() + s.watchdog;
    } else {
      die("rtlsdr_read_async ran " + seconds(s.watchdog) + " without being cancelled");
    }
  };
  std::uint32_t after_cancel = s.loop.blocks_after_cancel;
  for (;;) {
    if (d.cancel_requested && after_cancel == 0) break;
    if (!s.deliveries.empty()) {
      Delivery next = std::move(s.deliveries.front());
      s.deliveries.pop_front();
      if (d.cancel_requested) --after_cancel;
      static unsigned char empty_block;
      unsigned char* data = next.null_pointer    ? nullptr
                            : next.bytes.empty() ? &empty_block
                                                 : next.bytes.data();
      deliver(ctx, callback, context, data, static_cast<std::uint32_t>(next.bytes.size()));
    } else if (s.loop.end == LoopEnd::kContinuous) {
      if (d.cancel_requested) --after_cancel;
      stampBlock(block, s.next_block_number++);
      deliver(ctx, callback, context, block.data(), transfer_len);
      if (s.loop.continuous_pause.count() > 0) {
        s.changed.wait_for(ctx.lock, s.loop.continuous_pause, [&] { return d.cancel_requested; });
      }
    } else if (d.cancel_requested) {
      break;
    } else if (s.loop.end == LoopEnd::kDeviceLost) {
      d.lost = true;
      d.async_state = AsyncState::kCanceling;
      s.changed.notify_all();
      return s.loop.lost_result;
    } else if (!s.changed.wait_until(ctx.lock, deadline, [&] {
                 return d.cancel_requested || !s.deliveries.empty() ||
                        s.loop.end != LoopEnd::kWaitForCancel;
               })) {
      check_watchdog();
    }
    if (!d.cancel_requested) check_watchdog();
  }
  d.async_state = AsyncState::kInactive;
  s.changed.notify_all();
  return s.loop.cancel_result;
}

rtlsdr_dev& openDevice(State& s, std::uint32_t index) {
  const Dongle& dongle = s.dongles[index];
  auto device = std::make_unique<rtlsdr_dev>(dongle.tuner);
  rtlsdr_dev& d = *device;
  d.index = index;
  d.gains_tenth_db = dongle.gains_tenth_db ? *dongle.gains_tenth_db : realGainTable(dongle.tuner);
  s.devices.push_back(std::move(device));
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
  for (auto& device : s.devices) {
    device->open = false;
    if (device->async_state == AsyncState::kRunning) {
      device->async_state = AsyncState::kCanceling;
      device->cancel_requested = true;
    }
  }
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
                       [](const rtlsdr_dev* d) { return d->async_state == AsyncState::kRunning; });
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
  const rtlsdr_dev& d = *it->second;
  DeviceSnapshot snapshot;
  snapshot.open = d.open;
  snapshot.lost = d.lost;
  snapshot.async_state = d.async_state;
  snapshot.tuner = d.settings.tuner();
  snapshot.center_freq_hz = d.settings.centerFrequency();
  snapshot.sample_rate_hz = d.settings.sampleRate();
  snapshot.exact_sample_rate_hz = d.settings.achievedRateHz();
  snapshot.freq_correction_ppm = d.settings.frequencyCorrection();
  snapshot.tuner_gain_tenth_db = d.settings.tunerGain();
  snapshot.gain_mode_manual = d.gain_mode_manual;
  snapshot.direct_sampling = d.settings.directSampling();
  snapshot.offset_hz = d.settings.offsetHz();
  snapshot.tuner_if_hz = d.settings.ifHz();
  return snapshot;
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
  return handleCall(-1, "rtlsdr_close", dev, {}, [](Ctx& c, rtlsdr_dev& d) {
    if (!d.lost && d.async_state != fake::AsyncState::kInactive) {
      if (d.loop_thread == std::this_thread::get_id()) {
        fake::die("rtlsdr_close called from inside the read callback (the real driver deadlocks)");
      }
      d.close_waiting = true;
      const bool ended = c.s.changed.wait_for(
          c.lock, c.s.watchdog, [&] { return d.async_state == fake::AsyncState::kInactive; });
      d.close_waiting = false;
      if (!ended) {
        fake::die("rtlsdr_close waited " + fake::seconds(c.s.watchdog) +
                  " for an active read loop");
      }
    }
    d.open = false;
    c.s.open_handles.erase(&d);
    return 0;
  });
}

int rtlsdr_set_xtal_freq(rtlsdr_dev_t* dev, uint32_t rtl_freq, uint32_t tuner_freq) {
  return handleCall(-1, "rtlsdr_set_xtal_freq", dev, {rtl_freq, tuner_freq},
                    [&](Ctx& c, rtlsdr_dev& d) {
                      fake::Hardware hardware(c.s, d);
                      return d.settings.setXtalFrequencies(rtl_freq, tuner_freq, hardware);
                    });
}

int rtlsdr_get_xtal_freq(rtlsdr_dev_t* dev, uint32_t* rtl_freq, uint32_t* tuner_freq) {
  return handleCall(
      -1, "rtlsdr_get_xtal_freq", dev, {pointerArg(rtl_freq), pointerArg(tuner_freq)},
      [&](Ctx&, rtlsdr_dev& d) { return d.settings.xtalFrequencies(rtl_freq, tuner_freq); });
}

int rtlsdr_get_usb_strings(rtlsdr_dev_t* dev, char* manufact, char* product, char* serial) {
  return handleCall(-1, "rtlsdr_get_usb_strings", dev,
                    {pointerArg(manufact), pointerArg(product), pointerArg(serial)},
                    [&](Ctx& c, rtlsdr_dev& d) {
                      if (d.index < c.s.dongles.size()) {
                        const fake::Dongle& dongle = c.s.dongles[d.index];
                        rules::copyUsbString(manufact, dongle.manufacturer);
                        rules::copyUsbString(product, dongle.product);
                        rules::copyUsbString(serial, dongle.serial);
                      }
                      return 0;
                    });
}

// The EEPROM is plain memory here; a NULL buffer gets the I2C-failure result instead of a crash.
int rtlsdr_write_eeprom(rtlsdr_dev_t* dev, uint8_t* data, uint8_t offset, uint16_t len) {
  return handleCall(-1, "rtlsdr_write_eeprom", dev, {pointerArg(data), offset, len},
                    [&](Ctx&, rtlsdr_dev& d) {
                      if (offset + len > static_cast<int>(d.eeprom.size())) return -2;
                      if (!data && len > 0) return -3;
                      std::copy(data, data + len, d.eeprom.begin() + offset);
                      return 0;
                    });
}

int rtlsdr_read_eeprom(rtlsdr_dev_t* dev, uint8_t* data, uint8_t offset, uint16_t len) {
  return handleCall(-1, "rtlsdr_read_eeprom", dev, {pointerArg(data), offset, len},
                    [&](Ctx&, rtlsdr_dev& d) {
                      if (offset + len > static_cast<int>(d.eeprom.size())) return -2;
                      if (!data && len > 0) return -3;
                      std::copy(d.eeprom.begin() + offset, d.eeprom.begin() + offset + len, data);
                      return 0;
                    });
}

int rtlsdr_set_center_freq(rtlsdr_dev_t* dev, uint32_t freq) {
  return handleCall(-1, "rtlsdr_set_center_freq", dev, {freq}, [&](Ctx& c, rtlsdr_dev& d) {
    if (c.scripted) return d.settings.storeCenterFrequency(freq, *c.scripted);
    fake::Hardware hardware(c.s, d);
    return d.settings.setCenterFrequency(freq, hardware);
  });
}

uint32_t rtlsdr_get_center_freq(rtlsdr_dev_t* dev) {
  return handleCall<uint32_t>(0, "rtlsdr_get_center_freq", dev, {},
                              [](Ctx&, rtlsdr_dev& d) { return d.settings.centerFrequency(); });
}

int rtlsdr_set_freq_correction(rtlsdr_dev_t* dev, int ppm) {
  return handleCall(-1, "rtlsdr_set_freq_correction", dev, {ppm}, [&](Ctx& c, rtlsdr_dev& d) {
    fake::Hardware hardware(c.s, d);
    return d.settings.setFrequencyCorrection(ppm, hardware);
  });
}

int rtlsdr_get_freq_correction(rtlsdr_dev_t* dev) {
  return handleCall(0, "rtlsdr_get_freq_correction", dev, {},
                    [](Ctx&, rtlsdr_dev& d) { return d.settings.frequencyCorrection(); });
}

enum rtlsdr_tuner rtlsdr_get_tuner_type(rtlsdr_dev_t* dev) {
  return handleCall(RTLSDR_TUNER_UNKNOWN, "rtlsdr_get_tuner_type", dev, {},
                    [](Ctx&, rtlsdr_dev& d) { return d.settings.tuner(); });
}

int rtlsdr_get_tuner_gains(rtlsdr_dev_t* dev, int* gains) {
  return handleCall(-1, "rtlsdr_get_tuner_gains", dev, {pointerArg(gains)},
                    [&](Ctx&, rtlsdr_dev& d) {
                      // No size argument, so no limit: exactly the real driver's contract.
                      if (gains) std::copy(d.gains_tenth_db.begin(), d.gains_tenth_db.end(), gains);
                      return static_cast<int>(d.gains_tenth_db.size());
                    });
}

int rtlsdr_set_tuner_gain(rtlsdr_dev_t* dev, int gain) {
  return handleCall(-1, "rtlsdr_set_tuner_gain", dev, {gain}, [&](Ctx& c, rtlsdr_dev& d) {
    const int result = c.scripted ? *c.scripted : rules::gainResult(d.settings.tuner(), gain);
    return d.settings.storeTunerGain(gain, result);
  });
}

int rtlsdr_set_tuner_bandwidth(rtlsdr_dev_t* dev, uint32_t bw) {
  return handleCall(-1, "rtlsdr_set_tuner_bandwidth", dev, {bw}, [&](Ctx& c, rtlsdr_dev& d) {
    fake::Hardware hardware(c.s, d);
    return d.settings.setTunerBandwidth(bw, hardware);
  });
}

int rtlsdr_get_tuner_gain(rtlsdr_dev_t* dev) {
  return handleCall(0, "rtlsdr_get_tuner_gain", dev, {},
                    [](Ctx&, rtlsdr_dev& d) { return d.settings.tunerGain(); });
}

int rtlsdr_set_tuner_if_gain(rtlsdr_dev_t* dev, int stage, int gain) {
  return handleCall(-1, "rtlsdr_set_tuner_if_gain", dev, {stage, gain}, [&](Ctx&, rtlsdr_dev& d) {
    return rules::ifGainResult(d.settings.tuner(), stage, gain);
  });
}

int rtlsdr_set_tuner_gain_mode(rtlsdr_dev_t* dev, int manual) {
  return handleCall(-1, "rtlsdr_set_tuner_gain_mode", dev, {manual}, [&](Ctx&, rtlsdr_dev& d) {
    d.gain_mode_manual = manual;
    return 0;
  });
}

int rtlsdr_set_sample_rate(rtlsdr_dev_t* dev, uint32_t rate) {
  return handleCall(-1, "rtlsdr_set_sample_rate", dev, {rate}, [&](Ctx& c, rtlsdr_dev& d) {
    fake::Hardware hardware(c.s, d);
    return d.settings.setSampleRate(rate, hardware);
  });
}

uint32_t rtlsdr_get_sample_rate(rtlsdr_dev_t* dev) {
  return handleCall<uint32_t>(0, "rtlsdr_get_sample_rate", dev, {},
                              [](Ctx&, rtlsdr_dev& d) { return d.settings.sampleRate(); });
}

int rtlsdr_set_testmode(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_testmode", dev, {on}, [](Ctx&, rtlsdr_dev&) { return 0; });
}

int rtlsdr_set_agc_mode(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_agc_mode", dev, {on}, [](Ctx&, rtlsdr_dev&) { return 0; });
}

int rtlsdr_set_direct_sampling(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_direct_sampling", dev, {on}, [&](Ctx& c, rtlsdr_dev& d) {
    fake::Hardware hardware(c.s, d);
    return d.settings.setDirectSampling(on, hardware);
  });
}

int rtlsdr_get_direct_sampling(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_get_direct_sampling", dev, {},
                    [](Ctx&, rtlsdr_dev& d) { return d.settings.directSampling(); });
}

int rtlsdr_set_offset_tuning(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_offset_tuning", dev, {on}, [&](Ctx& c, rtlsdr_dev& d) {
    fake::Hardware hardware(c.s, d);
    return d.settings.setOffsetTuning(on, hardware);
  });
}

int rtlsdr_get_offset_tuning(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_get_offset_tuning", dev, {},
                    [](Ctx&, rtlsdr_dev& d) { return d.settings.offsetTuning(); });
}

int rtlsdr_reset_buffer(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_reset_buffer", dev, {}, [](Ctx&, rtlsdr_dev&) { return 0; });
}

// A dongle that streams silence (128 is zero) in 512-byte packets: other lengths overflow.
int rtlsdr_read_sync(rtlsdr_dev_t* dev, void* buf, int len, int* n_read) {
  return handleCall(-1, "rtlsdr_read_sync", dev, {pointerArg(buf), len, pointerArg(n_read)},
                    [&](Ctx&, rtlsdr_dev&) {
                      if (len < 0 || (!buf && len > 0)) return driver_abi::kLibusbErrorInvalidParam;
                      if (len % static_cast<int>(rules::kUsbPacketBytes) != 0) {
                        return driver_abi::kLibusbErrorOverflow;
                      }
                      if (len > 0) std::memset(buf, 128, static_cast<std::size_t>(len));
                      if (n_read) *n_read = len;
                      return 0;
                    });
}

int rtlsdr_wait_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t cb, void* ctx) {
  fake::ActiveReadCall active;
  return handleCall(-1, "rtlsdr_wait_async", dev, {pointerArg(cb), pointerArg(ctx)},
                    [&](Ctx& c, rtlsdr_dev& d) { return fake::readLoop(c, d, cb, ctx, 0, 0); });
}

int rtlsdr_read_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t cb, void* ctx, uint32_t buf_num,
                      uint32_t buf_len) {
  fake::ActiveReadCall active;
  return handleCall(
      -1, "rtlsdr_read_async", dev, {pointerArg(cb), pointerArg(ctx), buf_num, buf_len},
      [&](Ctx& c, rtlsdr_dev& d) { return fake::readLoop(c, d, cb, ctx, buf_num, buf_len); });
}

int rtlsdr_cancel_async(rtlsdr_dev_t* dev) {
  return handleCall(-1, "rtlsdr_cancel_async", dev, {}, [](Ctx& c, rtlsdr_dev& d) {
    if (d.async_state != fake::AsyncState::kRunning) return -2;  // and the cancel is lost
    d.async_state = fake::AsyncState::kCanceling;
    d.cancel_requested = true;
    c.s.changed.notify_all();
    return 0;
  });
}

int rtlsdr_set_bias_tee(rtlsdr_dev_t* dev, int on) {
  return handleCall(-1, "rtlsdr_set_bias_tee", dev, {on}, [](Ctx&, rtlsdr_dev&) { return 0; });
}

int rtlsdr_set_bias_tee_gpio(rtlsdr_dev_t* dev, int gpio, int on) {
  return handleCall(-1, "rtlsdr_set_bias_tee_gpio", dev, {gpio, on},
                    [](Ctx&, rtlsdr_dev&) { return 0; });
}

}  // extern "C"
