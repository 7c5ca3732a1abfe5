// The driver's arithmetic and tables that decide its results: the sample-rate
// bands and achieved rate, the R82xx IF, which frequencies each tuner's code
// accepts, the gain tables and which gains each tuner takes. Pure functions,
// so every rule is testable on its own. Leaves out device state: callers pass
// the rate, IF, crystal and frequency they hold.
#pragma once

#include <rtl-sdr.h>

#include <cstdint>
#include <string>

namespace brastovina::sim {

constexpr uint32_t kRtlXtalHz = 28800000;
constexpr uint32_t kR828dXtalHz = 16000000;
constexpr uint32_t kR82xxInitialIfHz = 3570000;

// R820T and R828D share one driver and its rules.
bool isR82xx(rtlsdr_tuner tuner);

// True for 225001-300000 and 900001-3200000 Hz.
bool sampleRateAccepted(uint32_t rate_hz);

// The rate the resampler really runs at for an accepted request: the ratio
// xtal*2^22/rate is rounded down to a multiple of 4 within 28 bits.
double achievedSampleRate(uint32_t rate_hz, uint32_t rtl_xtal_hz);

// The IF the R820T/R828D filter code picks for a bandwidth (the sample rate
// unless a bandwidth was set).
uint32_t r82xxIfFrequency(uint32_t bandwidth_hz);

struct GainTable {
  const int* values;  // tenths of a dB, ascending
  int count;
};

GainTable gainTable(rtlsdr_tuner tuner);

// What rtlsdr_open prints after probing the tuner.
const char* tunerFoundMessage(rtlsdr_tuner tuner);

// rtlsdr_set_tuner_gain's result for a request in tenths of a dB.
int gainResult(rtlsdr_tuner tuner, int gain_tenth_db);

// The gain the hardware ends up at for an accepted request, tenths of a dB.
int appliedGain(rtlsdr_tuner tuner, int gain_tenth_db);

// The gain the simulation assumes while the tuner's own AGC runs: the middle
// of the table. Scene levels are given at this gain.
int automaticGain(rtlsdr_tuner tuner);

// rtlsdr_set_tuner_if_gain's result (only the E4000 has IF stages).
int ifGainResult(rtlsdr_tuner tuner, int stage, int gain_tenth_db);

struct TuneOutcome {
  int result;               // what the tuner's tune hook returns
  bool locked;              // whether real silicon would have locked there
  std::string diagnostics;  // what the driver prints on stderr, possibly empty
};

// Tunes a tuner (not the direct-sampling path) to tuner_frequency_hz, which is
// the requested frequency minus the offset-tuning offset. if_hz matters for
// the R82xx only; tuner_xtal_hz is the ppm-corrected tuner crystal.
TuneOutcome tuneTuner(rtlsdr_tuner tuner, uint32_t tuner_frequency_hz, uint32_t if_hz,
                      uint32_t tuner_xtal_hz);

}  // namespace brastovina::sim
