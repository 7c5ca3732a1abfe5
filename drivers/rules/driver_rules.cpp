// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver's tables and integer arithmetic, written so that results match
// the real library bit for bit, overflow artefacts included: where the
// driver's 32-bit or 8-bit arithmetic wraps, so does this.
#include "driver_rules.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace brastovina::driver_rules {
namespace {

constexpr std::array<int, 14> kE4000Gains{-10, 15,  40,  65,  90,  115, 140,
                                          165, 190, 215, 240, 290, 340, 420};
constexpr std::array<int, 5> kFc0012Gains{-99, -40, 71, 179, 192};
constexpr std::array<int, 23> kFc0013Gains{-99, -73, -65, -63, -60, -58, -54, 58,  61,  63,  65, 67,
                                           68,  70,  71,  179, 181, 182, 184, 186, 188, 191, 197};
// The cumulative sums of the LNA and mixer steps below, as the driver lists
// them: it leaves out the 483 between 480 and 496 and the real top, 488.
constexpr std::array<int, 29> kR82xxGains{0,   9,   14,  27,  37,  77,  87,  125, 144, 157,
                                          166, 197, 207, 229, 254, 280, 297, 328, 338, 364,
                                          372, 386, 402, 421, 434, 439, 445, 480, 496};
constexpr std::array<int, 1> kNoGains{0};

// The R82xx manual-gain steps of LNA indexes 1..15 and mixer indexes 1..15.
constexpr std::array<int, 15> kR82xxLnaSteps{9,  13, 40, 38, 13, 31, 22, 26,
                                             31, 26, 14, 19, 5,  35, 13};
constexpr std::array<int, 15> kR82xxMixerSteps{5,  10, 10, 19, 9, 10, 25, 17,
                                               10, 8,  16, 13, 6, 3,  -8};

// The E4000 gains rtlsdr_set_tuner_gain takes besides every value >= 420
// (all of which give LNA 30 dB + mixer 12 dB).
constexpr std::array<int, 14> kE4000AcceptedGains{-10, 15,  40,  65,  90,  115, 140,
                                                  165, 190, 215, 240, 290, 340, 370};
constexpr int kE4000TopGain = 420;

// E4000 IF stages 1..6: the gains the driver takes, in dB.
constexpr std::array<int, 2> kE4000IfStage1{-3, 6};
constexpr std::array<int, 4> kE4000IfStage23{0, 3, 6, 9};
constexpr std::array<int, 3> kE4000IfStage4{0, 1, 2};
constexpr std::array<int, 5> kE4000IfStage56{3, 6, 9, 12, 15};

// The E4000 code refuses a reference clock outside this range.
constexpr uint32_t kE4000MinXtalHz = 16000000;
constexpr uint32_t kE4000MaxXtalHz = 30000000;

constexpr uint32_t kRtlXtalToleranceHz = 1000;

constexpr uint32_t kR82xxInitialIfHz = 3570000;
// R82xx filter code: low-pass widths, widest first, and the two high-pass steps.
constexpr std::array<uint32_t, 10> kR82xxLowPassHz{1700000, 1600000, 1550000, 1450000, 1200000,
                                                   900000,  700000,  550000,  450000,  350000};
constexpr uint32_t kR82xxHighPass1Hz = 350000;
constexpr uint32_t kR82xxHighPass2Hz = 380000;
// R82xx PLL: the VCO runs between 1.77 and 3.54 GHz.
constexpr uint32_t kR82xxVcoMinKhz = 1770000;

// What typical R82xx parts lock: from 24 MHz up to the top of the VCO range.
constexpr uint32_t kR82xxLowestLockHz = 24000000;
constexpr uint32_t kR82xxHighestLoHz = 1769999500;

struct Window {
  uint32_t first_hz;
  uint32_t last_hz;
};

// What the FC0012/FC0013 code accepts at 28.8 MHz; its f*4 overflows in 32
// bits, hence the islands above 1 GHz.
constexpr std::array<Window, 6> kFc0012Windows{{{0, 224999},
                                                {13425000, 948599999},
                                                {1073742000, 1079141999},
                                                {1395942000, 2022341999},
                                                {2147484000, 2152883999},
                                                {2469684000, UINT32_MAX}}};
constexpr std::array<Window, 4> kFc0013Windows{
    {{0, 224999}, {13425000, 948599999}, {950000000, 1897199999}, {2147484000, 2158283999}}};

// Where a typical E4000 locks: 52-2210 MHz less the L-band gap 1106-1246 MHz.
constexpr std::array<Window, 2> kE4000LockWindows{
    {{52000000, 1105999999}, {1247000000, 2210000000}}};

constexpr uint32_t kDefaultBufferCount = 15;

template <std::size_t N>
bool contains(const std::array<int, N>& values, int value) {
  for (int candidate : values) {
    if (candidate == value) return true;
  }
  return false;
}

template <std::size_t N>
bool inWindows(const std::array<Window, N>& windows, uint32_t frequency_hz) {
  for (const Window& window : windows) {
    if (frequency_hz >= window.first_hz && frequency_hz <= window.last_hz) return true;
  }
  return false;
}

template <std::size_t N>
GainTable tableOf(const std::array<int, N>& values) {
  return {values.data(), static_cast<int>(N)};
}

std::string format(const char* pattern, uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, static_cast<unsigned>(value));
  return text;
}

