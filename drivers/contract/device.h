// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What an edition of the driver library is: a Device per open handle and one
// process-wide Registry, each method one function of rtl-sdr.h, commented
// with what the real driver answers and what it changes. The C functions
// (driver_exports.cpp) are written once over these classes: they answer a
// NULL handle themselves (the value given with each method below) and catch
// everything, so a method never sees a NULL handle and may throw (an
// allocation failure becomes the function's generic failure value).
//
// Threads: every method may be called from any thread at any time, as hosts
// tune and change gain from their own thread while readAsync runs on
// another; the readAsync callback runs with no lock of the edition held, so
// it may call anything except close.
//
// Units: frequencies and rates in Hz, gains in tenths of a dB, lengths in
// bytes. Results: 0 or a negative code unless said otherwise; libusb codes
// are those of libusb_errors.h.
//
// Left out: how an edition gets its samples and settings to a dongle; each
// edition's README says what it leaves out of the driver's behaviour.
#pragma once

#include <rtl-sdr.h>

#include <cstdint>
#include <memory>

namespace driver_abi {

class Device {
 public:
  virtual ~Device() = default;

  // ---- Tuning ---------------------------------------------------------------------------------

  // rtlsdr_set_center_freq (NULL: -1). In direct sampling only the DDC
  // moves: any frequency, 0, no offset. Otherwise the tuner is asked for
  // frequency - offset (uint32 arithmetic): the tuner's result, and an
  // unknown tuner -1. 0 stores the frequency, any other result stores 0.
  // The same frequency is re-tuned every time.
  virtual int setCenterFrequency(uint32_t frequency_hz) = 0;
  // rtlsdr_get_center_freq (NULL: 0): the stored frequency; 0 after open and
  // after a failed tuning; the DDC frequency in direct sampling.
  virtual uint32_t centerFrequency() const = 0;

  // rtlsdr_set_freq_correction (NULL: -1): -2 for the ppm already set (so 0
  // right after open), changing nothing; otherwise stores it and re-tunes a
  // stored frequency, whose failure zeroes it and is passed on. The rate
  // that sampleRate reports does not change.
  virtual int setFrequencyCorrection(int ppm) = 0;
  // rtlsdr_get_freq_correction (NULL: 0): the stored ppm.
  virtual int frequencyCorrection() const = 0;

  // rtlsdr_set_xtal_freq (NULL: -1): -2 for an RTL crystal more than 1 kHz
  // from 28.8 MHz; 0 keeps the current one. A new RTL crystal re-applies a
  // stored rate, a new tuner crystal (0: the RTL one) re-tunes a stored
  // frequency.
  virtual int setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz) = 0;
  // rtlsdr_get_xtal_freq (NULL: -1): 0 and both crystals as corrected by the
  // ppm; a NULL pointer is skipped.
  virtual int xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const = 0;

  // rtlsdr_set_direct_sampling (NULL: -1): stores `on` as given (1 and
  // negative: I input, above 1: Q input), printing "Enabled direct sampling
  // mode, input %i". 0 re-initialises the tuner (its gain settings back to
  // their defaults, the stored gain value kept and so stale, the IF back to
  // its initial value), prints "Disabled direct sampling mode" and re-tunes
  // the stored frequency: a failure there is the result and zeroes it. No
  // short cut for the mode already set.
  virtual int setDirectSampling(int on) = 0;
  // rtlsdr_get_direct_sampling (NULL: -1): the stored value; 1 after open
  // for an unknown tuner, else 0.
  virtual int directSampling() const = 0;

  // rtlsdr_set_offset_tuning (NULL: -1): -2 for the R82xx (on and off
  // alike) before anything else, -3 in direct sampling. Otherwise the offset
  // becomes 85 % of half the stored rate (on) or 0, and a stored frequency
  // above the offset is re-tuned, whose result is passed on.
  virtual int setOffsetTuning(int on) = 0;
  // rtlsdr_get_offset_tuning (NULL: -1): 1 while the offset is nonzero.
  virtual int offsetTuning() const = 0;

  // ---- Sample rate ----------------------------------------------------------------------------

  // rtlsdr_set_sample_rate (NULL: -1): -22 ("Invalid sample rate: %u Hz")
  // outside 225001-300000 and 900001-3200000, the stored rate unchanged.
  // Otherwise stores the achieved rate ("Exact sample rate is: %f Hz" when
  // it differs), sets the tuner filter to the bandwidth or the rate (the
  // R82xx move their IF and re-tune, which may zero the stored frequency;
  // the filter's result is ignored) and re-applies offset tuning. 0 unless
  // a register write fails (-1).
  virtual int setSampleRate(uint32_t rate_hz) = 0;
  // rtlsdr_get_sample_rate (NULL: 0): the achieved rate, truncated; 0 before
  // any rate is set (open sets none).
  virtual uint32_t sampleRate() const = 0;

  // ---- Tuner and demodulator ------------------------------------------------------------------

