// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The C interface's control side against the driver's observed results:
// enumeration and its quirks, open and claiming, the state after open, the
// NULL-handle results, tuning semantics (0 after a failure), correction,
// direct sampling, offset tuning, gains, rate, xtal and EEPROM.
#include "sim_fixture.h"

#include <cstring>
#include <functional>
#include <string>

namespace brastovina::sim {
namespace {

using ApiTest = SimTest;

// Copying entry 0 keeps each field not reassigned here, so the two dongles differ only in name,
// product id, tuner and serial. The serials let a lookup tell them apart, and the tuners show
// which dongle a handle really holds.
Config twoDongles() {
  Config config = SimTest::fastConfig();
  DongleConfig second = config.dongles[0];
  second.name = "Generic RTL2832U";
  second.product_id = 0x2832;
  second.tuner = RTLSDR_TUNER_E4000;
  second.serial = "SECOND";
  config.dongles.push_back(second);
  return config;
}

// Only the tuner changes; name, ids and serial stay those of the fast configuration, so tests that
// compare two tuners see nothing but the tuner's own rules.
Config withTuner(rtlsdr_tuner tuner) {
  Config config = SimTest::fastConfig();
  config.dongles[0].tuner = tuner;
  return config;
}

TEST_F(ApiTest, EnumerationWithItsQuirks) {
  use(twoDongles());
  EXPECT_EQ(rtlsdr_get_device_count(), 2u);
  EXPECT_STREQ(rtlsdr_get_device_name(0), "Generic RTL2832U OEM");
  EXPECT_STREQ(rtlsdr_get_device_name(1), "Generic RTL2832U");
  // Out of range: the last device's name, not "".
  EXPECT_STREQ(rtlsdr_get_device_name(99), "Generic RTL2832U");

  char manufacturer[256], product[256], serial[256];
  ASSERT_EQ(rtlsdr_get_device_usb_strings(1, manufacturer, product, serial), 0);
  // Manufacturer and product are the same constants for both dongles. Only the serial is read from
  // the entry, so "SECOND" is what proves that index 1 was used.
  EXPECT_STREQ(manufacturer, "Realtek");
  EXPECT_STREQ(product, "RTL2838UHIDIR");
  EXPECT_STREQ(serial, "SECOND");
  // Out of range: 0, and the buffers are left alone.
  std::memset(serial, 'x', sizeof serial);
  // The 0 returned here looks like success, so only the surviving fill byte shows that nothing was
  // copied.
  EXPECT_EQ(rtlsdr_get_device_usb_strings(5, nullptr, nullptr, serial), 0);
  EXPECT_EQ(serial[0], 'x');

  // Each failure of the lookup has its own code: -1 for a null serial, -2 for an empty bus, -3
  // when dongles are present but none matches. "SECON" shows that a prefix is not a match.
  EXPECT_EQ(rtlsdr_get_index_by_serial(nullptr), -1);
  EXPECT_EQ(rtlsdr_get_index_by_serial("SECOND"), 1);
  EXPECT_EQ(rtlsdr_get_index_by_serial("00000001"), 0);
  EXPECT_EQ(rtlsdr_get_index_by_serial("SECON"), -3);

  Config none = fastConfig();
  none.dongles.clear();
  use(none);
  EXPECT_EQ(rtlsdr_get_device_count(), 0u);
  // The fallback to the last device's name needs a device; on an empty bus the result is an empty
  // string.
  EXPECT_STREQ(rtlsdr_get_device_name(0), "");
  EXPECT_EQ(rtlsdr_get_index_by_serial("00000001"), -2);
}

TEST_F(ApiTest, OpenClaimsTheDongleUntilClose) {
  use(twoDongles());
  rtlsdr_dev_t* untouched = reinterpret_cast<rtlsdr_dev_t*>(0x1234);
  // With two dongles, 2 is the first index out of range. The made-up pointer is only compared,
  // never dereferenced; its survival shows that this failure leaves the caller's variable
  // unwritten.
  EXPECT_EQ(rtlsdr_open(&untouched, 2), -1);
  EXPECT_EQ(untouched, reinterpret_cast<rtlsdr_dev_t*>(0x1234));

  rtlsdr_dev_t* first = open(0);
  ASSERT_NE(first, nullptr);
  rtlsdr_dev_t* again = nullptr;
  // No fault is configured: the handle in first makes openRefusalLocked see held as true and
  // return busy. Claims are per dongle, so index 1 still opens below.
  EXPECT_EQ(rtlsdr_open(&again, 0), -6);  // interface already claimed
  EXPECT_EQ(again, nullptr);
  rtlsdr_dev_t* second = open(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(rtlsdr_get_tuner_type(second), RTLSDR_TUNER_E4000);
  close(first);
  EXPECT_NE(open(0), nullptr);
}

TEST_F(ApiTest, OpenFaultsFailLikeTheirUsbCalls) {
  Config denied = fastConfig();
  denied.faults.open_error = -3;
  use(denied);
  rtlsdr_dev_t* dev = nullptr;
  ::testing::internal::CaptureStderr();
  // -3 is the access error, the one code for which openRefusalLocked prints the permissions hint
  // too. The text searched for spans both messages, so it also checks their order.
  EXPECT_EQ(rtlsdr_open(&dev, 0), -3);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("usb_open error -3\nPlease fix the device permissions"),
            std::string::npos);
  EXPECT_EQ(dev, nullptr);
  char serial[256];
  EXPECT_EQ(rtlsdr_get_device_usb_strings(0, nullptr, nullptr, serial), -3);
  // rowsLocked asks only whether a dongle is back on the bus and ignores open_error.
  EXPECT_EQ(rtlsdr_get_device_count(), 1u);  // still counted, as real dongles are

  Config busy = fastConfig();
  // -6 belongs to claiming, not to opening. entryUsbStringsLocked lets it pass, so the strings can
  // still be read from a dongle that refuses to open.
  busy.faults.open_error = -6;
  use(busy);
  EXPECT_EQ(rtlsdr_open(&dev, 0), -6);
  EXPECT_EQ(rtlsdr_get_device_usb_strings(0, nullptr, nullptr, serial), 0);
  EXPECT_STREQ(serial, "00000001");
}

TEST_F(ApiTest, NullHandleResults) {
  const struct {
    const char* call;
    // Widening to long long lets the int codes and the unsigned getters share one table, without
    // -1 being compared as a large unsigned number.
    std::function<long long()> run;
    long long result;
  } cases[] = {
      {"close", [] { return rtlsdr_close(nullptr); }, -1},
      {"set_center_freq", [] { return rtlsdr_set_center_freq(nullptr, 1); }, -1},
      {"get_center_freq", [] { return rtlsdr_get_center_freq(nullptr); }, 0},
      {"set_freq_correction", [] { return rtlsdr_set_freq_correction(nullptr, 1); }, -1},
      {"get_freq_correction", [] { return rtlsdr_get_freq_correction(nullptr); }, 0},
      {"get_tuner_type", [] { return rtlsdr_get_tuner_type(nullptr); }, RTLSDR_TUNER_UNKNOWN},
      {"get_tuner_gains", [] { return rtlsdr_get_tuner_gains(nullptr, nullptr); }, -1},
      {"set_tuner_gain", [] { return rtlsdr_set_tuner_gain(nullptr, 1); }, -1},
      {"get_tuner_gain", [] { return rtlsdr_get_tuner_gain(nullptr); }, 0},
      {"set_sample_rate", [] { return rtlsdr_set_sample_rate(nullptr, 2048000); }, -1},
      {"get_sample_rate", [] { return rtlsdr_get_sample_rate(nullptr); }, 0},
      {"get_direct_sampling", [] { return rtlsdr_get_direct_sampling(nullptr); }, -1},
      {"get_offset_tuning", [] { return rtlsdr_get_offset_tuning(nullptr); }, -1},
      {"reset_buffer", [] { return rtlsdr_reset_buffer(nullptr); }, -1},
      {"read_async", [] { return rtlsdr_read_async(nullptr, nullptr, nullptr, 0, 0); }, -1},
      {"cancel_async", [] { return rtlsdr_cancel_async(nullptr); }, -1},
      {"get_xtal_freq", [] { return rtlsdr_get_xtal_freq(nullptr, nullptr, nullptr); }, -1},
      {"get_usb_strings", [] { return rtlsdr_get_usb_strings(nullptr, nullptr, nullptr, nullptr); },
       -1},
      {"set_bias_tee", [] { return rtlsdr_set_bias_tee(nullptr, 1); }, -1},
      {"read_eeprom", [] { return rtlsdr_read_eeprom(nullptr, nullptr, 0, 0); }, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.result) << c.call;
}

TEST_F(ApiTest, StateAfterOpen) {
  const struct {
    rtlsdr_tuner tuner;
    int direct_sampling;
    uint32_t tuner_xtal_hz;
  } cases[] = {{RTLSDR_TUNER_R820T, 0, 28800000},
               {RTLSDR_TUNER_R828D, 0, 16000000},
               {RTLSDR_TUNER_E4000, 0, 28800000},
               {RTLSDR_TUNER_UNKNOWN, 1, 28800000}};
  for (const auto& c : cases) {
    use(withTuner(c.tuner));
    rtlsdr_dev_t* dev = open();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(rtlsdr_get_tuner_type(dev), c.tuner);
    EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);
    EXPECT_EQ(rtlsdr_get_sample_rate(dev), 0u);
    EXPECT_EQ(rtlsdr_get_tuner_gain(dev), 0);
    EXPECT_EQ(rtlsdr_get_freq_correction(dev), 0);
    // Only the unknown tuner starts in direct sampling, through directSamplingAtOpen: without a
    // tuner the handle has nothing else to receive with.
    EXPECT_EQ(rtlsdr_get_direct_sampling(dev), c.direct_sampling) << c.tuner;
    EXPECT_EQ(rtlsdr_get_offset_tuning(dev), 0);
    uint32_t rtl_xtal = 0, tuner_xtal = 0;
    EXPECT_EQ(rtlsdr_get_xtal_freq(dev, &rtl_xtal, &tuner_xtal), 0);
    EXPECT_EQ(rtl_xtal, 28800000u);
    EXPECT_EQ(tuner_xtal, c.tuner_xtal_hz) << c.tuner;
    // ppm 0 is already set.
    EXPECT_EQ(rtlsdr_set_freq_correction(dev, 0), -2);
    // Registry::configure refuses while a handle is open, so the handle must go before the next
    // round asks for another tuner.
    close(dev);
  }
}

TEST_F(ApiTest, FailedTuningZeroesTheFrequency) {
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 100000000u);
  // 2 GHz fails while 3 GHz below succeeds, so a plain upper limit on the frequency would not
  // reproduce this behaviour.
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 2000000000), -1);  // no valid PLL values
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 3000000000u), 0);  // the 8-bit wrap-around
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 3000000000u);
}