// The first table entry >= the request, the top entry for larger requests.
int firstStepAtLeast(GainTable table, int gain_tenth_db) {
  for (int i = 0; i < table.count; ++i) {
    if (table.values[i] >= gain_tenth_db) return table.values[i];
  }
  return table.values[table.count - 1];
}

// The R82xx manual gain: an LNA step, then a mixer step, until the sum
// reaches the request or both indexes are at the top.
int r82xxManualGain(int gain_tenth_db) {
  int total = 0;
  for (std::size_t i = 0; i < kR82xxLnaSteps.size(); ++i) {
    if (total >= gain_tenth_db) break;
    total += kR82xxLnaSteps[i];
    if (total >= gain_tenth_db) break;
    total += kR82xxMixerSteps[i];
  }
  return total;
}

// Whether the R82xx PLL arithmetic finds values for an LO (tuned frequency
// plus IF): the smallest divider 2..64 that puts LO*d in 1.77-3.54 GHz (128
// if none), then the integer multiplier, kept in 8 bits, must not exceed 63
// (R820T) or 127 (R828D). The 8-bit wrap accepts some LOs far above range.
bool r82xxPllAccepted(rtlsdr_tuner tuner, uint32_t lo_hz, uint32_t tuner_xtal_hz) {
  const uint32_t lo_khz = (lo_hz + 500) / 1000;
  uint32_t divider = 2;
  while (divider <= 64 &&
         !(lo_khz * divider >= kR82xxVcoMinKhz && lo_khz * divider < 2 * kR82xxVcoMinKhz)) {
    divider *= 2;
  }
  // The driver keeps the integer part of the multiplier in 8 bits.
  const auto multiplier =
      static_cast<uint8_t>(static_cast<uint64_t>(lo_hz) * divider / (2ull * tuner_xtal_hz));
  const unsigned max_multiplier = tuner == RTLSDR_TUNER_R828D ? 127 : 63;
  return multiplier <= max_multiplier;
}

// Whether the FC0012/FC0013 code finds a PLL setting, at the 28.8 MHz
// crystal: 13.425-948.6 MHz (FC0013 also 950-1897.2 MHz), plus the islands
// its 32-bit overflow of f*4 lets through.
bool fcPllAccepted(rtlsdr_tuner tuner, uint32_t frequency_hz) {
  return tuner == RTLSDR_TUNER_FC0012 ? inWindows(kFc0012Windows, frequency_hz)
                                      : inWindows(kFc0013Windows, frequency_hz);
}

TuneOutcome tuneR82xx(rtlsdr_tuner tuner, uint32_t frequency_hz, uint32_t if_hz, uint32_t xtal_hz,
                      bool pll_locks) {
  const uint32_t lo_hz = frequency_hz + if_hz;
  if (!r82xxPllAccepted(tuner, lo_hz, xtal_hz)) {
    return {
        -1, false,
        format("[R82XX] No valid PLL values for %u Hz!\n", lo_hz) + "r82xx_set_freq: failed=-1\n"};
  }
  return {0, pll_locks, pll_locks ? "" : "[R82XX] PLL not locked!\n"};
}

}  // namespace

void copyUsbString(char* out, std::string_view text) {
  if (!out) return;
  std::memset(out, 0, kUsbStringBytes);
  text.copy(out, kUsbStringBytes - 1);
}

uint32_t defaultTunerXtal(rtlsdr_tuner tuner) {
  return tuner == RTLSDR_TUNER_R828D ? kR828dXtalHz : kRtlXtalHz;
}

bool rtlXtalAccepted(uint32_t rtl_xtal_hz) {
  return rtl_xtal_hz == 0 || (rtl_xtal_hz >= kRtlXtalHz - kRtlXtalToleranceHz &&
                              rtl_xtal_hz <= kRtlXtalHz + kRtlXtalToleranceHz);
}