  // rtlsdr_get_tuner_type (NULL: RTLSDR_TUNER_UNKNOWN).
  virtual rtlsdr_tuner tunerType() const = 0;
  // rtlsdr_get_tuner_gains (NULL: -1): the count of the tuner's table, copied
  // into `gains` unless it is NULL (no size: room for 29). FC2580 and
  // unknown tuners: one value, 0.
  virtual int tunerGains(int* gains) const = 0;
  // rtlsdr_set_tuner_gain (NULL: -1): only the E4000 refuses (-1) a value
  // off its steps. Stores the requested value on success, 0 on failure. The
  // R82xx switch to manual gain whatever the mode was.
  virtual int setTunerGain(int gain_tenth_db) = 0;
  // rtlsdr_get_tuner_gain (NULL: 0): the stored value, unchanged by gain-mode
  // changes and by leaving direct sampling.
  virtual int tunerGain() const = 0;
  // rtlsdr_set_tuner_gain_mode (NULL: -1): any nonzero value is manual; the
  // tuner's result, 0 unless its I2C fails. An R82xx switched to manual runs
  // at its lowest gain until one is set.
  virtual int setTunerGainMode(int manual) = 0;
  // rtlsdr_set_tuner_if_gain (NULL: -1): the E4000's stages 1..6; -22 for a
  // stage or a gain/10 off the stage's list. Every other tuner: 0.
  virtual int setTunerIfGain(int stage, int gain_tenth_db) = 0;
  // rtlsdr_set_tuner_bandwidth (NULL: -1): the tuner's result; 0 means "the
  // sample rate". The R82xx move their IF and re-tune; the value is stored
  // only on success.
  virtual int setTunerBandwidth(uint32_t bandwidth_hz) = 0;
  // rtlsdr_set_agc_mode (NULL: -1): the demodulator's AGC; the register
  // write's result. It shares its register with test mode: each call
  // overwrites the other's setting.
  virtual int setAgcMode(int on) = 0;
  // rtlsdr_set_testmode (NULL: -1): an 8-bit counter in place of samples;
  // the register write's result.
  virtual int setTestMode(int on) = 0;
  // rtlsdr_set_bias_tee_gpio (NULL: -1), and rtlsdr_set_bias_tee, which is
  // the driver's call of it with GPIO 0: the pin made an output and set to
  // on != 0; 0, as the driver ignores the GPIO writes' results.
  virtual int setBiasTee(int gpio, int on) = 0;

  // ---- Identity -------------------------------------------------------------------------------

  // rtlsdr_get_usb_strings (NULL: -1): 0; each non-NULL buffer zero-filled
  // for 256 bytes, then at most 255 bytes of the string.
  virtual int usbStrings(char* manufacturer, char* product, char* serial) = 0;
  // rtlsdr_read_eeprom (NULL: -1): -2 for offset + length > 256, -3 for a
  // failed I2C transfer; else the count of the last one-byte transfer, 1,
  // not 0.
  virtual int readEeprom(uint8_t* data, uint8_t offset, uint16_t length) = 0;
  // rtlsdr_write_eeprom (NULL: -1): -2 for offset + length > 256, -3 for a
  // failed I2C transfer, else 0.
  virtual int writeEeprom(const uint8_t* data, uint8_t offset, uint16_t length) = 0;

  // ---- Streaming ------------------------------------------------------------------------------

  // rtlsdr_reset_buffer (NULL: -1): 0, the endpoint reset's errors ignored.
  virtual int resetBuffer() = 0;
  // rtlsdr_read_sync (NULL: -1): one bulk read without a timeout: 0 with
  // `*read_bytes` = length, or a libusb code (-4 for a lost dongle, -8 for a
  // length that is not a multiple of 512). Not concurrently with readAsync.
  virtual int readSync(void* buffer, int length, int* read_bytes) = 0;
  // rtlsdr_read_async (NULL: -1), and rtlsdr_wait_async, which is the
  // driver's call of it with 0, 0: -2 unless the async state is inactive
  // (running, cancelling, or left cancelling by a lost dongle). Otherwise
  // runs the loop on the calling thread, calling back once per transfer of
  // `buffer_bytes` (0 or not a multiple of 512: 262144) out of
  // `buffer_count` (0: 15), until cancelAsync (0) or the dongle's loss (a
  // negative code, the state left cancelling until close).
  virtual int readAsync(rtlsdr_read_async_cb_t callback, void* context, uint32_t buffer_count,
                        uint32_t buffer_bytes) = 0;
  // rtlsdr_cancel_async (NULL: -1): 0 when the loop was running (it is now
  // cancelling), -2 in every other state, doing nothing.
  virtual int cancelAsync() = 0;

  // The wait of rtlsdr_close: without a timeout until no read is in
  // progress; the registry then releases the device. -1 (and no wait)
  // from inside the readAsync callback, where the driver deadlocks.
  virtual int waitForClose() = 0;
};

// The dongles an edition offers, and which of them are held.
class Registry {
 public:
  virtual ~Registry() = default;

  // rtlsdr_get_device_count (0 on an internal failure).
  virtual uint32_t deviceCount() = 0;
  // rtlsdr_get_device_name: "" only when there is no dongle at all; an index
  // past the end gives the last dongle's name. The text outlives the call.
  virtual const char* deviceName(uint32_t index) = 0;
  // rtlsdr_get_device_usb_strings: 0 with the buffers filled as by
  // Device::usbStrings; 0 with the buffers untouched for an index past the
  // end; a negative libusb code when the dongle cannot be opened.
  virtual int deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) = 0;

  // rtlsdr_open (NULL out pointer: -1, allocation failure: -12): -1 for an
  // index past the end, a negative libusb code when the dongle cannot be
  // opened or is held (-6); 0 with `device` written, and only then.
  virtual int open(uint32_t index, std::unique_ptr<Device>& device) = 0;
  // rtlsdr_close (NULL: -1): Device::waitForClose, then the dongle is
  // released and `device` destroyed: 0. On -1 the device is still open and
  // `device` still holds it.
  virtual int close(std::unique_ptr<Device>& device) = 0;
};

// rtlsdr_get_index_by_serial over any registry, as the driver answers it:
// -1 for a NULL serial, -2 with no dongles, -3 when none matches, else the
// first index whose serial, as deviceUsbStrings reports it, is equal.
int indexBySerial(Registry& registry, const char* serial);

// The edition's registry, made on first use; each edition defines it once.
Registry& editionRegistry();

}  // namespace driver_abi
