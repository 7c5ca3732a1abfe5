// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Fake RTL-SDR driver for the plug-in's tests: the 37 functions of <rtl-sdr.h> with C linkage,
// answering as Debian's librtlsdr 0.6.0-4 does with a dongle that always locks its PLL, plus the
// test-facing controls below (dongles to report, scripted results, read-loop behaviour, a call
// log, leak counters).
//
// Left out on purpose: USB, registers and I2C; the driver's stderr diagnostics; the lost-device
// failures of control calls (a dongle marked lost by the read loop still answers control calls as
// a healthy one; script results where a test needs those failures); E4000 lock failures; the
// FC0012/FC0013 tuning windows follow the driver's 28.8 MHz, 0 ppm figures whatever the ppm.
//
// Deliberate differences from the real driver, so a faulty caller fails a test instead of
// crashing or hanging it:
// - a handle that was closed (or never opened) answers as NULL does, is logged with handle -2,
//   and a warning goes to stderr; handles stay allocated until the process ends, so a stale
//   pointer never aliases a new one;
// - rtlsdr_open with a NULL out pointer and rtlsdr_read_async without a callback return -1;
// - rtlsdr_close that would hang (loop still active, no cancel) waits for the watchdog time, then
//   prints "fake rtlsdr: rtlsdr_close waited 10 s for an active read loop" and aborts; closing from
//   inside the read callback (a self-deadlock in the real driver) aborts at once; a read loop that
//   runs for the watchdog time without being cancelled aborts too.
//
// Threads: every function here and every rtlsdr_* function may be called from any thread; one
// lock guards all fake state. Read-loop callbacks run on the thread that called
// rtlsdr_read_async, without that lock held, so they may call the driver and the functions here
// (except reset(), which waits for loops to end).
#pragma once

#include <rtl-sdr.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fake {

// ---- Dongles -----------------------------------------------------------------------------------

// One dongle as the enumeration functions report it. The tuner and the gain table are copied
// into a handle when it is opened; later changes affect the next open.
struct Dongle {
  std::string name = "Generic RTL2832U OEM";
  rtlsdr_tuner tuner = RTLSDR_TUNER_R820T;
  // Table returned by rtlsdr_get_tuner_gains, any length; nullopt: the tuner's real table.
  std::optional<std::vector<int>> gains_tenth_db;
  std::string manufacturer = "Realtek";
  std::string product = "RTL2838UHIDIR";
  std::string serial = "00000001";
};

// Back to the defaults: one default Dongle, the tuners' own tuning rules, nothing scripted, an
// empty log, zeroed counters, watchdog 10 s. Handles still open become stale; read loops still
// active are cancelled and waited for (up to the watchdog, then abort). Call it in SetUp.
void reset();

void setDongles(std::vector<Dongle> dongles);
// `count` default dongles with serials "00000001", "00000002", ...; 0 gives none.
void setDongleCount(std::size_t count);
// Changes every dongle currently configured.
void setTuner(rtlsdr_tuner tuner);
void setGains(std::vector<int> gains_tenth_db);

// The table the real driver returns for a tuner (FC2580 and unknown: {0}).
std::vector<int> realGainTable(rtlsdr_tuner tuner);

// ---- Tuning bands ------------------------------------------------------------------------------

// Inclusive range of frequencies, in Hz, that the tuner is asked for (the frequency minus the
// offset-tuning offset).
struct FrequencyBand {
  std::uint32_t low_hz;
  std::uint32_t high_hz;
};

// Replaces the tuners' own acceptance rules: a tuning succeeds (0) inside one of the bands and
// fails (-1, stored frequency 0) outside. Nothing else changes: direct sampling still takes any
// frequency, an unknown tuner still has no tuning at all (-1).
void setTuningBands(std::vector<FrequencyBand> bands);
void clearTuningBands();

// ---- Scripted results --------------------------------------------------------------------------

enum class Repeat {
  kOnce,    // the next call only; several kOnce scripts for one function are used in order
  kAlways,  // every call, until clearScriptedResult() or reset(); kOnce scripts go first
};