uint32_t correctedXtal(uint32_t xtal_hz, int ppm) {
  return static_cast<uint32_t>(xtal_hz * (1.0 + ppm / 1e6));
}

bool freqCorrectionRefused(int current_ppm, int requested_ppm) {
  return current_ppm == requested_ppm;
}

bool sampleRateAccepted(uint32_t rate_hz) {
  return (rate_hz > 225000 && rate_hz <= 300000) || (rate_hz > 900000 && rate_hz <= 3200000);
}

SampleRateSetting sampleRateSetting(uint32_t rate_hz, uint32_t rtl_xtal_hz) {
  // Floating point, as the driver computes it.
  const double scaled_xtal = rtl_xtal_hz * 4194304.0;  // * 2^22
  const uint32_t ratio = static_cast<uint32_t>(scaled_xtal / rate_hz) & 0x0ffffffcu;
  const double achieved_hz = resamplerRateHz(ratio, rtl_xtal_hz);
  return {ratio, achieved_hz, static_cast<uint32_t>(achieved_hz)};
}

double resamplerRateHz(uint32_t ratio, uint32_t rtl_xtal_hz) {
  const uint32_t effective_ratio = ratio | ((ratio & 0x08000000u) << 1);
  return rtl_xtal_hz * 4194304.0 / effective_ratio;
}

int offsetTuningRefusal(rtlsdr_tuner tuner, int direct_sampling) {
  if (isR82xx(tuner)) return -2;
  if (direct_sampling) return -3;
  return 0;
}

uint32_t offsetTuningHz(uint32_t sample_rate_hz) { return sample_rate_hz / 2 * 170 / 100; }

bool isR82xx(rtlsdr_tuner tuner) {
  return tuner == RTLSDR_TUNER_R820T || tuner == RTLSDR_TUNER_R828D;
}

const char* tunerFoundMessage(rtlsdr_tuner tuner) {
  switch (tuner) {
    case RTLSDR_TUNER_E4000: return "Found Elonics E4000 tuner";
    case RTLSDR_TUNER_FC0012: return "Found Fitipower FC0012 tuner";
    case RTLSDR_TUNER_FC0013: return "Found Fitipower FC0013 tuner";
    case RTLSDR_TUNER_FC2580: return "Found FCI 2580 tuner";
    case RTLSDR_TUNER_R820T: return "Found Rafael Micro R820T tuner";
    case RTLSDR_TUNER_R828D: return "Found Rafael Micro R828D tuner";
    default: return "No supported tuner found";
  }
}

int directSamplingAtOpen(rtlsdr_tuner tuner) { return tuner == RTLSDR_TUNER_UNKNOWN ? 1 : 0; }

uint32_t initialIf(rtlsdr_tuner tuner) { return isR82xx(tuner) ? kR82xxInitialIfHz : 0; }

uint32_t r82xxIfFrequency(uint32_t bandwidth_hz) {
  if (bandwidth_hz > 6000000) return 4570000;
  if (bandwidth_hz > kR82xxLowPassHz[0] + kR82xxHighPass1Hz + kR82xxHighPass2Hz) {
    return kR82xxInitialIfHz;
  }
  // The high-pass steps each shift the IF up by half their width.
  uint32_t if_hz = 2300000;
  uint32_t remaining_hz = bandwidth_hz;
  if (remaining_hz > kR82xxLowPassHz[0] + kR82xxHighPass1Hz) {
    remaining_hz -= kR82xxHighPass2Hz;
    if_hz += kR82xxHighPass2Hz / 2;
  }
  if (remaining_hz > kR82xxLowPassHz[0]) {
    remaining_hz -= kR82xxHighPass1Hz;
    if_hz += kR82xxHighPass1Hz / 2;
  }
  // The narrowest low-pass filter at least as wide as what is left.
  std::size_t step = 0;
  while (step < kR82xxLowPassHz.size() && !(remaining_hz > kR82xxLowPassHz[step])) ++step;
  step = step == 0 ? 0 : step - 1;
  return if_hz - kR82xxLowPassHz[step] / 2;
}

bool typicalPartLocks(rtlsdr_tuner tuner, uint32_t tuner_frequency_hz, uint32_t if_hz) {
  switch (tuner) {
    case RTLSDR_TUNER_R820T:
    case RTLSDR_TUNER_R828D:
      return tuner_frequency_hz >= kR82xxLowestLockHz &&
             tuner_frequency_hz + if_hz < kR82xxHighestLoHz;
    case RTLSDR_TUNER_E4000: return inWindows(kE4000LockWindows, tuner_frequency_hz);
    case RTLSDR_TUNER_UNKNOWN: return false;
    default: return true;
  }
}

