// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The RTL2832U as its USB control interface shows it: vendor requests that
// read and write the USB, system and demodulator register blocks and the
// I2C bus (the EEPROM, and the tuner behind the demodulator's I2C repeater).
// From what the driver wrote follow the stream's parameters: the sample rate
// of the resampler ratio, the DDC's IF, direct sampling, test mode, and
// whether the bulk endpoint's FIFO is held in reset.
//
// Not thread-safe: its owner serialises the calls. Leaves out the
// demodulator's DVB-T side, IR, and the analogue effect of any setting other
// than frequency and rate.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sim/config.h"
#include "sim/scene.h"
#include "tuner_chips.h"

namespace brastovina::usbsim {

class Rtl2832u {
 public:
  explicit Rtl2832u(rtlsdr_tuner tuner);  // in its power-on state

  // A vendor control transfer (bRequest 0). Returns the bytes moved, or
  // LIBUSB_ERROR_PIPE where the chip stalls the request (a NACK on I2C, an
  // unknown block).
  int control(uint8_t request_type, uint16_t value, uint16_t index, uint8_t* data, uint16_t length);

  // The rate the resampler runs at: crystal * 2^22 / ratio.
  double sampleRateHz() const;
  // Whether the bulk endpoint delivers: its FIFO is out of reset.
  bool streaming() const;
  // Counts the FIFO resets; a stream's transfers are numbered from one.
  uint32_t fifoResets() const { return fifo_resets_; }
  bool testMode() const;
  // How the scene is seen now (rate, centre, whether carriers are visible).
  sim::Scene::View view() const;

 private:
  // An erased EEPROM: every byte reads 0xff until the driver writes it.
  class Eeprom : public I2cChip {
   public:
    Eeprom() { registers_.fill(0xff); }
  };

  int controlDemod(bool write, uint16_t value, uint16_t index, uint8_t* data, uint16_t length);
  int controlI2c(bool write, uint8_t address, uint8_t* data, uint16_t length);
  double ifFrequencyHz() const;
  bool directSampling() const;
  uint8_t demod(int page, uint8_t address) const { return demod_[page][address]; }

  std::array<std::array<uint8_t, 256>, 4> demod_{};  // pages 0-3
  std::array<uint8_t, 0x200> usb_{};                 // 0x2000-0x21ff
  std::array<uint8_t, 0x100> system_{};              // 0x3000-0x30ff
  Eeprom eeprom_;
  std::unique_ptr<I2cChip> tuner_;
  uint8_t tuner_address_;
  uint32_t fifo_resets_ = 0;
};

}  // namespace brastovina::usbsim
