// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Device: the dongle's part of the settings, and identity. The contract's
// settings device decides the driver's order of side effects; what it meets
// here is the simulated dongle's registers and a typical part's PLL. A lost
// device fails its register writes with -4 as the driver reports them.
#include "device.h"

#include "contract/libusb_errors.h"
#include "known_devices.h"
#include "rules/driver_rules.h"

#include <cstdio>
#include <cstring>

namespace brastovina::sim {
namespace {

namespace rules = driver_rules;

using driver_abi::kLibusbErrorNoDevice;

// A failed register write, as the driver reports it for a lost device.
int writeFailure(int result) {
  std::fprintf(stderr, "rtlsdr_demod_write_reg failed with %d\n", kLibusbErrorNoDevice);
  return result;
}

}  // namespace

int automaticGain(rtlsdr_tuner tuner) {
  const rules::GainTable table = rules::gainTable(tuner);
  return table.values[table.count / 2];
}

Eeprom defaultEeprom(const DongleConfig& dongle) {
  Eeprom image;
  image.fill(0xff);
  const uint8_t header[] = {0x28,
                            0x32,
                            static_cast<uint8_t>(dongle.vendor_id & 0xff),
                            static_cast<uint8_t>(dongle.vendor_id >> 8),
                            static_cast<uint8_t>(dongle.product_id & 0xff),
                            static_cast<uint8_t>(dongle.product_id >> 8),
                            0xa5,  // a serial number is present
                            0x16,
                            0x02};
  std::size_t position = 0;
  for (uint8_t byte : header) image[position++] = byte;
  // USB string descriptors: length, type 3, UTF-16LE text.
  for (const char* text : {kManufacturerString, kProductString, dongle.serial.c_str()}) {
    const std::size_t chars = std::strlen(text);
    image[position++] = static_cast<uint8_t>(2 + 2 * chars);
    image[position++] = 0x03;
    for (std::size_t i = 0; i < chars; ++i) {
      image[position++] = static_cast<uint8_t>(text[i]);
      image[position++] = 0x00;
    }
  }
  return image;
}

Device::Device(uint32_t index, DongleConfig dongle, const SceneConfig& scene, FaultConfig faults,
               Eeprom& eeprom, LostHandler on_lost)
    : SettingsDevice(dongle.tuner),
      index_(index),
      dongle_(std::move(dongle)),
      faults_(faults),
      on_lost_(std::move(on_lost)),
      eeprom_(eeprom),
      hardware_gain_tenth_db_(automaticGain(dongle_.tuner)),
      mode_register_(kModeNeither),
      scene_(scene) {}

// Marks the device lost once its unplug time has come, wherever the caller
// is; a pulled dongle is gone for every call, not only for reads.
bool Device::presentLocked() {
  if (!lost_) {
    const auto unplug_at = unplugTimeLocked();
    if (unplug_at && Clock::now() >= *unplug_at) {
      lost_ = true;
      async_state_ = AsyncState::kCanceling;  // the driver's state stays there until close
      changed_.notify_all();
      if (on_lost_) on_lost_(*this);
    }
  }
  return !lost_;
}

int Device::registerWrites() { return presentLocked() ? 0 : writeFailure(-1); }

rules::TuneOutcome Device::tune(uint32_t tuner_frequency_hz, uint32_t if_hz,
                                uint32_t tuner_xtal_hz) {
  rules::TuneOutcome outcome =
      rules::tuneTuner(dongle_.tuner, tuner_frequency_hz, if_hz, tuner_xtal_hz,
                       rules::typicalPartLocks(dongle_.tuner, tuner_frequency_hz, if_hz));
  locked_ = outcome.locked;
  return outcome;
}

// Its gain settings return to their defaults, while the stored gain value
// goes stale.
void Device::tunerReinitialised() {
  manual_gain_ = false;
  hardware_gain_tenth_db_ = automaticGain(dongle_.tuner);
}

void Device::say(const std::string& text) { std::fputs(text.c_str(), stderr); }

int Device::applySetting(Setting setting, int64_t value, int64_t /*detail*/) {
  switch (setting) {
    case Setting::kTunerGain:
      hardware_gain_tenth_db_ = rules::appliedGain(dongle_.tuner, static_cast<int>(value));
      // The R82xx code turns its AGC off whenever a gain is set.
      if (rules::isR82xx(dongle_.tuner)) manual_gain_ = true;
      return 0;
    case Setting::kTunerGainMode:
      manual_gain_ = value != 0;
      // Switching an R82xx to manual programs its lowest gain until one is set.
      if (manual_gain_ && rules::isR82xx(dongle_.tuner)) {
        hardware_gain_tenth_db_ = rules::gainTable(dongle_.tuner).values[0];
      }
      return 0;
    case Setting::kAgcMode: mode_register_ = value ? kModeAgcOn : kModeNeither; return 0;
    case Setting::kTestMode: mode_register_ = value ? kModeTestOn : kModeNeither; return 0;
    default:
      // The rest lives in the settings model alone; the scene has no
      // antenna for the bias tee to power.
      return 0;
  }
}

int Device::usbStrings(char* manufacturer, char* product, char* serial) {
  std::lock_guard lock(mutex_);
  // A lost device cannot answer string requests; the driver returns 0 with
  // the buffers cleared.
  const bool present = presentLocked();
  rules::copyUsbString(manufacturer, present ? kManufacturerString : "");
  rules::copyUsbString(product, present ? kProductString : "");
  rules::copyUsbString(serial, present ? dongle_.serial.c_str() : "");
  return 0;
}

int Device::readEeprom(uint8_t* data, uint8_t offset, uint16_t length) {
  std::lock_guard lock(mutex_);
  if (length + offset > static_cast<int>(eeprom_.size())) return -2;
  if (!presentLocked()) return -3;
  if (length > 0 && !data) return -1;
  std::memcpy(data, eeprom_.data() + offset, length);
  // The driver returns its last one-byte I2C transfer's count, not 0.
  return 1;
}

int Device::writeEeprom(const uint8_t* data, uint8_t offset, uint16_t length) {
  std::lock_guard lock(mutex_);
  if (length + offset > static_cast<int>(eeprom_.size())) return -2;
  if (!presentLocked()) return -3;
  if (length > 0 && !data) return -1;
  std::memcpy(eeprom_.data() + offset, data, length);
  return 0;
}

}  // namespace brastovina::sim