TuneOutcome tuneTuner(rtlsdr_tuner tuner, uint32_t tuner_frequency_hz, uint32_t if_hz,
                      uint32_t tuner_xtal_hz, bool pll_locks) {
  switch (tuner) {
    case RTLSDR_TUNER_R820T:
    case RTLSDR_TUNER_R828D:
      return tuneR82xx(tuner, tuner_frequency_hz, if_hz, tuner_xtal_hz, pll_locks);
    case RTLSDR_TUNER_E4000:
      if (tuner_xtal_hz < kE4000MinXtalHz || tuner_xtal_hz > kE4000MaxXtalHz) {
        return {kInvalidArgument, false, format("[E4K] Fosc %u invalid\n", tuner_xtal_hz)};
      }
      if (!pll_locks) {
        return {-1, false, format("[E4K] PLL not locked for %u Hz!\n", tuner_frequency_hz)};
      }
      return {0, true, ""};
    case RTLSDR_TUNER_FC0012:
    case RTLSDR_TUNER_FC0013:
      if (!fcPllAccepted(tuner, tuner_frequency_hz)) {
        const char* pattern = tuner == RTLSDR_TUNER_FC0012
                                  ? "[FC0012] no valid PLL combination found for %u Hz!\n"
                                  : "[FC0013] no valid PLL combination found for %u Hz!\n";
        return {-1, false, format(pattern, tuner_frequency_hz)};
      }
      return {0, pll_locks, ""};
    case RTLSDR_TUNER_FC2580: return {0, pll_locks, ""};
    default: return {-1, false, ""};  // no tune hook at all
  }
}

GainTable gainTable(rtlsdr_tuner tuner) {
  switch (tuner) {
    case RTLSDR_TUNER_E4000: return tableOf(kE4000Gains);
    case RTLSDR_TUNER_FC0012: return tableOf(kFc0012Gains);
    case RTLSDR_TUNER_FC0013: return tableOf(kFc0013Gains);
    case RTLSDR_TUNER_R820T:
    case RTLSDR_TUNER_R828D: return tableOf(kR82xxGains);
    default: return tableOf(kNoGains);
  }
}

int gainResult(rtlsdr_tuner tuner, int gain_tenth_db) {
  if (tuner != RTLSDR_TUNER_E4000) return 0;
  return gain_tenth_db >= kE4000TopGain || contains(kE4000AcceptedGains, gain_tenth_db) ? 0 : -1;
}

int appliedGain(rtlsdr_tuner tuner, int gain_tenth_db) {
  switch (tuner) {
    case RTLSDR_TUNER_E4000: return gain_tenth_db >= kE4000TopGain ? kE4000TopGain : gain_tenth_db;
    case RTLSDR_TUNER_FC0012:
      return contains(kFc0012Gains, gain_tenth_db) ? gain_tenth_db : kFc0012Gains.back();
    case RTLSDR_TUNER_FC0013: return firstStepAtLeast(gainTable(tuner), gain_tenth_db);
    case RTLSDR_TUNER_R820T:
    case RTLSDR_TUNER_R828D: return r82xxManualGain(gain_tenth_db);
    default: return 0;
  }
}

int ifGainResult(rtlsdr_tuner tuner, int stage, int gain_tenth_db) {
  if (tuner != RTLSDR_TUNER_E4000) return 0;
  const int gain_db = gain_tenth_db / 10;
  switch (stage) {
    case 1: return contains(kE4000IfStage1, gain_db) ? 0 : kInvalidArgument;
    case 2:
    case 3: return contains(kE4000IfStage23, gain_db) ? 0 : kInvalidArgument;
    case 4: return contains(kE4000IfStage4, gain_db) ? 0 : kInvalidArgument;
    case 5:
    case 6: return contains(kE4000IfStage56, gain_db) ? 0 : kInvalidArgument;
    default: return kInvalidArgument;
  }
}

uint32_t asyncBufferCount(uint32_t buf_num) { return buf_num == 0 ? kDefaultBufferCount : buf_num; }

uint32_t asyncBufferBytes(uint32_t buf_len) {
  return buf_len != 0 && buf_len % kUsbPacketBytes == 0 ? buf_len : kDefaultAsyncBufferBytes;
}

}  // namespace brastovina::driver_rules