TEST_F(ApiTest, CorrectionRetunesAndRefusesTheSameValue) {
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  EXPECT_EQ(rtlsdr_set_freq_correction(dev, 10), 0);
  EXPECT_EQ(rtlsdr_set_freq_correction(dev, 10), -2);
  EXPECT_EQ(rtlsdr_get_freq_correction(dev), 10);
  uint32_t rtl_xtal = 0;
  EXPECT_EQ(rtlsdr_get_xtal_freq(dev, &rtl_xtal, nullptr), 0);
  // The correction scales the nominal crystal: 28800000 * (1 + 10 / 1000000) = 28800288.
  EXPECT_EQ(rtl_xtal, 28800288u);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 100000000u);
}

TEST_F(ApiTest, DirectSamplingRules) {
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  EXPECT_EQ(rtlsdr_set_direct_sampling(dev, 5), 0);
  EXPECT_EQ(rtlsdr_get_direct_sampling(dev), 5);  // stored as given
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 100000000u);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 4000000000u), 0);  // no range check here
  // Direct sampling is on, which alone would give -3 as for the unknown tuner below; the -2 shows
  // that the tuner type is checked before the mode.
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), -2);         // R82xx refuses first
  // Leaving direct sampling re-tunes the tuner, which cannot take 4 GHz.
  EXPECT_EQ(rtlsdr_set_direct_sampling(dev, 0), -1);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);
  close(dev);

  use(withTuner(RTLSDR_TUNER_UNKNOWN));
  dev = open();
  // This handle was opened in direct sampling already, so the refusal comes without a call that
  // switches the mode on.
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), -3);
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 7000000), 0);  // DDC only
  EXPECT_EQ(rtlsdr_set_direct_sampling(dev, 0), -1);   // no tuner to tune
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 0u);
}

