// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The emulated USB bus: the configured dongles (each an RTL2832U with its
// tuner and its bulk IN endpoint 0x81), the libusb contexts, devices,
// handles and transfers that programs hold, and the timing of the bulk
// stream. One lock guards it all; transfer callbacks run without it, on the
// thread that handles events, as libusb runs them.
//
// The stream: while the endpoint's FIFO is out of reset the chip produces
// two bytes per sample at the resampler's rate, and the submitted transfers
// fill in turn: one completes when its length has been produced after the
// previous one completed (or after it was submitted, when none was waiting:
// the chip's small FIFO drops what nobody waits for). Faults change single
// transfers by their number in the stream.
#pragma once

#include <libusb.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "rtl2832u.h"
#include "usb_config.h"
#include "usbsim_control.h"

struct libusb_context {
  std::deque<libusb_transfer*> ready;  // ended, callbacks not yet run
  int users = 1;                       // libusb_init calls on the default context
};

struct libusb_device {
  libusb_context* context;
  std::size_t dongle;
  uint32_t generation;  // the plug-in the device was listed in
  int references;
};

struct libusb_device_handle {
  libusb_device* device;
  bool claimed = false;
  std::optional<std::chrono::steady_clock::time_point> first_submit;
};

namespace brastovina::usbsim {

using Clock = std::chrono::steady_clock;

class Bus {
 public:
  static Bus& instance();

  // Replaces the configuration; false while a handle is open.
  bool configure(const UsbConfig& config);
  usbsim_counters counters(std::size_t dongle);

  libusb_context* newContext();
  void releaseContext(libusb_context* context);
  libusb_context* defaultContext(bool create);

  ssize_t listDevices(libusb_context* context, libusb_device*** list);
  void reference(libusb_device* device);
  void unreference(libusb_device* device);
  int deviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor);

  int open(libusb_device* device, libusb_device_handle** handle);
  void close(libusb_device_handle* handle);
  int claim(libusb_device_handle* handle, int interface_number);
  int release(libusb_device_handle* handle, int interface_number);
  bool present(libusb_device_handle* handle);
  int stringDescriptor(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                       int length);
  int control(libusb_device_handle* handle, uint8_t request_type, uint8_t request, uint16_t value,
              uint16_t index, unsigned char* data, uint16_t length);

  libusb_transfer* allocateTransfer(int iso_packets);
  void freeTransfer(libusb_transfer* transfer);
  int submit(libusb_transfer* transfer);
  int cancel(libusb_transfer* transfer);
  // Runs the callbacks of the context's transfers that have ended, waiting
  // up to `timeout` for one to end (none: wait without limit); returns at
  // once when *completed is set on entry.
  int handleEvents(libusb_context* context, std::optional<Clock::duration> timeout,
                   const int* completed);

 private:
  struct TransferState;
  struct Dongle;
  static const std::size_t kStateBytes;  // room for a TransferState, aligned

  Bus();
  static TransferState& state(libusb_transfer* transfer);
  libusb_context* contextOf(libusb_device_handle* handle) const;
  bool presentLocked(const libusb_device_handle* handle) const;
  void unplugLocked(Dongle& dongle);
  // Takes the queued transfers `which` picks off the bus; they never end.
  void dropQueuedLocked(const std::function<bool(libusb_transfer*)>& which);
  // Moves what has ended by `now` to the contexts' ready lists; returns the
  // time of the next event of the context (max when there is none).
  Clock::time_point advanceLocked(Clock::time_point now, const libusb_context* context);
  void finishLocked(libusb_transfer* transfer, int status, int length);
  void fill(Dongle& dongle, libusb_transfer* transfer);

  std::mutex mutex_;
  std::condition_variable changed_;
  UsbConfig config_;
  std::vector<std::unique_ptr<Dongle>> dongles_;
  std::vector<libusb_device_handle*> handles_;
  libusb_context* default_context_ = nullptr;
};

}  // namespace brastovina::usbsim
