// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver's rules against what the real library was seen to answer: one
// table, a row per observed fact, each row naming the fact it pins and
// listing the answers for a few inputs. Two sweeps follow for the facts that
// hold over a whole range.
#include "driver_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

namespace brastovina::driver_rules {
namespace {

// The answers for each input, separated by spaces.
template <typename Answer>
std::string each(std::initializer_list<int64_t> inputs, Answer answer) {
  // Inputs are 64-bit so that frequencies above the int range, such as 4000000000 Hz, and negative
  // gains fit in one list; the helpers narrow them just before the call. An empty list gives an
  // empty string.
  std::string answers;
  for (int64_t input : inputs) {
    // The separator depends on the text gathered so far, not on a position, so it relies on the
    // first answer being non-empty.
    if (!answers.empty()) answers += ' ';
    answers += answer(input);
  }
  return answers;
}

// A bool argument widens to 1 or 0, which is why the yes/no rules appear as digits in the expected
// strings. Unsigned results above 2^31 stay positive.
std::string text(int64_t value) { return std::to_string(value); }

// The ratio written, the achieved rate as printed, and the rate read back.
std::string rate(int64_t rate_hz) {
  // The crystal is passed uncorrected: the sample rate does not follow the ppm setting.
  const SampleRateSetting setting = sampleRateSetting(static_cast<uint32_t>(rate_hz), kRtlXtalHz);
  char line[64];
  // The longest line for a 7-digit rate is 33 characters, well within the buffer. Comparing the
  // rate at six decimals pins it closely without testing doubles for equality.
  std::snprintf(line, sizeof line, "0x%08x %f %u", static_cast<unsigned>(setting.ratio),
                setting.achieved_hz, static_cast<unsigned>(setting.reported_hz));
  return line;
}

std::string accepted(int64_t rate_hz) {
  return text(sampleRateAccepted(static_cast<uint32_t>(rate_hz)));
}

std::string r82xxIf(int64_t bandwidth_hz) {
  return text(r82xxIfFrequency(static_cast<uint32_t>(bandwidth_hz)));
}

// The tune hook's results on parts that always lock, as the driver was
// checked, at ppm 0 and with the R82xx IF of `rate_hz`.
std::string tuned(rtlsdr_tuner tuner, std::initializer_list<int64_t> frequencies_hz,
                  uint32_t rate_hz = 2400000) {
  // The R82xx mix to an IF, so their PLL runs at frequency plus IF and the upper edge moves with
  // the rate. The other tuners are given zero IF.
  const uint32_t if_hz = isR82xx(tuner) ? r82xxIfFrequency(rate_hz) : 0;
  // The lambda captures by reference, which is fine because each() calls it before returning and
  // keeps no copy.
  return each(frequencies_hz, [&](int64_t frequency_hz) {
    return text(
        tuneTuner(tuner, static_cast<uint32_t>(frequency_hz), if_hz, defaultTunerXtal(tuner), true)
            .result);
  });
}

// The tune hook's result and what the driver prints with it.
std::string outcome(rtlsdr_tuner tuner, uint32_t frequency_hz, uint32_t if_hz, uint32_t xtal_hz,
                    bool pll_locks) {
  const TuneOutcome o = tuneTuner(tuner, frequency_hz, if_hz, xtal_hz, pll_locks);
  // The diagnostics keep their newlines, so expected strings must end in \n where the driver
  // prints one. With nothing printed, the result would still be followed by a space.
  return text(o.result) + " " + o.diagnostics;
}

std::string gainResults(rtlsdr_tuner tuner, std::initializer_list<int64_t> gains) {
  return each(gains, [&](int64_t gain) { return text(gainResult(tuner, static_cast<int>(gain))); });
}

std::string applied(rtlsdr_tuner tuner, std::initializer_list<int64_t> gains) {
  return each(gains,
              [&](int64_t gain) { return text(appliedGain(tuner, static_cast<int>(gain))); });
}

// The stage stays fixed for the whole list and is passed on unchecked, so rows can also probe
// stage numbers such as 0, 7 and 9.
std::string ifGains(rtlsdr_tuner tuner, int stage, std::initializer_list<int64_t> gains) {
  return each(gains, [&](int64_t gain) {
    return text(ifGainResult(tuner, stage, static_cast<int>(gain)));
  });
}

std::string table(rtlsdr_tuner tuner) {
  const GainTable gains = gainTable(tuner);
  std::string list;
  // Reads no further than count, since the table is a bare pointer with no terminator.
  for (int i = 0; i < gains.count; ++i) list += (i ? " " : "") + text(gains.values[i]);
  return list;
}

// Shared by the R820T and R828D rows. The two literals are joined by the compiler, so the space
// after 434 is needed to keep it apart from 439.
constexpr const char* kR82xxTable =
    "0 9 14 27 37 77 87 125 144 157 166 197 207 229 254 280 297 328 338 364 372 386 402 421 434 "
    "439 445 480 496";

// One row of the table, filled by position: the label shown on failure, the call to make, and the
// text it must give.
struct Fact {
  const char* fact;
  // Held as a function so that the rule runs inside the test body, where a mismatch is reported
  // under its label, and not while the static table is being built.
  std::function<std::string()> actual;
  std::string expected;
};

// The rules keep no state, so rows do not depend on each other and their order is just for
// reading. To pin another fact, add a row; the test needs no change.
const Fact kFacts[] = {
    // Crystals and correction.
    {"the crystals: 28.8 MHz, the R828D's tuner 16 MHz",
     [] {
       return text(defaultTunerXtal(RTLSDR_TUNER_R820T)) + " " +
              text(defaultTunerXtal(RTLSDR_TUNER_R828D));
     },
     "28800000 16000000"},
    {"set_xtal_freq takes 28.8 MHz +/- 1000 Hz and 0, refuses 1001 Hz off",
     [] {
       // Both limits are inclusive, so each side is tested at exactly 1000 Hz off and at 1001.
       return each({28801000, 28799000, 0, 28801001, 28798999},
                   [](int64_t hz) { return text(rtlXtalAccepted(static_cast<uint32_t>(hz))); });
     },
     "1 1 1 0 0"},
    {"get_xtal_freq reports the crystal corrected by ppm",
     [] {
       // 10 ppm of 28800000 is 288 Hz, added or subtracted by the sign.
       return each({10, -10, 0}, [](int64_t ppm) {
         return text(correctedXtal(kRtlXtalHz, static_cast<int>(ppm)));
       });
     },
     "28800288 28799712 28800000"},
    {"set_freq_correction refuses the ppm already set (0 right after open) with -2",
     [] {
       // The three digits are printed without spaces. The -7 pair shows that the rule compares the
       // two values and does not merely treat 0 as special.
       return text(freqCorrectionRefused(0, 0)) + text(freqCorrectionRefused(-7, -7)) +
              text(freqCorrectionRefused(0, 5)) + " " + text(kSamePpm);
     },
     "110 -2"},

    // Sample rates: the two bands, the gap between them, and the achieved rates.
    {"rates: 225001-300000 and 900001-3200000 Hz, the gap refused",
     [] {
       // The bands fit the ratio's bits. 900000 Hz would need exactly 2^27, which sets bit 27 and
       // so makes bit 28 count too; 225000 Hz would need 2^29, beyond the register's range. One
       // hertz more brings each ratio back below its limit.
       return each({225000, 225001, 300000, 300001, 500000, 900000, 900001, 3200000, 3200001},
                   accepted);
     },
     "0 1 1 0 0 0 1 1 0"},
    {"a refused rate gives -EINVAL", [] { return text(kInvalidArgument); }, "-22"},
    {"3.2 and 2.048 MS/s are exact",
     [] {
       // 28800000 / 3200000 is 9, so the ratio is 9 * 2^22 = 0x02400000 with nothing rounded away.
       // For 2048000 the quotient 14.0625 also gives a whole multiple of 4.
       return each({3200000, 2048000}, rate);
     },
     "0x02400000 3200000.000000 3200000 0x03840000 2048000.000000 2048000"},
    {"900001 Hz runs at 900001.019241 Hz", [] { return rate(900001); },
     "0x07ffff68 900001.019241 900001"},
    {"the low band: bit 28 counts again",
     [] {
       // 250000 Hz needs 0x1ccccccc, but bit 28 is cleared when written, leaving 0x0ccccccc. Bit
       // 27 is set, so the achieved rate is computed with bit 28 restored; dividing by the written
       // value alone would give a rate more than twice as high.
       return each({250000, 225001}, rate);
     },
     "0x0ccccccc 250000.000414 250000 0x0ffff6ac 225001.000804 225001"},
    {"1 and 3 MS/s run a little fast and read back unchanged",
     [] {
       // For 1 MS/s the exact ratio is about 0x07333333; clearing the low two bits gives
       // 0x07333330. A smaller ratio means a slightly higher rate, and truncation brings the
       // reported value back to the request.
       return each({1000000, 3000000}, rate);
     },
     "0x07333330 1000000.026491 1000000 0x02666664 3000000.178814 3000000"},

    // R82xx IF by rate.
    {"R82xx IF at 3.2, 2.88, 2.56 MS/s",
     [] {
       return each({3200000, 2880000, 2560000}, r82xxIf);
     },
     "3570000 3570000 3570000"},
    {"R82xx IF at 2.4, 2.048, 1.92, 1.8 MS/s",
     [] {
       // The IF falls and then rises again as the rate drops, so it has to come from discrete
       // filter choices and cannot be replaced by a formula that scales with bandwidth.
       return each({2400000, 2048000, 1920000, 1800000}, r82xxIf);
     },
     "1815000 1625000 1675000 1750000"},
    {"R82xx IF at 1.44, 1.28, 1.024, 0.96, 0.900001 MS/s",
     [] {
       return each({1440000, 1280000, 1024000, 960000, 900001}, r82xxIf);
     },
     "1575000 1575000 1700000 1700000 1700000"},
    {"R82xx IF at 300000, 250000, 225001 Hz",
     [] {
       return each({300000, 250000, 225001}, r82xxIf);
     },
     "2125000 2125000 2125000"},
    {"the IF before any rate is set: 3.57 MHz on the R82xx, 0 elsewhere",
     [] { return text(initialIf(RTLSDR_TUNER_R828D)) + " " + text(initialIf(RTLSDR_TUNER_E4000)); },
     "3570000 0"},

    // Tuning ranges.
    {"R820T at 2.4 MS/s: 1 kHz taken, edge at 1768184500 Hz",
     [] {
       // The edge lies in the LO, not in the requested frequency: 1768184500 + 1815000 =
       // 1769999500 Hz. The rows for the other two rates reach the same LO with IFs of 1625000 and
       // 3570000.
       return tuned(RTLSDR_TUNER_R820T, {1000, 1768184499, 1768184500});
     },
     "0 0 -1"},
    {"R820T at 2.048 MS/s: edge at 1768374500 Hz",
     [] {
       return tuned(RTLSDR_TUNER_R820T, {1768374499, 1768374500}, 2048000);
     },
     "0 -1"},
    {"R820T at 3.2 MS/s: edge at 1766429500 Hz",
     [] {
       return tuned(RTLSDR_TUNER_R820T, {1766429499, 1766429500}, 3200000);
     },
     "0 -1"},
    {"R820T refuses 2 GHz, takes 3 GHz again (the 8-bit multiplier wraps)",
     [] {
       return tuned(RTLSDR_TUNER_R820T, {2000000000, 3000000000});
     },
     "-1 0"},
    {"R828D with its 16 MHz crystal takes 100 MHz",
     [] { return tuned(RTLSDR_TUNER_R828D, {100000000}); }, "0"},
    {"R82xx with a PLL that does not lock: 0 and \"PLL not locked!\"",
     [] { return outcome(RTLSDR_TUNER_R820T, 0, 3570000, kRtlXtalHz, false); },
     "0 [R82XX] PLL not locked!\n"},
    {"R82xx refusal prints the LO",
     [] { return outcome(RTLSDR_TUNER_R820T, 2000000000, 1815000, kRtlXtalHz, true); },
     "-1 [R82XX] No valid PLL values for 2001815000 Hz!\nr82xx_set_freq: failed=-1\n"},
    {"E4000 has no range of its own: 4 GHz on a part that locks",
     [] { return tuned(RTLSDR_TUNER_E4000, {4000000000}); }, "0"},
    {"E4000 gives -1 where the PLL does not lock",
     [] { return outcome(RTLSDR_TUNER_E4000, 100000000, 0, kRtlXtalHz, false); },
     "-1 [E4K] PLL not locked for 100000000 Hz!\n"},
    {"E4000 gives -EINVAL for a corrected crystal below 16 MHz",
     [] { return outcome(RTLSDR_TUNER_E4000, 100000000, 0, 15999999, true); },
     "-22 [E4K] Fosc 15999999 invalid\n"},
    {"FC0012 takes 13425000-948599999 Hz",
     [] {
       return tuned(RTLSDR_TUNER_FC0012, {13424999, 13425000, 948599999, 948600000});
     },
     "-1 0 0 -1"},
    {"FC0012 artefacts: 0-224999, 1073742000.., >= 2469684000 Hz; 1 GHz refused",
     [] {
       return tuned(RTLSDR_TUNER_FC0012,
                    {224999, 225000, 1073742000, 2469683999, 2469684000, 1000000000});
     },
     "0 -1 0 -1 0 -1"},
    {"FC0013 refuses 948600000-949999999 Hz, takes 950000000-1897199999 Hz",
     [] {
       // The upper limit, 1897200000, is twice the 948600000 at which the lower range ends.
       return tuned(RTLSDR_TUNER_FC0013, {948600000, 949999999, 950000000, 1897199999, 1897200000});
     },
     "-1 -1 0 0 -1"},
    {"FC0013 refuses 2 GHz, takes 2147484000-2158283999 Hz",
     [] {
       return tuned(RTLSDR_TUNER_FC0013, {2000000000, 2158283999, 2158284000});
     },
     "-1 0 -1"},
    {"FC0013 refusal message",
     [] { return outcome(RTLSDR_TUNER_FC0013, 2000000000, 0, kRtlXtalHz, true); },
     "-1 [FC0013] no valid PLL combination found for 2000000000 Hz!\n"},
    {"FC2580 never refuses; an unknown tuner has no tune hook",
     [] {
       // UINT32_MAX is the highest frequency the argument can hold, so it stands for the whole
       // range above.
       return tuned(RTLSDR_TUNER_FC2580, {UINT32_MAX}) + " " +
              tuned(RTLSDR_TUNER_UNKNOWN, {1000000});
     },
     "0 -1"},
    {"an unknown tuner opens in direct sampling, input I",
     [] {
       return text(directSamplingAtOpen(RTLSDR_TUNER_UNKNOWN)) + " " +
              text(directSamplingAtOpen(RTLSDR_TUNER_R820T));
     },
     "1 0"},

    // Offset tuning.
    {"offset tuning: -2 on the R82xx (before the direct-sampling check), -3 in direct sampling",
     [] {
       // The R828D is asked while in direct sampling, where both refusals apply; getting -2 proves
       // that the tuner is checked first.
       return text(offsetTuningRefusal(RTLSDR_TUNER_R828D, 1)) + " " +
              text(offsetTuningRefusal(RTLSDR_TUNER_E4000, 1)) + " " +
              text(offsetTuningRefusal(RTLSDR_TUNER_E4000, 0));
     },
     "-2 -3 0"},
    {"offset tuning offset at 2.048 and 2.4 MS/s",
     [] {
       // Both results equal 0.85 times the full sample rate: 2048000 * 0.85 = 1740800 and 2400000
       // * 0.85 = 2040000.
       return each({2048000, 2400000}, [](int64_t rate_hz) {
         return text(offsetTuningHz(static_cast<uint32_t>(rate_hz)));
       });
     },
     "1740800 2040000"},

    // Gain tables and results.
    {"E4000 gains", [] { return table(RTLSDR_TUNER_E4000); },
     "-10 15 40 65 90 115 140 165 190 215 240 290 340 420"},
    {"FC0012 gains", [] { return table(RTLSDR_TUNER_FC0012); }, "-99 -40 71 179 192"},
    {"FC0013 gains", [] { return table(RTLSDR_TUNER_FC0013); },
     "-99 -73 -65 -63 -60 -58 -54 58 61 63 65 67 68 70 71 179 181 182 184 186 188 191 197"},
    {"R820T gains", [] { return table(RTLSDR_TUNER_R820T); }, kR82xxTable},
    {"R828D gains", [] { return table(RTLSDR_TUNER_R828D); }, kR82xxTable},
    {"FC2580 and unknown tuners report one gain, 0",
     [] { return table(RTLSDR_TUNER_FC2580) + " / " + table(RTLSDR_TUNER_UNKNOWN); }, "0 / 0"},
    {"E4000 takes its steps with 370 for 420",
     [] {
       // 370 is accepted although the reported gain table does not list it, so that table cannot
       // serve as the list of valid requests.
       return gainResults(RTLSDR_TUNER_E4000,
                          {-10, 15, 40, 65, 90, 115, 140, 165, 190, 215, 240, 290, 340, 370});
     },
     "0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"E4000 takes every value >= 420 (the header's 430..490 too), all as 420",
     [] {
       return gainResults(RTLSDR_TUNER_E4000, {420, 490}) + " / " +
              applied(RTLSDR_TUNER_E4000, {420, 490});
     },
     "0 0 / 420 420"},
    {"E4000 refuses every other value",
     [] {
       // 410 falls between the accepted 370 and 420 and is not rounded to either; -11 shows the
       // same next to -10.
       return gainResults(RTLSDR_TUNER_E4000, {0, 30, 410, -11});
     },
     "-1 -1 -1 -1"},
    {"R820T takes any gain",
     [] {
       return gainResults(RTLSDR_TUNER_R820T, {-50, 100, 123456});
     },
     "0 0 0"},
    {"R820T steps: the first cumulative step >= the request, 0 for <= 0",
     [] {
       // 100 lies between the steps 87 and 125 and moves up to 125, while 197 is itself a step and
       // stays.
       return applied(RTLSDR_TUNER_R820T, {-50, 0, 100, 197, 480});
     },
     "0 0 125 197 480"},
    {"R820T past 480: 483, then 496, then the real top 488",
     [] {
       // The running sum passes 483 and 496 but ends at 488, so it is not ascending at the top. A
       // request of 123456 is not reached by any step and keeps the final sum, which is lower than
       // what 496 gets.
       return applied(RTLSDR_TUNER_R820T, {481, 490, 496, 123456});
     },
     "483 496 496 488"},
    {"FC0012 takes any gain; -99, -40, 71, 179 select themselves, the rest 192",
     [] {
       return gainResults(RTLSDR_TUNER_FC0012, {50}) + " / " +
              applied(RTLSDR_TUNER_FC0012, {-99, -40, 71, 179, 50, 0});
     },
     "0 / -99 -40 71 179 192 192"},
    {"FC0013 picks the first step >= the request, else the top",
     [] {
       return applied(RTLSDR_TUNER_FC0013, {-200, 60, 1000});
     },
     "-99 61 197"},
    {"E4000 IF stage 1: the gain/10 truncated must be -3 or 6",
     [] {
       // Division truncates toward zero, so -39 becomes -3 and 69 becomes 6, both listed. Rounding
       // down instead would turn -39 into -4 and refuse it.
       return ifGains(RTLSDR_TUNER_E4000, 1, {-30, -39, 60, 69, 50, -40});
     },
     "0 0 0 0 -22 -22"},
    {"E4000 IF stages 2 and 3: 0, 3, 6, 9 dB",
     [] {
       return ifGains(RTLSDR_TUNER_E4000, 2, {0, 90, 100}) + " / " +
              ifGains(RTLSDR_TUNER_E4000, 3, {30});
     },
     "0 0 -22 / 0"},
    {"E4000 IF stage 4: 0, 1, 2 dB",
     [] {
       return ifGains(RTLSDR_TUNER_E4000, 4, {20, 30});
     },
     "0 -22"},
    {"E4000 IF stages 5 and 6: 3..15 dB in steps of 3",
     [] {
       return ifGains(RTLSDR_TUNER_E4000, 5, {30, 40}) + " / " +
              ifGains(RTLSDR_TUNER_E4000, 6, {150});
     },
     "0 -22 / 0"},
    {"E4000 IF stages outside 1..6 give -22",
     [] {
       // Both gains would be valid in some other stage (0 in stage 2, 30 in stage 5), so the
       // refusal comes from the stage number.
       return ifGains(RTLSDR_TUNER_E4000, 0, {0}) + " " + ifGains(RTLSDR_TUNER_E4000, 7, {30});
     },
     "-22 -22"},
    {"IF gain is a no-op (0) on every other tuner",
     [] {
       // These arguments would give -22 on the E4000, so the tuner must be tested before stage and
       // gain.
       return ifGains(RTLSDR_TUNER_R820T, 1, {50}) + " " + ifGains(RTLSDR_TUNER_FC0013, 9, {1});
     },
     "0 0"},

    // Streaming buffers.
    {"read_async: 0 buffers means 15", [] { return text(asyncBufferCount(0)); }, "15"},
    {"read_async: a length not a multiple of 512 means 262144",
     [] {
       return each({1000, 0, 512, 16384, 131072}, [](int64_t bytes) {
         return text(asyncBufferBytes(static_cast<uint32_t>(bytes)));
       });
     },
     "262144 262144 512 16384 131072"},
};

TEST(DriverRules, AnswerAsTheDriverWasObservedTo) {
  // EXPECT lets the loop go on after a mismatch, so one run lists all the facts that no longer
  // hold.
  for (const Fact& fact : kFacts) EXPECT_EQ(fact.actual(), fact.expected) << fact.fact;
}

// Covers all 2375000 accepted rates. Rounding the ratio down by less than 4 raises the rate by at
// most about 0.34 Hz, at 3.2 MS/s, so truncation recovers the request.
TEST(DriverRules, WithTheStandardXtalEveryAcceptedRateReadsBackUnchanged) {
  for (uint32_t rate_hz = 225001; rate_hz <= 3200000; ++rate_hz) {
    // Jumps the refused gap between the bands. The body then runs with 900001 itself, since the
    // increment comes after it.
    if (rate_hz == 300001) rate_hz = 900001;
    const SampleRateSetting setting = sampleRateSetting(rate_hz, kRtlXtalHz);
    // ASSERT stops at the first bad rate; EXPECT could print millions of failures here.
    ASSERT_EQ(setting.reported_hz, rate_hz);
    ASSERT_LT(setting.achieved_hz - rate_hz, 1.0) << rate_hz;
  }
}

TEST(DriverRules, TypicalPartsLockInsideTheirBandsOnly) {
  // Mostly pairs one hertz apart around an edge. The E4000 has a gap inside its band, starting at
  // 1106000000 and over by 1247000000, so a single lower and upper limit would not do.
  const struct {
    rtlsdr_tuner tuner;
    uint32_t frequency_hz;
    bool locks;
  } cases[] = {{RTLSDR_TUNER_R820T, 23999999, false},    {RTLSDR_TUNER_R820T, 24000000, true},
               {RTLSDR_TUNER_R820T, 1768184499, true},   {RTLSDR_TUNER_R820T, 1768184500, false},
               {RTLSDR_TUNER_E4000, 51999999, false},    {RTLSDR_TUNER_E4000, 52000000, true},
               {RTLSDR_TUNER_E4000, 1105999999, true},   {RTLSDR_TUNER_E4000, 1106000000, false},
               {RTLSDR_TUNER_E4000, 1247000000, true},   {RTLSDR_TUNER_E4000, 2210000000u, true},
               {RTLSDR_TUNER_E4000, 2211000000u, false}, {RTLSDR_TUNER_FC0012, 100000000, true},
               {RTLSDR_TUNER_UNKNOWN, 100000000, false}};
  for (const auto& c : cases) {
    // The 1815000 Hz IF goes to every tuner, though it matters just for the R82xx, whose upper
    // edge here is the one the PLL arithmetic gives at 2.4 MS/s. On failure the tuner is printed
    // as its enum number.
    EXPECT_EQ(typicalPartLocks(c.tuner, c.frequency_hz, r82xxIfFrequency(2400000)), c.locks)
        << c.tuner << " at " << c.frequency_hz;
  }
}

}  // namespace
}  // namespace brastovina::driver_rules
