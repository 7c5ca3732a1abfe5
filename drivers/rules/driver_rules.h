// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The RTL-SDR driver's rules: the tables and integer arithmetic that decide
// what librtlsdr answers, for every double of the driver (the fake the unit
// tests link, the simulated dongle, any later edition that must answer as the
// driver does). Pure functions of their arguments: no I/O, no threads, no
// device state, so any thread may call them at any time. Callers pass the
// rate, IF, crystal and frequency they hold and keep their own state.
//
// Left out: the USB transfers, the async state machine, the enumeration
// traps, and what the driver prints other than the tuning diagnostics (those
// are returned as text, never written anywhere).
//
// Units: frequencies and rates in Hz, gains in tenths of a dB as the driver's
// API takes them, IF-stage tables in whole dB.
#pragma once

#include <rtl-sdr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brastovina::driver_rules {

// ---- USB strings ----------------------------------------------------------------------------

// The driver's USB-string buffers: callers of rtlsdr_get_device_usb_strings
// and rtlsdr_get_usb_strings provide 256 bytes each.
constexpr std::size_t kUsbStringBytes = 256;

// Writes a USB string the driver's way: the whole buffer zero-filled, then at
// most 255 bytes of the text; a null buffer is skipped.
void copyUsbString(char* out, std::string_view text);

// ---- Crystals and frequency correction -----------------------------------------------------

// Both the RTL2832U and the tuner run from 28.8 MHz, except the R828D's
// tuner, which has its own 16 MHz crystal.
constexpr uint32_t kRtlXtalHz = 28800000;
constexpr uint32_t kR828dXtalHz = 16000000;

// The tuner crystal a freshly opened device has.
uint32_t defaultTunerXtal(rtlsdr_tuner tuner);

// rtlsdr_set_xtal_freq refuses (-2) an RTL crystal more than 1 kHz away from
// 28.8 MHz; 0 means "keep the current one" and is accepted.
bool rtlXtalAccepted(uint32_t rtl_xtal_hz);
constexpr int kXtalRefused = -2;

// A crystal frequency as the driver corrects it by ppm (a floating-point
// product, truncated): what rtlsdr_get_xtal_freq reports and what the tuners
// compute with. The sample rate does not use it.
uint32_t correctedXtal(uint32_t xtal_hz, int ppm);

// rtlsdr_set_freq_correction refuses the ppm already set with -2 (so 0 right
// after open gives -2) and changes nothing; otherwise it stores the ppm and
// re-tunes a stored frequency, whose result it passes on.
constexpr int kSamePpm = -2;
bool freqCorrectionRefused(int current_ppm, int requested_ppm);

// ---- Sample rate ----------------------------------------------------------------------------

// True for 225001-300000 and 900001-3200000 Hz; anything else is refused with
// -EINVAL and leaves the stored rate as it was.
bool sampleRateAccepted(uint32_t rate_hz);
constexpr int kInvalidArgument = -22;

struct SampleRateSetting {
  uint32_t ratio;        // the resampler ratio written to the chip (low bits and bit 28 cleared)
  double achieved_hz;    // the rate the chip runs at, printed as "Exact sample rate is: %f Hz"
  uint32_t reported_hz;  // what rtlsdr_get_sample_rate returns: achieved_hz truncated
};

// For an accepted request: ratio = xtal*2^22/rate rounded down to a multiple
// of 4 within 28 bits; bit 28 counts again where bit 27 is set. With the
// standard crystal every accepted rate reads back unchanged.
SampleRateSetting sampleRateSetting(uint32_t rate_hz, uint32_t rtl_xtal_hz);

// The rate the resampler runs at for a ratio as written to the chip:
// xtal*2^22/ratio, with bit 28 set where bit 27 is.
double resamplerRateHz(uint32_t ratio, uint32_t rtl_xtal_hz);

// ---- Offset tuning --------------------------------------------------------------------------

// The R82xx refuse offset tuning (-2, on and off alike) before anything else;
// every tuner refuses it in direct sampling (-3). 0: allowed.
int offsetTuningRefusal(rtlsdr_tuner tuner, int direct_sampling);

// The offset while offset tuning is on: 85 % of half the stored rate, in
// integer steps (1740800 Hz at 2.048 MS/s). The tuner is asked for the
// requested frequency minus it.
uint32_t offsetTuningHz(uint32_t sample_rate_hz);

// ---- Tuners ---------------------------------------------------------------------------------

