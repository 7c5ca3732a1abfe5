// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver calls themselves. Every one of them, the enumeration, open and
// close included, reaches the driver through control(), which lends it the
// handle under the dongle's lock, so no two meet in the driver; the read
// loop alone goes around it, since it blocks for as long as the stream runs
// and a cancel must reach the driver meanwhile.
#include "dongle.h"

#include <algorithm>
#include <vector>

#include "dongle_state.h"
#include "rtl-sdr.h"

namespace dongle {

namespace {

template <typename Call>
auto control(Call call) {
  std::lock_guard<core::Mutex> lock(state().lock);
  return call(state().device);
}

// Under the lock. The serial is read before the open: on Windows the USB
// device of an open dongle cannot be opened a second time. A failure leaves
// it empty.
bool openRow(uint32_t row) {
  char serial[256] = {};
  rtlsdr_get_device_usb_strings(row, nullptr, nullptr, serial);
  // The driver can answer 0 without a handle; that is a failed open too.
  rtlsdr_dev_t* device = nullptr;
  if (rtlsdr_open(&device, row) < 0 || !device) return false;
  DongleState& s = state();
  s.device = device;
  s.opened_row = row;
  s.opened_serial = serial;
  s.lost = false;
  return true;
}

}  // namespace

uint32_t countDevices() {
  return control([](rtlsdr_dev*) {
    state().device_count = std::min(rtlsdr_get_device_count(), kMaxDevices);
    return state().device_count;
  });
}

uint32_t deviceCount() {
  return control([](rtlsdr_dev*) { return state().device_count; });
}

std::string deviceName(uint32_t row) {
  const char* name = control([&](rtlsdr_dev*) { return rtlsdr_get_device_name(row); });
  return name ? name : "";
}

bool open(uint32_t row) {
  return control([&](rtlsdr_dev*) { return openRow(row); });
}

void close() {
  control([](rtlsdr_dev* d) {
    rtlsdr_close(d);
    state().device = nullptr;
    return 0;
  });
}

bool isOpen() {
  return control([](rtlsdr_dev* d) { return d != nullptr; });
}

bool reopen() {
  close();
  return control([](rtlsdr_dev*) {
    const DongleState& s = state();
    uint32_t row = s.opened_row;
    if (!s.opened_serial.empty()) {
      const int found = rtlsdr_get_index_by_serial(s.opened_serial.c_str());
      if (found < 0) return false;
      row = static_cast<uint32_t>(found);
    }
    return openRow(row);
  });
}

void markLost() {
  control([](rtlsdr_dev*) { state().lost = true; });
}

bool isLost() {
  return control([](rtlsdr_dev*) { return state().lost; });
}

int tune(uint32_t frequency_hz) {
  return control([&](rtlsdr_dev* d) { return rtlsdr_set_center_freq(d, frequency_hz); });
}

int64_t readBackFrequency() {
  return control([](rtlsdr_dev* d) {
    const uint32_t reported_hz = rtlsdr_get_center_freq(d);
    if (reported_hz != 0) state().last_known_lo_hz = reported_hz;
    return state().last_known_lo_hz;
  });
}

int64_t lastKnownFrequency() {
  return control([](rtlsdr_dev*) { return state().last_known_lo_hz; });
}

int setSampleRate(uint32_t sample_rate_hz) {
  return control([&](rtlsdr_dev* d) {
    const int result = rtlsdr_set_sample_rate(d, sample_rate_hz);
    if (result == 0) state().sample_rate_hz = sample_rate_hz;
    return result;
  });
}

uint32_t lastSampleRate() {
  return control([](rtlsdr_dev*) { return state().sample_rate_hz; });
}

uint32_t sampleRate() { return control(rtlsdr_get_sample_rate); }

int setCorrection(int32_t ppm) {
  return control([&](rtlsdr_dev* d) { return rtlsdr_set_freq_correction(d, ppm); });
}

int tunerType() { return control(rtlsdr_get_tuner_type); }

// The driver copies its whole list and takes no size, so its list is read
// into room that its own count has sized.
int32_t readGainSteps(int32_t* steps, int32_t capacity) {
  return control([&](rtlsdr_dev* d) -> int32_t {
    const int count = rtlsdr_get_tuner_gains(d, nullptr);
    if (count <= 0) return 0;
    std::vector<int> all(static_cast<std::size_t>(count));
    rtlsdr_get_tuner_gains(d, all.data());
    const int32_t kept = std::min(count, std::max(capacity, 0));
    std::copy_n(all.begin(), kept, steps);
    return kept;
  });
}

void setTunerGain(int32_t gain_tenth_db) {
  control([&](rtlsdr_dev* d) { return rtlsdr_set_tuner_gain(d, gain_tenth_db); });
}

// The driver's flag says the opposite: 1 is manual gain.
void setTunerAgc(bool tuner_agc) {
  control([&](rtlsdr_dev* d) { return rtlsdr_set_tuner_gain_mode(d, tuner_agc ? 0 : 1); });
}

void setRtlAgc(bool rtl_agc) {
  control([&](rtlsdr_dev* d) { return rtlsdr_set_agc_mode(d, rtl_agc ? 1 : 0); });
}

void setDirectSampling(int mode) {
  control([&](rtlsdr_dev* d) { return rtlsdr_set_direct_sampling(d, mode); });
}

void setOffsetTuning(bool offset_tuning) {
  control([&](rtlsdr_dev* d) { return rtlsdr_set_offset_tuning(d, offset_tuning ? 1 : 0); });
}

void setIfStageGains(const int8_t* gains_tenth_db, int count) {
  control([&](rtlsdr_dev* d) {
    if (!d) return 0;
    for (int stage = 1; stage <= count; ++stage) {
      rtlsdr_set_tuner_if_gain(d, stage, gains_tenth_db[stage - 1]);
    }
    return 0;
  });
}

int resetBuffer() { return control(rtlsdr_reset_buffer); }

void runReadLoop(BlockHandler handler, void* context, uint32_t block_bytes) {
  rtlsdr_read_async(state().device, handler, context, kTransferBuffers, block_bytes);
}

void cancelReadLoop() {
  control([](rtlsdr_dev* d) { return d ? rtlsdr_cancel_async(d) : 0; });
}

}  // namespace dongle