TEST_F(ApiTest, OffsetTuningRules) {
  use(withTuner(RTLSDR_TUNER_R820T));
  rtlsdr_dev_t* dev = open();
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), -2);
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 0), -2);
  close(dev);

  use(withTuner(RTLSDR_TUNER_E4000));
  dev = open();
  // The rate comes first because the offset is derived from it: 2048000 / 2 * 170 / 100 = 1740800
  // Hz. Requesting 53 MHz below therefore asks the tuner for 51259200 Hz.
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2048000), 0);
  ASSERT_EQ(rtlsdr_set_center_freq(dev, 100000000), 0);
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), 0);
  EXPECT_EQ(rtlsdr_get_offset_tuning(dev), 1);
  EXPECT_EQ(rtlsdr_get_center_freq(dev), 100000000u);  // the requested value, not the LO
  // The tuner now runs 1740800 Hz low: 53 MHz requested puts it below 52 MHz.
  EXPECT_EQ(rtlsdr_set_center_freq(dev, 53000000), -1);
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 0), 0);
  EXPECT_EQ(rtlsdr_get_offset_tuning(dev), 0);
  EXPECT_EQ(rtlsdr_set_direct_sampling(dev, 1), 0);
  EXPECT_EQ(rtlsdr_set_offset_tuning(dev, 1), -3);
}