// R820T and R828D share one driver and its rules.
bool isR82xx(rtlsdr_tuner tuner);

// What rtlsdr_open prints after probing the tuner.
const char* tunerFoundMessage(rtlsdr_tuner tuner);

// Without a known tuner, open switches to direct sampling (I input, value 1).
int directSamplingAtOpen(rtlsdr_tuner tuner);

// The IF a tuner starts with, and returns to when direct sampling is left:
// 3.57 MHz on the R82xx, 0 (zero IF) elsewhere.
uint32_t initialIf(rtlsdr_tuner tuner);

// The IF the R82xx filter code picks for a bandwidth (the sample rate unless
// a bandwidth was set): 2400000 -> 1815000, 2048000 -> 1625000, ...
uint32_t r82xxIfFrequency(uint32_t bandwidth_hz);

// Whether a typical part of the tuner locks its PLL there. Not the driver's
// rule but the silicon's; a double that models real parts asks it, one whose
// parts always lock passes true to tuneTuner instead. if_hz matters for the
// R82xx only.
bool typicalPartLocks(rtlsdr_tuner tuner, uint32_t tuner_frequency_hz, uint32_t if_hz);

struct TuneOutcome {
  int result;               // what the tuner's tune hook returns; 0 stores the frequency
  bool locked;              // whether the PLL ended up locked
  std::string diagnostics;  // what the driver prints on stderr, possibly empty
};

// The tuner's answer to being tuned (not the direct-sampling path, which
// accepts everything) to tuner_frequency_hz: the requested frequency minus
// the offset-tuning offset. tuner_xtal_hz is the ppm-corrected crystal;
// pll_locks says whether the silicon locks there.
//  - R82xx: -1 only when the PLL arithmetic fails; a PLL that does not lock
//    prints "[R82XX] PLL not locked!" and still gives 0.
//  - E4000: -22 if the crystal is outside 16-30 MHz, -1 if the PLL does not
//    lock; no range of its own.
//  - FC0012/FC0013: -1 outside their windows; the lock is never checked.
//  - FC2580: never refuses. Unknown tuner: no tune hook, -1.
TuneOutcome tuneTuner(rtlsdr_tuner tuner, uint32_t tuner_frequency_hz, uint32_t if_hz,
                      uint32_t tuner_xtal_hz, bool pll_locks);

// ---- Gains ----------------------------------------------------------------------------------

struct GainTable {
  const int* values;  // ascending
  int count;          // at most 29
};

// What rtlsdr_get_tuner_gains reports. FC2580 and unknown tuners: one value, 0.
GainTable gainTable(rtlsdr_tuner tuner);

// rtlsdr_set_tuner_gain's result. Only the E4000 refuses (-1): it takes its
// steps with 370 in place of 420, and every value >= 420. The driver stores
// the requested value on success and 0 on failure.
int gainResult(rtlsdr_tuner tuner, int gain_tenth_db);

// The gain the hardware ends up at for an accepted request:
//  - R82xx: LNA and mixer steps added alternately until the sum reaches the
//    request (so 481 gives 483, and anything above 496 gives 488);
//  - FC0013: the first table entry >= the request, else the top one;
//  - FC0012: -99, -40, 71 and 179 select that step, anything else 192;
//  - E4000: the request, with >= 420 all giving 420.
int appliedGain(rtlsdr_tuner tuner, int gain_tenth_db);

// rtlsdr_set_tuner_if_gain's result: only the E4000 has IF stages. Stage 1..6
// and the gain divided by 10 (truncated toward zero) must be in the stage's
// list (stage 1: -3, 6 dB; 2 and 3: 0, 3, 6, 9; 4: 0, 1, 2; 5 and 6: 3..15 in
// steps of 3), else -22. Every other tuner: 0.
int ifGainResult(rtlsdr_tuner tuner, int stage, int gain_tenth_db);

// ---- Streaming buffers ----------------------------------------------------------------------

constexpr uint32_t kUsbPacketBytes = 512;
// The driver's default transfer length, which rtl_tcp reads its dongle with.
constexpr uint32_t kDefaultAsyncBufferBytes = 16 * 32 * kUsbPacketBytes;

// rtlsdr_read_async's buffers: 0 buffers means 15; a length that is 0 or not
// a multiple of 512 means kDefaultAsyncBufferBytes (262144), silently.
uint32_t asyncBufferCount(uint32_t buf_num);
uint32_t asyncBufferBytes(uint32_t buf_len);

}  // namespace brastovina::driver_rules