// Makes `function` (e.g. "rtlsdr_set_center_freq") return `result`, converted to its return type.
// Calls with a NULL or stale handle answer as usual and leave the script in place. The call
// otherwise does its usual work and only its result changes, except:
// - rtlsdr_open: opens nothing and leaves *dev untouched, whatever the result (0 reproduces the
//   driver's "returns 0 without a handle" bug);
// - rtlsdr_set_center_freq, rtlsdr_set_tuner_gain: store the value asked for on 0, and 0 on any
//   other result, as the driver does for a tuner's answer;
// - rtlsdr_read_async, rtlsdr_wait_async: return at once without running a loop.
// Throws std::invalid_argument for an unknown name and for rtlsdr_get_device_name; results for
// rtlsdr_get_tuner_type must be 0..6.
void scriptResult(std::string_view function, int result, Repeat repeat = Repeat::kOnce);
void clearScriptedResult(std::string_view function);

// ---- Read loop ---------------------------------------------------------------------------------

// One callback of the read loop: `bytes` is what the callback gets, bytes.size() its length.
struct Delivery {
  std::vector<unsigned char> bytes;
  bool null_pointer = false;  // pass NULL with bytes.size() as length (the real driver never does)

  static Delivery filled(std::size_t length, unsigned char value);
};

enum class LoopEnd {
  kWaitForCancel,  // as the real driver: once the queue is empty, wait for rtlsdr_cancel_async
  kContinuous,     // once the queue is empty, numbered blocks of buf_len bytes until cancelled
  kDeviceLost,     // once the queue is empty, end as on unplugging (see lost_result)
};

// How every read loop behaves. Read afresh at each step, so a change reaches a loop that is
// already running: switching `end` to kDeviceLost "unplugs" the dongle mid-stream.
struct ReadLoopScript {
  LoopEnd end = LoopEnd::kWaitForCancel;
  // rtlsdr_read_async's result after a normal cancel (0 or -5 from the real driver).
  int cancel_result = 0;
  // kDeviceLost: the result; the handle is marked lost (rtlsdr_close does not wait) and stays
  // CANCELING, so later rtlsdr_read_async and rtlsdr_cancel_async return -2.
  int lost_result = -5;
  // Sleep this long on entering rtlsdr_read_async, before the call is logged and before the
  // loop becomes RUNNING: a cancel in that window returns -2 and is lost.
  std::chrono::milliseconds late_start{0};
  // kContinuous: pause after each block (a cancel ends the pause at once).
  std::chrono::microseconds continuous_pause{0};
  // Deliveries still handed to the callback after a cancel has been seen (the real driver
  // delivers transfers that complete while it cancels); only what is queued or continuous.
  std::uint32_t blocks_after_cancel = 0;
};

void setReadLoop(ReadLoopScript script);

// Appends to the queue of deliveries that read loops hand out in order; allowed while a loop
// runs. The queue is shared by all loops and survives their end; reset() empties it.
void queueDelivery(Delivery delivery);

// Continuous blocks carry a block number, counting from 0 at reset() across all loops, in their
// first 4 bytes (little endian); every other byte is 128. Reads it back (block of >= 4 bytes).
std::uint32_t blockNumber(const unsigned char* block);

enum class AsyncState { kInactive = 0, kCanceling = 1, kRunning = 2 };

struct LoopStats {
  std::uint32_t loops_active = 0;   // rtlsdr_read_async/wait_async calls not yet returned
  std::uint64_t loops_started = 0;  // loops that became RUNNING
  std::uint64_t callbacks = 0;      // callbacks made, all loops
  std::uint64_t bytes_delivered = 0;
  std::chrono::nanoseconds callback_time{0};  // total time spent inside callbacks
  std::thread::id callback_thread;  // thread of the latest callback (= its read_async caller)
  std::thread::id loop_thread;      // thread of the latest loop that became RUNNING
  std::uint32_t buf_num = 0;        // effective buffer count of the latest loop (0 -> 15)
  std::uint32_t buf_len = 0;        // effective transfer length of the latest loop
};

