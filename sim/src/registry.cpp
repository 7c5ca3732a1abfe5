// Enumeration and claiming. The order of checks follows the driver's open:
// find the device, open it (usb_open errors), claim it (busy), then probe
// the tuner and report what it found.
#include "registry.h"

#include "driver_rules.h"
#include "known_devices.h"
#include "libusb_errors.h"

#include <cstdio>
#include <cstring>

namespace brastovina::sim {
namespace {

using driver_abi::kLibusbErrorAccess;
using driver_abi::kLibusbErrorBusy;

}  // namespace

Registry& Registry::instance() {
  static Registry registry(loadConfig());
  return registry;
}

Registry::Registry(Config config) : config_(std::move(config)) { resetDongles(); }

void Registry::resetDongles() {
  claimed_.assign(config_.dongles.size(), false);
  eeproms_.clear();
  for (const DongleConfig& dongle : config_.dongles) {
    eeproms_.push_back(std::make_unique<Eeprom>(defaultEeprom(dongle)));
  }
}

bool Registry::configure(Config config) {
  std::lock_guard lock(mutex_);
  for (bool claimed : claimed_) {
    if (claimed) return false;
  }
  config_ = std::move(config);
  resetDongles();
  return true;
}

uint32_t Registry::deviceCount() {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(config_.dongles.size());
}

const char* Registry::deviceName(uint32_t index) {
  std::lock_guard lock(mutex_);
  if (config_.dongles.empty()) return "";
  // Out of range gives the last dongle's name, as the driver's search loop
  // leaves it.
  if (index >= config_.dongles.size()) return config_.dongles.back().name;
  return config_.dongles[index].name;
}

int Registry::deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) {
  std::lock_guard lock(mutex_);
  // Out of range: 0 and the buffers untouched, as the driver does.
  if (index >= config_.dongles.size()) return 0;
  // A failing usb_open fails here too; a busy interface does not matter.
  const int open_error = config_.faults.open_error;
  if (open_error != 0 && open_error != kLibusbErrorBusy) return open_error;
  copyUsbString(manufacturer, kManufacturerString);
  copyUsbString(product, kProductString);
  copyUsbString(serial, config_.dongles[index].serial.c_str());
  return 0;
}

int Registry::indexBySerial(const char* serial) {
  if (!serial) return -1;
  const uint32_t count = deviceCount();
  if (count == 0) return -2;
  for (uint32_t i = 0; i < count; ++i) {
    char found[kUsbStringBytes];
    if (deviceUsbStrings(i, nullptr, nullptr, found) == 0 && std::strcmp(serial, found) == 0) {
      return static_cast<int>(i);
    }
  }
  return -3;
}

int Registry::open(uint32_t index, std::unique_ptr<Device>& device) {
  std::lock_guard lock(mutex_);
  if (index >= config_.dongles.size()) return -1;
  const int open_error = config_.faults.open_error;
  if (open_error != 0 && open_error != kLibusbErrorBusy) {
    std::fprintf(stderr, "usb_open error %d\n", open_error);
    if (open_error == kLibusbErrorAccess) {
      std::fprintf(stderr,
                   "Please fix the device permissions, e.g. by installing the udev rules file "
                   "rtl-sdr.rules\n");
    }
    return open_error;
  }
  if (open_error == kLibusbErrorBusy || claimed_[index]) {
    std::fprintf(stderr, "usb_claim_interface error %d\n", kLibusbErrorBusy);
    return kLibusbErrorBusy;
  }
  const DongleConfig& dongle = config_.dongles[index];
  device = std::make_unique<Device>(index, dongle, config_.scene, config_.faults, *eeproms_[index]);
  claimed_[index] = true;
  std::fprintf(stderr, "%s\n", driver_rules::tunerFoundMessage(dongle.tuner));
  if (dongle.tuner == RTLSDR_TUNER_UNKNOWN) {
    std::fprintf(stderr, "Enabled direct sampling mode, input 1\n");
  }
  return 0;
}

int Registry::close(std::unique_ptr<Device>& device) {
  if (device->waitForClose() != 0) return -1;
  const uint32_t index = device->index();
  device.reset();
  std::lock_guard lock(mutex_);
  if (index < claimed_.size()) claimed_[index] = false;
  return 0;
}

}  // namespace brastovina::sim
