// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver's C interface, all 37 functions of rtl-sdr.h and nothing else,
// over the edition's Device and Registry (device.h): each checks the handle
// as the driver does and hands over. Nothing throws across this boundary;
// an internal failure (allocation) returns the function's generic failure
// value.
#include "device.h"
#include "rules/driver_rules.h"

#include <rtl-sdr.h>

#include <cstring>
#include <memory>

using driver_abi::Device;
using driver_abi::editionRegistry;

// Carries each C call to the edition's C++ objects and turns exceptions into plain return values.
// Calls made without a handle go through guarded to the registry, and calls on a handle go through
// onDevice, which tests for null and then uses guarded as well. A handle is only a heap wrapper
// that owns one Device: rtlsdr_open creates it and rtlsdr_close destroys it, so all other handle
// calls must fall between those two.
struct rtlsdr_dev {
  // Filled by the registry's open and passed back by reference to its close. onDevice dereferences
  // it unchecked, so a handle given to a caller must hold a device.
  std::unique_ptr<Device> device;
};

namespace {

// Result is deduced from `failure` alone, so that argument fixes the return type: 0u gives an
// unsigned count, "" a const char*. An exception must stop here, because anything escaping a
// noexcept function ends the process.
template <typename Result, typename Call>
Result guarded(Result failure, Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

// The common shape: `failure` for a null handle, else the device's answer.
template <typename Result, typename Call>
Result onDevice(rtlsdr_dev_t* dev, Result failure, Call call) noexcept {
  // Only null is caught; any other pointer must be a handle that is still open.
  if (!dev) return failure;
  return guarded(failure, [&] { return call(*dev->device); });
}

}  // namespace

// The lowest index wins when serials repeat: with serials A, B, B, asking for B gives 1. A null
// serial gives -1 even when there are no devices.
int driver_abi::indexBySerial(Registry& registry, const char* serial) {
  if (!serial) return -1;
  const uint32_t count = registry.deviceCount();
  if (count == 0) return -2;
  for (uint32_t i = 0; i < count; ++i) {
    char found[brastovina::driver_rules::kUsbStringBytes];
    // A device whose strings cannot be read is passed over, and its buffer is not compared.
    if (registry.deviceUsbStrings(i, nullptr, nullptr, found) == 0 &&
        std::strcmp(serial, found) == 0) {
      return static_cast<int>(i);
    }
  }
  // Also the answer when devices are present but none could report its strings.
  return -3;
}

extern "C" {

uint32_t rtlsdr_get_device_count(void) {
  return guarded(0u, [] { return editionRegistry().deviceCount(); });
}

const char* rtlsdr_get_device_name(uint32_t index) {
  // The fallback is a string literal, so the returned pointer stays valid.
  return guarded("", [&] { return editionRegistry().deviceName(index); });
}

int rtlsdr_get_device_usb_strings(uint32_t index, char* manufact, char* product, char* serial) {
  return guarded(
      -1, [&] { return editionRegistry().deviceUsbStrings(index, manufact, product, serial); });
}

int rtlsdr_get_index_by_serial(const char* serial) {
  return guarded(-1, [&] { return driver_abi::indexBySerial(editionRegistry(), serial); });
}

int rtlsdr_open(rtlsdr_dev_t** dev, uint32_t index) {
  if (!dev) return -1;
  // An exception gives -12 here, which keeps it apart from the -1 for a null `dev`.
  return guarded(-12, [&] {
    // Allocated before the registry opens anything, so running out of memory here leaves no device
    // claimed without a handle.
    auto handle = std::make_unique<rtlsdr_dev>();
    const int result = editionRegistry().open(index, handle->device);
    // `*dev` is written only on success; otherwise the unique_ptr frees the wrapper and the
    // caller's pointer keeps its old value.
    if (result == 0) *dev = handle.release();
    return result;
  });
}

int rtlsdr_close(rtlsdr_dev_t* dev) {
  if (!dev) return -1;
  return guarded(-1, [&] {
    // When the registry refuses, as ListRegistry does for a close from the thread that holds the
    // stream, the handle stays allocated and usable, so the caller can close it later.
    if (editionRegistry().close(dev->device) != 0) return -1;
    delete dev;
    return 0;
  });
}

int rtlsdr_set_xtal_freq(rtlsdr_dev_t* dev, uint32_t rtl_freq, uint32_t tuner_freq) {
  return onDevice(dev, -1, [&](Device& d) { return d.setXtalFrequencies(rtl_freq, tuner_freq); });
}

int rtlsdr_get_xtal_freq(rtlsdr_dev_t* dev, uint32_t* rtl_freq, uint32_t* tuner_freq) {
  return onDevice(dev, -1, [&](Device& d) { return d.xtalFrequencies(rtl_freq, tuner_freq); });
}

int rtlsdr_get_usb_strings(rtlsdr_dev_t* dev, char* manufact, char* product, char* serial) {
  return onDevice(dev, -1, [&](Device& d) { return d.usbStrings(manufact, product, serial); });
}

int rtlsdr_write_eeprom(rtlsdr_dev_t* dev, uint8_t* data, uint8_t offset, uint16_t len) {
  return onDevice(dev, -1, [&](Device& d) { return d.writeEeprom(data, offset, len); });
}

int rtlsdr_read_eeprom(rtlsdr_dev_t* dev, uint8_t* data, uint8_t offset, uint16_t len) {
  return onDevice(dev, -1, [&](Device& d) { return d.readEeprom(data, offset, len); });
}

int rtlsdr_set_center_freq(rtlsdr_dev_t* dev, uint32_t freq) {
  return onDevice(dev, -1, [&](Device& d) { return d.setCenterFrequency(freq); });
}

uint32_t rtlsdr_get_center_freq(rtlsdr_dev_t* dev) {
  // 0 is also what a failed tuning leaves stored, so callers cannot tell the cases apart.
  return onDevice(dev, 0u, [](Device& d) { return d.centerFrequency(); });
}

int rtlsdr_set_freq_correction(rtlsdr_dev_t* dev, int ppm) {
  return onDevice(dev, -1, [&](Device& d) { return d.setFrequencyCorrection(ppm); });
}

int rtlsdr_get_freq_correction(rtlsdr_dev_t* dev) {
  // Falls back to 0 because -1 is a valid correction in ppm.
  return onDevice(dev, 0, [](Device& d) { return d.frequencyCorrection(); });
}

enum rtlsdr_tuner rtlsdr_get_tuner_type(rtlsdr_dev_t* dev) {
  return onDevice(dev, RTLSDR_TUNER_UNKNOWN, [](Device& d) { return d.tunerType(); });
}

int rtlsdr_get_tuner_gains(rtlsdr_dev_t* dev, int* gains) {
  // No size is passed, so `gains` must have room for the tuner's whole table.
  return onDevice(dev, -1, [&](Device& d) { return d.tunerGains(gains); });
}

int rtlsdr_set_tuner_gain(rtlsdr_dev_t* dev, int gain) {
  return onDevice(dev, -1, [&](Device& d) { return d.setTunerGain(gain); });
}

int rtlsdr_set_tuner_bandwidth(rtlsdr_dev_t* dev, uint32_t bw) {
  return onDevice(dev, -1, [&](Device& d) { return d.setTunerBandwidth(bw); });
}

int rtlsdr_get_tuner_gain(rtlsdr_dev_t* dev) {
  // Gains are in tenths of a dB, so -1 would read as -0.1 dB; the fallback is 0 instead.
  return onDevice(dev, 0, [](Device& d) { return d.tunerGain(); });
}

int rtlsdr_set_tuner_if_gain(rtlsdr_dev_t* dev, int stage, int gain) {
  return onDevice(dev, -1, [&](Device& d) { return d.setTunerIfGain(stage, gain); });
}

int rtlsdr_set_tuner_gain_mode(rtlsdr_dev_t* dev, int manual) {
  return onDevice(dev, -1, [&](Device& d) { return d.setTunerGainMode(manual); });
}

int rtlsdr_set_sample_rate(rtlsdr_dev_t* dev, uint32_t rate) {
  return onDevice(dev, -1, [&](Device& d) { return d.setSampleRate(rate); });
}

uint32_t rtlsdr_get_sample_rate(rtlsdr_dev_t* dev) {
  return onDevice(dev, 0u, [](Device& d) { return d.sampleRate(); });
}

int rtlsdr_set_testmode(rtlsdr_dev_t* dev, int on) {
  return onDevice(dev, -1, [&](Device& d) { return d.setTestMode(on); });
}

int rtlsdr_set_agc_mode(rtlsdr_dev_t* dev, int on) {
  return onDevice(dev, -1, [&](Device& d) { return d.setAgcMode(on); });
}

int rtlsdr_set_direct_sampling(rtlsdr_dev_t* dev, int on) {
  return onDevice(dev, -1, [&](Device& d) { return d.setDirectSampling(on); });
}

int rtlsdr_get_direct_sampling(rtlsdr_dev_t* dev) {
  // 0 means off here, so failure needs the separate value -1.
  return onDevice(dev, -1, [](Device& d) { return d.directSampling(); });
}

int rtlsdr_set_offset_tuning(rtlsdr_dev_t* dev, int on) {
  return onDevice(dev, -1, [&](Device& d) { return d.setOffsetTuning(on); });
}

int rtlsdr_get_offset_tuning(rtlsdr_dev_t* dev) {
  return onDevice(dev, -1, [](Device& d) { return d.offsetTuning(); });
}

int rtlsdr_reset_buffer(rtlsdr_dev_t* dev) {
  return onDevice(dev, -1, [](Device& d) { return d.resetBuffer(); });
}

int rtlsdr_read_sync(rtlsdr_dev_t* dev, void* buf, int len, int* n_read) {
  return onDevice(dev, -1, [&](Device& d) { return d.readSync(buf, len, n_read); });
}

int rtlsdr_wait_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t cb, void* ctx) {
  // The zeros ask for the default buffer count and length. The null check is left to
  // rtlsdr_read_async.
  return rtlsdr_read_async(dev, cb, ctx, 0, 0);
}

int rtlsdr_read_async(rtlsdr_dev_t* dev, rtlsdr_read_async_cb_t cb, void* ctx, uint32_t buf_num,
                      uint32_t buf_len) {
  // Blocks for as long as the stream runs, so cancelling has to come from the callback or another
  // thread.
  return onDevice(dev, -1, [&](Device& d) { return d.readAsync(cb, ctx, buf_num, buf_len); });
}

int rtlsdr_cancel_async(rtlsdr_dev_t* dev) {
  // Only requests the end: callbacks may still arrive until rtlsdr_read_async returns.
  return onDevice(dev, -1, [](Device& d) { return d.cancelAsync(); });
}

int rtlsdr_set_bias_tee(rtlsdr_dev_t* dev, int on) {
  // Same as rtlsdr_set_bias_tee_gpio with GPIO 0.
  return onDevice(dev, -1, [&](Device& d) { return d.setBiasTee(0, on); });
}

int rtlsdr_set_bias_tee_gpio(rtlsdr_dev_t* dev, int gpio, int on) {
  return onDevice(dev, -1, [&](Device& d) { return d.setBiasTee(gpio, on); });
}

}  // extern "C"
