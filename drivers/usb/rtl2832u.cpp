// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The RTL2832U's registers. The driver addresses them with vendor control
// requests: for the demodulator wValue = (register << 8) | 0x20 and
// wIndex = page (| 0x10 to write); for the other blocks wValue is the
// address and wIndex = (block << 8) (| 0x10 to write). Multi-byte writes
// store their bytes at consecutive addresses.
#include "rtl2832u.h"

#include <libusb.h>

#include "rules/driver_rules.h"

namespace brastovina::usbsim {
namespace {

enum Block : uint8_t { kDemod = 0, kUsb = 1, kSystem = 2, kI2c = 6 };
constexpr uint16_t kUsbBase = 0x2000;
constexpr uint16_t kSystemBase = 0x3000;
constexpr uint16_t kEpaControl = 0x2148;  // FIFO reset (bit 12) and stall (bit 1)
constexpr uint8_t kEepromAddress = 0xa0;
constexpr uint16_t kWriteFlag = 0x10;
constexpr double kTwoPow22 = 4194304.0;
// The resampler's ratio at power-on: the tools' default 2.048 MS/s.
constexpr uint32_t kPowerOnRatio = 0x03840000;

bool isWrite(uint8_t request_type) { return (request_type & LIBUSB_ENDPOINT_IN) == 0; }

}  // namespace

Rtl2832u::Rtl2832u(rtlsdr_tuner tuner)
    : tuner_(makeTuner(tuner)), tuner_address_(tunerAddress(tuner)) {
  for (int i = 0; i < 4; ++i)
    demod_[1][0x9f + i] = static_cast<uint8_t>(kPowerOnRatio >> (24 - 8 * i));
  // The endpoint comes up held in reset, as the driver's own init leaves it.
  usb_[kEpaControl - kUsbBase] = 0x10;
  usb_[kEpaControl - kUsbBase + 1] = 0x02;
}

int Rtl2832u::control(uint8_t request_type, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length) {
  const bool write = isWrite(request_type);
  if (length > 0 && !data) return LIBUSB_ERROR_INVALID_PARAM;
  const uint8_t block = static_cast<uint8_t>(index >> 8);
  if (block == kDemod) return controlDemod(write, value, index, data, length);
  if (block == kI2c) return controlI2c(write, static_cast<uint8_t>(value), data, length);

  uint8_t* file = nullptr;
  std::size_t size = 0;
  uint16_t base = 0;
  if (block == kUsb) {
    file = usb_.data(), size = usb_.size(), base = kUsbBase;
  } else if (block == kSystem) {
    file = system_.data(), size = system_.size(), base = kSystemBase;
  } else {
    return LIBUSB_ERROR_PIPE;
  }
  if (value < base || value + length > base + size) return LIBUSB_ERROR_PIPE;
  uint8_t* at = file + (value - base);
  if (!write) {
    for (uint16_t i = 0; i < length; ++i) data[i] = at[i];
    return length;
  }
  for (uint16_t i = 0; i < length; ++i) at[i] = data[i];
  if (block == kUsb && value == kEpaControl && length > 0 && (at[0] & 0x10)) ++fifo_resets_;
  return length;
}

int Rtl2832u::controlDemod(bool write, uint16_t value, uint16_t index, uint8_t* data,
                           uint16_t length) {
  const int page = index & 0x0f;
  const uint8_t address = static_cast<uint8_t>(value >> 8);
  // Page 0x0a is a status page the driver reads after every write.
  if (page == 0x0a && !write) {
    for (uint16_t i = 0; i < length; ++i) data[i] = 0;
    return length;
  }
  if (page > 3 || (value & 0xff) != 0x20 || address + length > 256) return LIBUSB_ERROR_PIPE;
  for (uint16_t i = 0; i < length; ++i) {
    if (write) {
      demod_[page][address + i] = data[i];
    } else {
      data[i] = demod_[page][address + i];
    }
  }
  return length;
}

int Rtl2832u::controlI2c(bool write, uint8_t address, uint8_t* data, uint16_t length) {
  // The EEPROM answers on the bus itself, the tuner only through the
  // demodulator's repeater (page 1, register 1, bit 3); anything else NACKs.
  const bool repeater_on = (demod(1, 0x01) & 0x08) != 0;
  I2cChip* chip = nullptr;
  if (address == kEepromAddress) {
    chip = &eeprom_;
  } else if (tuner_ && address == tuner_address_ && repeater_on) {
    chip = tuner_.get();
  }
  if (!chip) return LIBUSB_ERROR_PIPE;
  if (write) {
    chip->write(data, length);
  } else {
    chip->read(data, length);
  }
  return length;
}

double Rtl2832u::sampleRateHz() const {
  uint32_t ratio = 0;
  for (int i = 0; i < 4; ++i) ratio = (ratio << 8) | demod(1, static_cast<uint8_t>(0x9f + i));
  ratio &= 0x0ffffffcu;
  if (ratio == 0) ratio = kPowerOnRatio;
  return driver_rules::resamplerRateHz(ratio, driver_rules::kRtlXtalHz);
}

bool Rtl2832u::streaming() const {
  return usb_[kEpaControl - kUsbBase] == 0 && usb_[kEpaControl - kUsbBase + 1] == 0;
}

bool Rtl2832u::testMode() const { return demod(0, 0x19) == 0x03; }

double Rtl2832u::ifFrequencyHz() const {
  int32_t value = ((demod(1, 0x19) & 0x3f) << 16) | (demod(1, 0x1a) << 8) | demod(1, 0x1b);
  if (value & 0x200000) value -= 0x400000;  // 22 bits, two's complement
  return -value * static_cast<double>(driver_rules::kRtlXtalHz) / kTwoPow22;
}

// The driver's direct-sampling set-up: I (or Q) ADC alone, without zero IF
// and without the spectrum inversion the R82xx path uses.
bool Rtl2832u::directSampling() const {
  return demod(0, 0x08) == 0x4d && demod(1, 0xb1) == 0x1a && (demod(1, 0x15) & 1) == 0;
}

sim::Scene::View Rtl2832u::view() const {
  sim::Scene::View view;
  view.sample_rate_hz = sampleRateHz();
  if (directSampling()) {
    view.center_hz = ifFrequencyHz();
    view.carriers_visible = true;
  } else if (tuner_) {
    // The DDC takes the IF off what the tuner put out: above the LO for a
    // tuner mixing from below (E4000 with offset tuning), below it where the
    // tuner's LO sits above the band and the spectrum comes inverted (R82xx).
    const auto lo_hz = tuner_->lockedOscillatorHz();
    view.carriers_visible = lo_hz.has_value();
    const bool inverted = (demod(1, 0x15) & 1) != 0;
    view.center_hz = lo_hz.value_or(0.0) + (inverted ? -ifFrequencyHz() : ifFrequencyHz());
  }
  return view;
}

}  // namespace brastovina::usbsim