LoopStats loopStats();

// Each returns false on timeout. waitUntilRunning: some handle's loop is RUNNING now.
bool waitUntilRunning(std::chrono::milliseconds timeout);
bool waitForCallbacks(std::uint64_t count, std::chrono::milliseconds timeout);
bool waitUntilNoLoop(std::chrono::milliseconds timeout);

// Time after which a hang-like wait aborts the process with a message (default 10 s).
void setWatchdog(std::chrono::milliseconds timeout);

// ---- Overlapping control calls -----------------------------------------------------------------

// The real driver's control calls write registers in several USB transfers, and two of them at
// once interleave their writes. Every call on a handle except the read loop's own
// (rtlsdr_read_async, rtlsdr_wait_async, rtlsdr_cancel_async) counts as a control call from
// entry to return; one that begins while another is still inside the driver is an overlap.
// Each control call takes at least `duration` (default 0; reset() restores it), so callers that
// do not keep them apart meet.
void setControlCallTime(std::chrono::microseconds duration);
// The overlaps since reset(), each as "rtlsdr_x during rtlsdr_y"; the first 16 are kept.
std::vector<std::string> controlCallOverlaps();

// Makes calls to `function` (any but the read loop's and rtlsdr_get_device_name) stay in the
// driver for `hold` once logged (its result unset meanwhile) and before they do their work, as a
// driver call that hangs for a while does; other threads' calls, the cancel included, go on
// meanwhile. Several kOnce holds are used in order, before a kAlways one. reset() ends them.
void holdCall(std::string_view function, std::chrono::milliseconds hold,
              Repeat repeat = Repeat::kOnce);
std::uint64_t controlCallOverlapCount();

// ---- Handles -----------------------------------------------------------------------------------

std::size_t openHandles();

// What the fake stores for a handle, read without calling (and logging) a driver function.
struct DeviceSnapshot {
  bool open = false;
  bool lost = false;
  AsyncState async_state = AsyncState::kInactive;
  rtlsdr_tuner tuner = RTLSDR_TUNER_UNKNOWN;
  std::uint32_t center_freq_hz = 0;
  std::uint32_t sample_rate_hz = 0;   // what rtlsdr_get_sample_rate returns
  double exact_sample_rate_hz = 0.0;  // the resampler's achieved rate
  int freq_correction_ppm = 0;
  int tuner_gain_tenth_db = 0;
  int gain_mode_manual = 0;  // last value given to rtlsdr_set_tuner_gain_mode
  int direct_sampling = 0;
  std::uint32_t offset_hz = 0;    // offset-tuning offset, 0 when off
  std::uint32_t tuner_if_hz = 0;  // R820T/R828D intermediate frequency, 0 for others
};

// The newest handle opened for that dongle since reset(), open or closed.
std::optional<DeviceSnapshot> device(std::uint32_t dongle_index);

// ---- Call log ----------------------------------------------------------------------------------

constexpr std::int64_t kNullHandle = -1;
constexpr std::int64_t kStaleHandle = -2;

// One driver call. args: the handle as its dongle index (kNullHandle, kStaleHandle), integers as
// given (unsigned ones as unsigned), pointers as 0/1 for NULL/non-NULL. rtlsdr_read_async is
// logged after its late start, the others on entry, all in the order they reached the driver.
struct Call {
  std::string function;
  std::vector<std::int64_t> args;
  std::thread::id thread;
  std::optional<std::int64_t> result;  // unset while running, and for rtlsdr_get_device_name

  // "rtlsdr_set_sample_rate(0, 2400000)"
  std::string text() const;
};

void PrintTo(const Call& call, std::ostream* out);  // for gtest messages

std::vector<Call> calls();
std::vector<Call> calls(std::string_view function);
std::size_t callCount(std::string_view function);
// Call::text() of every call, or of every call to one function.
std::vector<std::string> callTexts();
std::vector<std::string> callTexts(std::string_view function);
void clearCalls();

}  // namespace fake
