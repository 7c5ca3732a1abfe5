// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The driver calls themselves. Every one of them, the enumeration, open and
// close included, reaches the driver through control(), which lends it the
// handle under the dongle's lock, so no two meet in the driver; the read
// loop and its cancel alone go around it, since the loop blocks for as long
// as the stream runs and a cancel must reach the driver meanwhile.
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

// Under the lock. The cancel may be using the old handle right now; it is
// let finish before the handle goes, and never sees a closed one.
void setHandle(rtlsdr_dev* device) {
  std::lock_guard<core::Mutex> lock(state().handle_lock);
  state().device = device;
}

void closeHandle() {
  rtlsdr_dev* old = state().device;
  setHandle(nullptr);
  rtlsdr_close(old);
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
  setHandle(device);
  s.opened_row = row;
  s.opened_serial = serial;
  s.lost.store(false);
  return true;
}

// Under the lock, on a freshly opened dongle. Leaving direct sampling
// re-initialises the tuner, so the mode goes before every tuner setting;
// the gain mode goes before the gain it governs, and the IF stages after the
// gain, as a device switch sends them.
int applyWanted(rtlsdr_dev* d, const Wanted& w) {
  if (w.sample_rate_hz) rtlsdr_set_sample_rate(d, *w.sample_rate_hz);
  if (w.correction_ppm) rtlsdr_set_freq_correction(d, *w.correction_ppm);
  if (w.direct_sampling) rtlsdr_set_direct_sampling(d, *w.direct_sampling);
  if (w.tuner_agc) rtlsdr_set_tuner_gain_mode(d, *w.tuner_agc ? 0 : 1);
  if (w.rtl_agc) rtlsdr_set_agc_mode(d, *w.rtl_agc ? 1 : 0);
  if (w.offset_tuning) rtlsdr_set_offset_tuning(d, *w.offset_tuning ? 1 : 0);
  if (w.tuner_agc == false && w.tuner_gain_tenth_db) {
    rtlsdr_set_tuner_gain(d, *w.tuner_gain_tenth_db);
  }
  if (w.if_stage_gains) {
    for (int stage = 1; stage <= w.if_stage_count; ++stage) {
      rtlsdr_set_tuner_if_gain(d, stage, (*w.if_stage_gains)[stage - 1]);
    }
  }
  return w.frequency_hz ? rtlsdr_set_center_freq(d, *w.frequency_hz) : 1;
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
  return control([&](rtlsdr_dev*) {
    state().wanted = Wanted{};
    state().wanted_rate_hz.store(0);
    return openRow(row);
  });
}

void close() {
  control([](rtlsdr_dev*) {
    closeHandle();
    return 0;
  });
}

bool isOpen() {
  return control([](rtlsdr_dev* d) { return d != nullptr; });
}

bool reopen(int* tune_status) {
  return control([&](rtlsdr_dev*) {
    closeHandle();
    DongleState& s = state();
    uint32_t row = s.opened_row;
    bool found = true;
    if (!s.opened_serial.empty()) {
      const int index = rtlsdr_get_index_by_serial(s.opened_serial.c_str());
      found = index >= 0;
      row = static_cast<uint32_t>(index);
    }
    if (!found || !openRow(row)) {
      s.lost.store(true);
      return false;
    }
    const int status = applyWanted(s.device, s.wanted);
    if (tune_status) *tune_status = status;
    return true;
  });
}

void markLost() { state().lost.store(true); }

bool isLost() { return state().lost.load(); }

uint32_t openedRow() {
  return control([](rtlsdr_dev*) { return state().opened_row; });
}

int tune(uint32_t frequency_hz) {
  return control([&](rtlsdr_dev* d) {
    state().wanted.frequency_hz = frequency_hz;
    return rtlsdr_set_center_freq(d, frequency_hz);
  });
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
    state().wanted.sample_rate_hz = sample_rate_hz;
    state().wanted_rate_hz.store(sample_rate_hz);
    return rtlsdr_set_sample_rate(d, sample_rate_hz);
  });
}

uint32_t wantedSampleRate() { return state().wanted_rate_hz.load(); }

uint32_t sampleRate() { return control(rtlsdr_get_sample_rate); }

int setCorrection(int32_t ppm) {
  return control([&](rtlsdr_dev* d) {
    state().wanted.correction_ppm = ppm;
    return rtlsdr_set_freq_correction(d, ppm);
  });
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
  control([&](rtlsdr_dev* d) {
    state().wanted.tuner_gain_tenth_db = gain_tenth_db;
    return rtlsdr_set_tuner_gain(d, gain_tenth_db);
  });
}

// The driver's flag says the opposite: 1 is manual gain.
void setTunerAgc(bool tuner_agc) {
  control([&](rtlsdr_dev* d) {
    state().wanted.tuner_agc = tuner_agc;
    return rtlsdr_set_tuner_gain_mode(d, tuner_agc ? 0 : 1);
  });
}

void setRtlAgc(bool rtl_agc) {
  control([&](rtlsdr_dev* d) {
    state().wanted.rtl_agc = rtl_agc;
    return rtlsdr_set_agc_mode(d, rtl_agc ? 1 : 0);
  });
}

void setDirectSampling(int mode) {
  control([&](rtlsdr_dev* d) {
    state().wanted.direct_sampling = mode;
    return rtlsdr_set_direct_sampling(d, mode);
  });
}

void setOffsetTuning(bool offset_tuning) {
  control([&](rtlsdr_dev* d) {
    state().wanted.offset_tuning = offset_tuning;
    return rtlsdr_set_offset_tuning(d, offset_tuning ? 1 : 0);
  });
}

void setIfStageGains(const int8_t* gains_tenth_db, int count) {
  control([&](rtlsdr_dev* d) {
    Wanted& w = state().wanted;
    w.if_stage_count = std::clamp(count, 0, kMaxIfStages);
    w.if_stage_gains.emplace();
    std::copy_n(gains_tenth_db, w.if_stage_count, w.if_stage_gains->begin());
    if (!d) return 0;
    for (int stage = 1; stage <= w.if_stage_count; ++stage) {
      rtlsdr_set_tuner_if_gain(d, stage, gains_tenth_db[stage - 1]);
    }
    return 0;
  });
}

int resetBuffer() { return control(rtlsdr_reset_buffer); }

void runReadLoop(BlockHandler handler, void* context, uint32_t block_bytes) {
  rtlsdr_read_async(state().device, handler, context, kTransferBuffers, block_bytes);
}

// The driver's cancel only flips the loop's state and takes no lock of its
// own, so it may meet a control call; only the handle's close may not.
void cancelReadLoop() {
  std::lock_guard<core::Mutex> lock(state().handle_lock);
  if (state().device) rtlsdr_cancel_async(state().device);
}

}  // namespace dongle
