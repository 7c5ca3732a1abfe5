// The driver's arithmetic, checked against the values observed on the real
// library: sample-rate bands and achieved rates, the R82xx IF, the edges of
// what each tuner's code accepts, gain and IF-gain results.
#include "tuner_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brastovina::sim {
namespace {

std::string rateName(uint32_t rate_hz) { return std::to_string(rate_hz) + " Hz"; }

TEST(SampleRate, BandsAreTheDriversExactly) {
  // Each pair of neighbours straddles an edge. The lower limits are exclusive and the upper ones
  // inclusive, leaving 225001 to 300000 and 900001 to 3200000; the largest 32-bit value guards
  // against overflow in the comparison.
  const struct {
    uint32_t rate_hz;
    bool accepted;
  } cases[] = {{0, false},      {225000, false},  {225001, true},   {300000, true},
               {300001, false}, {900000, false},  {900001, true},   {2048000, true},
               {3200000, true}, {3200001, false}, {UINT32_MAX, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(sampleRateAccepted(c.rate_hz), c.accepted) << rateName(c.rate_hz);
  }
}

TEST(SampleRate, AchievedRateAsPrintedByTheDriver) {
  // Some rates are met exactly, such as 2400000, and others only nearly: 1000000 becomes
  // 1000000.026491. In this table the achieved rate is never below the request.
  const struct {
    uint32_t rate_hz;
    const char* printed;  // "Exact sample rate is: %f Hz"
  } cases[] = {{3200000, "3200000.000000"}, {2880000, "2880000.000000"},
               {2400000, "2400000.000000"}, {2048000, "2048000.000000"},
               {1024000, "1024000.000000"}, {900001, "900001.019241"},
               {250000, "250000.000414"},   {225001, "225001.000804"},
               {1000000, "1000000.026491"}, {2000000, "2000000.052982"},
               {2500000, "2500000.107620"}, {3000000, "3000000.178814"}};
  for (const auto& c : cases) {
    char printed[32];
    // Compared as printed text, so the result must agree with the driver to all six decimals.
    std::snprintf(printed, sizeof printed, "%f", achievedSampleRate(c.rate_hz, kRtlXtalHz));
    EXPECT_STREQ(printed, c.printed) << rateName(c.rate_hz);
  }
}

TEST(SampleRate, WithTheStandardXtalEveryAcceptedRateReadsBackUnchanged) {
  for (uint32_t rate_hz = 225001; rate_hz <= 3200000; ++rate_hz) {
    // Jumps the refused gap from 300001 to 900000, so the loop visits only accepted rates, 2375000
    // of them.
    if (rate_hz == 300001) rate_hz = 900001;
    const double achieved = achievedSampleRate(rate_hz, kRtlXtalHz);
    // The cast truncates, so an achieved rate even slightly below the request would read back one
    // hertz low. ASSERT stops at the first bad rate instead of reporting millions.
    ASSERT_EQ(static_cast<uint32_t>(achieved), rate_hz);
    ASSERT_LT(achieved - rate_hz, 1.0);
  }
}

TEST(R82xxIf, FollowsTheFilterChoice) {
  // The IF does not follow the bandwidth steadily: 1800000 gives 1750000, 1920000 gives 1675000,
  // 2048000 gives 1625000, and 2560000 jumps to 3570000. It has to come from the chosen filter and
  // cannot be interpolated.
  const struct {
    uint32_t bandwidth_hz;
    uint32_t if_hz;
  } cases[] = {{3200000, 3570000}, {2880000, 3570000}, {2560000, 3570000}, {2400000, 1815000},
               {2048000, 1625000}, {1920000, 1675000}, {1800000, 1750000}, {1440000, 1575000},
               {1280000, 1575000}, {1024000, 1700000}, {960000, 1700000},  {900001, 1700000},
               {300000, 2125000},  {250000, 2125000},  {225001, 2125000},  {8000000, 4570000}};
  for (const auto& c : cases) {
    EXPECT_EQ(r82xxIfFrequency(c.bandwidth_hz), c.if_hz) << rateName(c.bandwidth_hz);
  }
}

TEST(Tuning, EachTunersAcceptanceEdges) {
  // The R820T limit applies to frequency plus IF, so each rate has its own edge. All three meet at
  // the same sum: 1768184499 + 1815000, 1768374499 + 1625000 and 1766429499 + 3570000 are each
  // 1769999499, and one hertz more is refused.
  const uint32_t if_2m4 = r82xxIfFrequency(2400000);
  const uint32_t if_3m2 = r82xxIfFrequency(3200000);
  const uint32_t if_2m048 = r82xxIfFrequency(2048000);
  // The accepted ranges have holes, so a single minimum and maximum per tuner would not do. The
  // E4000 refuses 1106000000 but takes 1247000000, and the FC0012 takes 224999, refuses 225000 and
  // accepts again from 13425000.
  const struct {
    rtlsdr_tuner tuner;
    uint32_t frequency_hz;
    // Zero for the tuners outside the R82xx family, whose rows are given without an IF.
    uint32_t if_hz;
    // Normally the standard crystal; one E4000 row lowers it to 15999999 to reach the separate -22
    // error.
    uint32_t xtal_hz;
    int result;
    // Kept apart from the result because a tuner can accept a frequency, returning 0, and still
    // fail to lock, as the R820T does at 1000 Hz. A refused frequency is never locked.
    bool locked;
  } cases[] = {
      {RTLSDR_TUNER_R820T, 100000000, if_2m4, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_R820T, 1000, if_2m4, kRtlXtalHz, 0, false},  // accepted, cannot lock
      {RTLSDR_TUNER_R820T, 1768184499, if_2m4, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_R820T, 1768184500, if_2m4, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_R820T, 1768374499, if_2m048, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_R820T, 1768374500, if_2m048, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_R820T, 1766429499, if_3m2, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_R820T, 1766429500, if_3m2, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_R820T, 2000000000, if_2m4, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_R820T, 3000000000u, if_2m4, kRtlXtalHz, 0, false},  // 8-bit wrap-around
      {RTLSDR_TUNER_R828D, 100000000, if_2m4, kR828dXtalHz, 0, true},
      {RTLSDR_TUNER_E4000, 51999999, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_E4000, 52000000, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_E4000, 1105999999, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_E4000, 1106000000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_E4000, 1247000000, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_E4000, 2210000000u, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_E4000, 2211000000u, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_E4000, 100000000, 0, 15999999, -22, false},
      {RTLSDR_TUNER_FC0012, 224999, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0012, 225000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0012, 13424999, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0012, 13425000, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0012, 948599999, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0012, 948600000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0012, 1000000000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0012, 1073742000, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0012, 2469683999u, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0012, 2469684000u, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0013, 948600000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0013, 949999999, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0013, 950000000, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0013, 1897199999, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0013, 1897200000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0013, 2000000000, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC0013, 2158283999u, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_FC0013, 2158284000u, 0, kRtlXtalHz, -1, false},
      {RTLSDR_TUNER_FC2580, UINT32_MAX, 0, kRtlXtalHz, 0, true},
      {RTLSDR_TUNER_UNKNOWN, 100000000, 0, kRtlXtalHz, -1, false},
  };
  for (const auto& c : cases) {
    const TuneOutcome outcome = tuneTuner(c.tuner, c.frequency_hz, c.if_hz, c.xtal_hz);
    EXPECT_EQ(outcome.result, c.result) << c.tuner << " at " << c.frequency_hz;
    EXPECT_EQ(outcome.locked, c.locked) << c.tuner << " at " << c.frequency_hz;
  }
}

TEST(Tuning, PrintsTheDriversMessages) {
  // The R82xx message names the frequency with the IF added, 2000000000 + 1815000, while the E4000
  // and FC0013 messages below name the requested one. The caller's failure line follows in the
  // same string.
  EXPECT_EQ(tuneTuner(RTLSDR_TUNER_R820T, 2000000000, 1815000, kRtlXtalHz).diagnostics,
            "[R82XX] No valid PLL values for 2001815000 Hz!\nr82xx_set_freq: failed=-1\n");
  // Only a warning about the lock, without the failure line that a refused frequency adds.
  EXPECT_EQ(tuneTuner(RTLSDR_TUNER_R820T, 0, 3570000, kRtlXtalHz).diagnostics,
            "[R82XX] PLL not locked!\n");
  EXPECT_EQ(tuneTuner(RTLSDR_TUNER_E4000, 2211000000u, 0, kRtlXtalHz).diagnostics,
            "[E4K] PLL not locked for 2211000000 Hz!\n");
  EXPECT_EQ(tuneTuner(RTLSDR_TUNER_FC0013, 2000000000, 0, kRtlXtalHz).diagnostics,
            "[FC0013] no valid PLL combination found for 2000000000 Hz!\n");
  // A tuning that locks must leave the text empty.
  EXPECT_EQ(tuneTuner(RTLSDR_TUNER_R820T, 100000000, 1815000, kRtlXtalHz).diagnostics, "");
}

TEST(Gains, TablesAsTheDriverReportsThem) {
  // Gains are in tenths of a dB, so 496 is 49.6 dB. A tuner without selectable gains, or an
  // unknown one, still has one entry of 0, so the first and last elements exist in every table
  // tested.
  const struct {
    rtlsdr_tuner tuner;
    int count;
    int first;
    int last;
  } cases[] = {{RTLSDR_TUNER_E4000, 14, -10, 420}, {RTLSDR_TUNER_FC0012, 5, -99, 192},
               {RTLSDR_TUNER_FC0013, 23, -99, 197}, {RTLSDR_TUNER_FC2580, 1, 0, 0},
               {RTLSDR_TUNER_R820T, 29, 0, 496},    {RTLSDR_TUNER_R828D, 29, 0, 496},
               {RTLSDR_TUNER_UNKNOWN, 1, 0, 0}};
  for (const auto& c : cases) {
    const GainTable table = gainTable(c.tuner);
    // Stops on a wrong count, because the count is used as an index just below.
    ASSERT_EQ(table.count, c.count) << c.tuner;
    EXPECT_EQ(table.values[0], c.first) << c.tuner;
    EXPECT_EQ(table.values[table.count - 1], c.last) << c.tuner;
  }
}

TEST(Gains, ResultsAndAppliedSettings) {
  // Each tuner treats a gain outside its table differently. The R820T moves 100 up to 125 and
  // limits 123456 to 496; the FC0012 turns 50 into its top value 192, not the nearby 71; the E4000
  // refuses 30 and 410 but takes 490 and applies 420.
  const struct {
    rtlsdr_tuner tuner;
    int request;
    int result;
    int applied;
  } cases[] = {
      {RTLSDR_TUNER_E4000, -10, 0, -10},    {RTLSDR_TUNER_E4000, 370, 0, 370},
      {RTLSDR_TUNER_E4000, 420, 0, 420},    {RTLSDR_TUNER_E4000, 490, 0, 420},
      {RTLSDR_TUNER_E4000, 30, -1, 0},      {RTLSDR_TUNER_E4000, 0, -1, 0},
      {RTLSDR_TUNER_E4000, 410, -1, 0},     {RTLSDR_TUNER_R820T, 100, 0, 125},
      {RTLSDR_TUNER_R820T, -50, 0, 0},      {RTLSDR_TUNER_R820T, 496, 0, 496},
      {RTLSDR_TUNER_R820T, 123456, 0, 496}, {RTLSDR_TUNER_FC0012, 71, 0, 71},
      {RTLSDR_TUNER_FC0012, 50, 0, 192},    {RTLSDR_TUNER_FC0013, 60, 0, 61},
      {RTLSDR_TUNER_FC0013, 1000, 0, 197},  {RTLSDR_TUNER_FC2580, 250, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gainResult(c.tuner, c.request), c.result) << c.tuner << " gain " << c.request;
    // A refused request applies nothing, so the 0 in those rows is a filler and is not compared.
    if (c.result == 0) {
      EXPECT_EQ(appliedGain(c.tuner, c.request), c.applied) << c.tuner << " gain " << c.request;
    }
  }
}

TEST(Gains, IfStagesOnlyOnTheE4000) {
  // The gain is in tenths but counts in whole dB, cut toward zero: 69 passes like 60 and -39 like
  // -30, while 50 is no setting of stage 1. Stages 0 and 7 lie just outside the valid range and
  // give -22.
  const struct {
    rtlsdr_tuner tuner;
    int stage;
    int gain;
    // Tuners other than the E4000 report success and ignore the request, so even stage 9 on an
    // FC0013 returns 0.
    int result;
  } cases[] = {{RTLSDR_TUNER_E4000, 1, 60, 0},   {RTLSDR_TUNER_E4000, 1, 69, 0},
               {RTLSDR_TUNER_E4000, 1, -30, 0},  {RTLSDR_TUNER_E4000, 1, -39, 0},
               {RTLSDR_TUNER_E4000, 1, 50, -22}, {RTLSDR_TUNER_E4000, 2, 90, 0},
               {RTLSDR_TUNER_E4000, 4, 20, 0},   {RTLSDR_TUNER_E4000, 4, 30, -22},
               {RTLSDR_TUNER_E4000, 6, 150, 0},  {RTLSDR_TUNER_E4000, 0, 0, -22},
               {RTLSDR_TUNER_E4000, 7, 30, -22}, {RTLSDR_TUNER_R820T, 1, 50, 0},
               {RTLSDR_TUNER_FC0013, 9, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ifGainResult(c.tuner, c.stage, c.gain), c.result)
        << c.tuner << " stage " << c.stage << " gain " << c.gain;
  }
}

}  // namespace
}  // namespace brastovina::sim
