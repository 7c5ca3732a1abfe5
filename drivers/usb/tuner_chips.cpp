// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Register files of the tuners, with what each driver reads back: the chip
// id at the probe address, the R82xx's bit-reversed status bytes (always
// read from register 0 on) and the PLL lock bits. The E4000 locks where a
// typical part does (the driver rules' model), at the oscillator the
// registers program.
#include "tuner_chips.h"

#include <cmath>
#include <cstdint>

#include "rules/driver_rules.h"

namespace brastovina::usbsim {
namespace {

constexpr double kPllFractionSteps = 65536.0;

uint8_t reverseBits(uint8_t byte) {
  uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (byte & (1u << bit)) reversed |= static_cast<uint8_t>(0x80u >> bit);
  }
  return reversed;
}

// R820T and R828D. The PLL: VCO = 2 * xtal * (nint + sdm / 65536), with
// nint = 4 * ni + si + 13 from register 0x14 and sdm from 0x15/0x16; the LO
// is the VCO divided by 2^(1 + register 0x10 bits 5-7).
class R82xx : public I2cChip {
 public:
  R82xx(rtlsdr_tuner tuner) : tuner_(tuner) { registers_[0] = kChipId; }

  void read(uint8_t* out, std::size_t length) override {
    // The chip answers from register 0 whatever was selected, bit-reversed;
    // the driver's probe reads byte 0 raw.
    for (std::size_t i = 0; i < length; ++i) {
      uint8_t value = 0;
      switch (i) {
        case 0: value = kChipId; break;
        case 2: value = reverseBits(lockedOscillatorHz() ? kLockBit : 0); break;
        // VCO fine tune at the driver's reference value, so it keeps the
        // divider it computed.
        case 4: value = reverseBits(tuner_ == RTLSDR_TUNER_R828D ? 0x10 : 0x20); break;
        default: value = reverseBits(i < registers_.size() ? registers_[i] : 0); break;
      }
      out[i] = value;
    }
  }

  std::optional<double> lockedOscillatorHz() const override {
    const double xtal_hz = driver_rules::defaultTunerXtal(tuner_);
    const uint8_t pll = registers_[0x14];
    const unsigned nint = 4u * (pll & 0x3fu) + (pll >> 6) + 13u;
    const unsigned sdm = registers_[0x15] | (registers_[0x16] << 8);
    const double vco_hz = 2.0 * xtal_hz * (nint + sdm / kPllFractionSteps);
    const double divider = static_cast<double>(2u << ((registers_[0x10] >> 5) & 7u));
    // The VCO range the driver's divider choice aims at.
    if (vco_hz < 1.75e9 || vco_hz > 3.6e9) return std::nullopt;
    return vco_hz / divider;
  }

 private:
  static constexpr uint8_t kChipId = 0x69;
  static constexpr uint8_t kLockBit = 0x40;
  const rtlsdr_tuner tuner_;
};

// E4000: VCO = xtal * (z + x / 65536) from registers 0x09-0x0b, LO = VCO / R
// with R chosen by register 0x0d; register 0x07 bit 0 reports the lock.
class E4000 : public I2cChip {
 public:
  E4000() { registers_[0x02] = 0x40; }

  void read(uint8_t* out, std::size_t length) override {
    I2cChip::read(out, length);
    if (length > 0 && static_cast<uint8_t>(selected_ - length) == kSynth1) {
      out[0] = static_cast<uint8_t>((out[0] & ~1u) | (lockedOscillatorHz() ? 1u : 0u));
    }
  }

  std::optional<double> lockedOscillatorHz() const override {
    const double vco_hz =
        driver_rules::kRtlXtalHz *
        (registers_[0x09] + (registers_[0x0a] | (registers_[0x0b] << 8)) / kPllFractionSteps);
    const double lo_hz = vco_hz / multiplier(registers_[0x0d]);
    if (lo_hz <= 0 || lo_hz > 4.0e9) return std::nullopt;
    // The PLL's fraction floors; the silicon's limits are not that sharp.
    const auto nearest_khz = static_cast<uint32_t>(std::lround(lo_hz / 1000.0) * 1000);
    if (!driver_rules::typicalPartLocks(RTLSDR_TUNER_E4000, nearest_khz, 0)) {
      return std::nullopt;
    }
    return lo_hz;
  }

 private:
  static constexpr uint8_t kSynth1 = 0x07;

  // The R of each value the driver writes to register 0x0d (its PLL table).
  static int multiplier(uint8_t synth7) {
    switch (synth7) {
      case 0x0f: return 48;
      case 0x0e: return 40;
      case 0x0d: return 32;
      case 0x0c: return 24;
      case 0x0b: return 16;
      case 0x0a: return 12;
      case 0x09: return 8;
      case 0x03: return 8;
      case 0x02: return 6;
      case 0x01: return 4;
      default: return 2;
    }
  }
};

// The Fitipower and FCI tuners: found by their id, their PLLs not followed.
class IdentifiedOnly : public I2cChip {
 public:
  IdentifiedOnly(uint8_t id_register, uint8_t id) { registers_[id_register] = id; }
};

}  // namespace

void I2cChip::write(const uint8_t* data, std::size_t length) {
  if (length == 0) return;
  selected_ = data[0];
  for (std::size_t i = 1; i < length; ++i) registers_[selected_++] = data[i];
}

void I2cChip::read(uint8_t* out, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[i] = registers_[selected_++];
}

std::unique_ptr<I2cChip> makeTuner(rtlsdr_tuner tuner) {
  switch (tuner) {
    case RTLSDR_TUNER_R820T:
    case RTLSDR_TUNER_R828D: return std::make_unique<R82xx>(tuner);
    case RTLSDR_TUNER_E4000: return std::make_unique<E4000>();
    case RTLSDR_TUNER_FC0012: return std::make_unique<IdentifiedOnly>(0x00, 0xa1);
    case RTLSDR_TUNER_FC0013: return std::make_unique<IdentifiedOnly>(0x00, 0xa3);
    case RTLSDR_TUNER_FC2580: return std::make_unique<IdentifiedOnly>(0x01, 0x56);
    default: return nullptr;
  }
}

uint8_t tunerAddress(rtlsdr_tuner tuner) {
  switch (tuner) {
    case RTLSDR_TUNER_R820T: return 0x34;
    case RTLSDR_TUNER_R828D: return 0x74;
    case RTLSDR_TUNER_E4000: return 0xc8;
    case RTLSDR_TUNER_FC0012:
    case RTLSDR_TUNER_FC0013: return 0xc6;
    case RTLSDR_TUNER_FC2580: return 0xac;
    default: return 0;
  }
}

}  // namespace brastovina::usbsim
