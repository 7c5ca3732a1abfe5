// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The tuners on the RTL2832U's I2C bus, as far as the driver sees them: a
// register file it writes and reads back, the identity its probe reads, and
// the PLL status bits its tuning code polls. From the PLL registers the
// driver programmed follows the local oscillator, which places the scene.
// Leaves out every analogue effect (gains, filters, calibration results):
// calibration and status reads come back as a settled chip would answer.
#pragma once

#include <rtl-sdr.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace brastovina::usbsim {

class I2cChip {
 public:
  virtual ~I2cChip() = default;

  // An I2C write: the first byte selects the register, the rest are written
  // from there on, one register each.
  virtual void write(const uint8_t* data, std::size_t length);
  // An I2C read from the selected register on.
  virtual void read(uint8_t* out, std::size_t length);

  // The local oscillator while the PLL is locked; nothing while it is not,
  // or for a tuner whose PLL this emulation does not follow.
  virtual std::optional<double> lockedOscillatorHz() const { return std::nullopt; }

 protected:
  std::array<uint8_t, 256> registers_{};
  uint8_t selected_ = 0;
};

// The tuner chip of a dongle, with its power-on registers, and the 8-bit
// I2C address the driver probes it at; nullptr for the unknown tuner.
std::unique_ptr<I2cChip> makeTuner(rtlsdr_tuner tuner);
uint8_t tunerAddress(rtlsdr_tuner tuner);

}  // namespace brastovina::usbsim