TEST_F(ApiTest, GainsPerTuner) {
  use(withTuner(RTLSDR_TUNER_E4000));
  rtlsdr_dev_t* dev = open();
  // rtlsdr_get_tuner_gains takes no length, so the array must hold the longest list, the 29 steps
  // of the R82xx tuners. Passing nullptr asks for the count alone.
  int gains[29] = {};
  EXPECT_EQ(rtlsdr_get_tuner_gains(dev, nullptr), 14);
  EXPECT_EQ(rtlsdr_get_tuner_gains(dev, gains), 14);
  EXPECT_EQ(gains[13], 420);
  EXPECT_EQ(rtlsdr_set_tuner_gain(dev, 290), 0);
  EXPECT_EQ(rtlsdr_get_tuner_gain(dev), 290);
  // Gains are in tenths of a dB and the E4000 takes only values from its list, so 3.0 dB is
  // refused instead of rounded to a neighbouring step.
  EXPECT_EQ(rtlsdr_set_tuner_gain(dev, 30), -1);
  EXPECT_EQ(rtlsdr_get_tuner_gain(dev), 0);  // zeroed by the failure
  EXPECT_EQ(rtlsdr_set_tuner_if_gain(dev, 1, 50), -22);
  EXPECT_EQ(rtlsdr_set_tuner_if_gain(dev, 1, 60), 0);
  close(dev);

  use(withTuner(RTLSDR_TUNER_R820T));
  dev = open();
  EXPECT_EQ(rtlsdr_set_tuner_gain_mode(dev, 1), 0);
  EXPECT_EQ(rtlsdr_set_tuner_gain(dev, 123456), 0);
  EXPECT_EQ(rtlsdr_get_tuner_gain(dev), 123456);  // the request, not the step
  // The same 50 that the E4000 refused gives 0 here, because the R820T has no IF gain stages to
  // check it against.
  EXPECT_EQ(rtlsdr_set_tuner_if_gain(dev, 1, 50), 0);
  close(dev);

  use(withTuner(RTLSDR_TUNER_FC2580));
  dev = open();
  // The marker makes sure that the 0 read back was written by this call and is no leftover.
  gains[0] = 99;
  EXPECT_EQ(rtlsdr_get_tuner_gains(dev, gains), 1);
  EXPECT_EQ(gains[0], 0);
}

TEST_F(ApiTest, SampleRateAndXtal) {
  rtlsdr_dev_t* dev = open();
  ASSERT_EQ(rtlsdr_set_sample_rate(dev, 2400000), 0);
  ::testing::internal::CaptureStderr();
  // 500000 lies in the gap between the two ranges the resampler accepts, 225001 to 300000 and
  // 900001 to 3200000 Hz.
  EXPECT_EQ(rtlsdr_set_sample_rate(dev, 500000), -22);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Invalid sample rate: 500000 Hz\n");
  EXPECT_EQ(rtlsdr_get_sample_rate(dev), 2400000u);  // unchanged
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(rtlsdr_set_sample_rate(dev, 1000000), 0);
  // The ratio 28800000 * 2^22 / 1000000 = 120795955.2 is cut to a multiple of 4, 120795952, which
  // gives 1000000.026491 Hz. The getter drops the fraction.
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("Exact sample rate is: 1000000.026491 Hz\n"),
      std::string::npos);
  EXPECT_EQ(rtlsdr_get_sample_rate(dev), 1000000u);

  // The RTL crystal may be off by at most 1000 Hz: 28801001 is 1 Hz too far, while 28799000 sits
  // exactly on the lower limit.
  EXPECT_EQ(rtlsdr_set_xtal_freq(dev, 28801001, 0), -2);
  EXPECT_EQ(rtlsdr_set_xtal_freq(dev, 28799000, 0), 0);
  // The rate is re-applied with the new crystal, so it still reads back.
  EXPECT_EQ(rtlsdr_get_sample_rate(dev), 1000000u);
  uint32_t rtl_xtal = 0, tuner_xtal = 0;
  EXPECT_EQ(rtlsdr_get_xtal_freq(dev, &rtl_xtal, &tuner_xtal), 0);
  EXPECT_EQ(rtl_xtal, 28799000u);
  EXPECT_EQ(tuner_xtal, 28799000u);  // 0 means "same as the RTL crystal"
}

TEST_F(ApiTest, EepromReadsBackWritesAndChecksBounds) {
  rtlsdr_dev_t* dev = open();
  uint8_t image[256] = {};
  ASSERT_EQ(rtlsdr_read_eeprom(dev, image, 0, 256), 1);  // success is 1 here
  EXPECT_EQ(image[0], 0x28);
  EXPECT_EQ(image[1], 0x32);
  // The ids are stored low byte first, so the bytes 0xda, 0x0b read as 0x0bda.
  EXPECT_EQ(image[2] | image[3] << 8, 0x0bda);
  EXPECT_EQ(image[4] | image[5] << 8, 0x2838);
  // Offset plus length must stay within 256: 200 + 100 = 300 is refused, 250 + 3 = 253 fits and
  // 255 + 3 = 258 does not.
  EXPECT_EQ(rtlsdr_read_eeprom(dev, image, 200, 100), -2);
  uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(rtlsdr_write_eeprom(dev, data, 250, 3), 0);
  EXPECT_EQ(rtlsdr_write_eeprom(dev, data, 255, 3), -2);
  close(dev);
  // The registry's slot owns the Eeprom and a Device only refers to it, so closing keeps the
  // bytes. A new configuration would rebuild it from the defaults.
  dev = open();  // an EEPROM keeps its content across handles
  uint8_t back[3] = {};
  EXPECT_EQ(rtlsdr_read_eeprom(dev, back, 250, 3), 1);
  EXPECT_EQ(std::memcmp(back, data, 3), 0);
}

}  // namespace
}  // namespace brastovina::sim
