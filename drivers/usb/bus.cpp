// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "bus.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rules/driver_rules.h"
#include "sim/known_devices.h"

namespace brastovina::usbsim {
namespace {

// Bit 7 of a USB endpoint address marks the device-to-host direction, so this is endpoint 1, IN.
// submit() refuses a transfer for another endpoint.
constexpr uint8_t kBulkInEndpoint = 0x81;
constexpr uint8_t kManufacturerIndex = 1;
constexpr uint8_t kProductIndex = 2;
constexpr uint8_t kSerialIndex = 3;
// Stands for "no deadline". Being the largest time point, it drops out of a std::min with a real
// deadline.
constexpr Clock::time_point kNever = Clock::time_point::max();

// Converts fractional seconds to the clock's own ticks, cutting off what is smaller than a tick;
// 0.004 becomes 4 ms.
Clock::duration seconds(double value) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

}  // namespace

// Kept in front of every libusb_transfer this library hands out, as libusb
// keeps its own bookkeeping there.
struct Bus::TransferState {
  // Moves from kIdle to kQueued in submit(), to kReady in finishLocked(), and back to kIdle in
  // handleEvents() just before delivery. Dropping a transfer also returns it to kIdle, but without
  // a callback.
  enum class Where { kIdle, kQueued, kReady } where = Where::kIdle;
  libusb_context* context = nullptr;
  Clock::time_point submitted;
  Clock::time_point timeout_at = kNever;
  // Status and length wait here until handleEvents() copies them into the public libusb_transfer,
  // so the program sees no result before delivery.
  int status = 0;
  int length = 0;
  uint32_t number = 0;  // in the stream, from 0
  // Set when a transfer completes normally, and tells handleEvents() to fill the buffer. Failed
  // and overflowing transfers clear it.
  bool with_data = false;
  bool test_mode = false;
  // The chip's view as it was when the transfer left the endpoint. The samples are generated
  // later, without the bus lock, when the chip may already be set differently.
  sim::Scene::View view;
  std::size_t dongle = 0;
};

struct Bus::Dongle {
  Dongle(const sim::DongleConfig& dongle, const sim::SceneConfig& scene)
      : identity(dongle), chip(std::make_unique<Rtl2832u>(dongle.tuner)), scene(scene) {}

  sim::DongleConfig identity;
  std::unique_ptr<Rtl2832u> chip;
  // Goes up by one at each unplug. Devices and the handles opened from them carry the value seen
  // when they were listed, so a mismatch means they belong to an earlier plugging-in.
  uint32_t generation = 0;
  const libusb_device_handle* claimed_by = nullptr;
  std::deque<libusb_transfer*> queue;  // submitted, in the order they fill
  // The stream: when the endpoint finished the last transfer, how many
  // have left it since the FIFO's reset, and the reset count seen then.
  Clock::time_point free_at;
  // Transfers that leave through the endpoint count here even if they fail; timed-out and
  // cancelled ones do not. The fault settings are matched against this count plus one.
  uint32_t stream_transfers = 0;
  uint32_t fifo_resets = 0;
  bool streaming = false;
  // Set when the stall first takes hold and kept after it ends, so a timed stall happens once
  // until a FIFO reset or an unplug clears it.
  std::optional<Clock::time_point> stall_started;
  usbsim_counters counters{};

  // Used by the thread delivering this dongle's transfers, outside the bus lock.
  std::mutex scene_mutex;
  sim::Scene scene;
  uint8_t test_counter = 0;
};

// Rounds the state's size up to a multiple of the strictest standard alignment, so that the
// libusb_transfer placed after it is aligned too. With a size of 100 and an alignment of 16, (100
// + 15) / 16 * 16 gives 112.
const std::size_t Bus::kStateBytes = (sizeof(Bus::TransferState) + alignof(std::max_align_t) - 1) /
                                     alignof(std::max_align_t) * alignof(std::max_align_t);

Bus& Bus::instance() {
  // Never destroyed: a program may leave a thread in the event loop when it
  // exits, and the bus must outlive it.
  static Bus* bus = new Bus;
  return *bus;
}

Bus::Bus() { configure(loadUsbConfig()); }

// Replaces the whole set of dongles, and refuses while a handle is open: handles and queued
// transfers refer to dongles by index, and rebuilding would destroy the queues and chips under
// them. On refusal the old configuration stays untouched.
bool Bus::configure(const UsbConfig& config) {
  std::lock_guard lock(mutex_);
  if (!handles_.empty()) return false;
  config_ = config;
  dongles_.clear();
  for (const sim::DongleConfig& dongle : config.model.dongles) {
    dongles_.push_back(std::make_unique<Dongle>(dongle, config.model.scene));
  }
  return true;
}

// An index out of range gives zeroed counters. Time is not advanced here, so a transfer that is
// due but not yet processed is not counted.
usbsim_counters Bus::counters(std::size_t dongle) {
  std::lock_guard lock(mutex_);
  return dongle < dongles_.size() ? dongles_[dongle]->counters : usbsim_counters{};
}

libusb_context* Bus::newContext() { return new libusb_context; }

// The default context is shared, so it is freed only when its user count falls to zero; another
// context is freed at once.
void Bus::releaseContext(libusb_context* context) {
  std::lock_guard lock(mutex_);
  if (context == default_context_) {
    if (--context->users > 0) return;
    default_context_ = nullptr;
  }
  // Transfers the program left behind must not end into a freed context.
  for (libusb_transfer* transfer : context->ready)
    state(transfer).where = TransferState::Where::kIdle;
  // The ready list goes away with the context, but queued transfers sit in the dongles' queues and
  // have to be removed there, or finishLocked() would later push them onto freed memory.
  dropQueuedLocked([&](libusb_transfer* transfer) { return state(transfer).context == context; });
  delete context;
}

// Without create this is a plain lookup that may return null. With create, a repeated call adds a
// user, which a matching releaseContext() takes off again.
libusb_context* Bus::defaultContext(bool create) {
  std::lock_guard lock(mutex_);
  if (!default_context_ && create) {
    default_context_ = new libusb_context;
  } else if (default_context_ && create) {
    ++default_context_->users;
  }
  return default_context_;
}

ssize_t Bus::listDevices(libusb_context* context, libusb_device*** list) {
  std::lock_guard lock(mutex_);
  // One entry more than there are dongles: calloc zeroes it, which leaves the list null-terminated
  // even when there are no dongles.
  auto** devices =
      static_cast<libusb_device**>(std::calloc(dongles_.size() + 1, sizeof(libusb_device*)));
  if (!devices) return LIBUSB_ERROR_NO_MEM;
  for (std::size_t i = 0; i < dongles_.size(); ++i) {
    // The device starts with one reference, owned by the list, and remembers the dongle's present
    // generation so that open() can tell whether it was unplugged since.
    devices[i] = new libusb_device{context, i, dongles_[i]->generation, 1};
  }
  *list = devices;
  return static_cast<ssize_t>(dongles_.size());
}

void Bus::reference(libusb_device* device) {
  std::lock_guard lock(mutex_);
  ++device->references;
}

void Bus::unreference(libusb_device* device) {
  std::lock_guard lock(mutex_);
  if (--device->references == 0) delete device;
}

int Bus::deviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
  std::lock_guard lock(mutex_);
  if (device->dongle >= dongles_.size()) return LIBUSB_ERROR_NO_DEVICE;
  const sim::DongleConfig& identity = dongles_[device->dongle]->identity;
  *descriptor = {};
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  // Versions are binary-coded decimal: 0x0200 reads as USB 2.00.
  descriptor->bcdUSB = 0x0200;
  descriptor->bMaxPacketSize0 = 64;
  descriptor->idVendor = identity.vendor_id;
  descriptor->idProduct = identity.product_id;
  descriptor->bcdDevice = 0x0100;
  descriptor->iManufacturer = kManufacturerIndex;
  descriptor->iProduct = kProductIndex;
  descriptor->iSerialNumber = kSerialIndex;
  descriptor->bNumConfigurations = 1;
  return 0;
}

// A device listed before an unplug is refused, so the program has to list the devices again to
// reach the dongle afterwards.
int Bus::open(libusb_device* device, libusb_device_handle** handle) {
  std::lock_guard lock(mutex_);
  if (device->dongle >= dongles_.size() ||
      dongles_[device->dongle]->generation != device->generation) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  const int open_error = config_.model.faults.open_error;
  // A configured busy error is held back here and returned by claim() instead; other negative
  // values fail the open itself.
  if (open_error < 0 && open_error != LIBUSB_ERROR_BUSY) return open_error;
  // The handle keeps its device alive, so the program may drop the device list while the handle is
  // open. close() gives this reference back.
  ++device->references;
  *handle = new libusb_device_handle{device, false, std::nullopt};
  handles_.push_back(*handle);
  return 0;
}

void Bus::close(libusb_device_handle* handle) {
  // Read before the handle is deleted, because the device is still needed for the final
  // unreference().
  libusb_device* device = handle->device;
  {
    std::lock_guard lock(mutex_);
    Dongle& dongle = *dongles_[device->dongle];
    // Transfers still in flight die with the handle.
    dropQueuedLocked([&](libusb_transfer* transfer) { return transfer->dev_handle == handle; });
    if (dongle.claimed_by == handle) dongle.claimed_by = nullptr;
    handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
    delete handle;
  }
  // unreference() takes mutex_ itself, so it must run after the block above has released the lock.
  unreference(device);
}

int Bus::claim(libusb_device_handle* handle, int interface_number) {
  std::lock_guard lock(mutex_);
  if (!presentLocked(handle)) return LIBUSB_ERROR_NO_DEVICE;
  if (interface_number != 0) return LIBUSB_ERROR_NOT_FOUND;
  Dongle& dongle = *dongles_[handle->device->dongle];
  if (config_.model.faults.open_error == LIBUSB_ERROR_BUSY) return LIBUSB_ERROR_BUSY;
  // Claiming again through the same handle succeeds; a second handle is refused until the first
  // one releases or closes.
  if (dongle.claimed_by && dongle.claimed_by != handle) return LIBUSB_ERROR_BUSY;
  dongle.claimed_by = handle;
  handle->claimed = true;
  return 0;
}

// The claim is cleared even if the dongle was unplugged meanwhile; the return value then reports
// the missing device.
int Bus::release(libusb_device_handle* handle, int interface_number) {
  std::lock_guard lock(mutex_);
  if (interface_number != 0 || !handle->claimed) return LIBUSB_ERROR_NOT_FOUND;
  handle->claimed = false;
  Dongle& dongle = *dongles_[handle->device->dongle];
  if (dongle.claimed_by == handle) dongle.claimed_by = nullptr;
  return presentLocked(handle) ? 0 : LIBUSB_ERROR_NO_DEVICE;
}

bool Bus::present(libusb_device_handle* handle) {
  std::lock_guard lock(mutex_);
  // Nothing runs in the background to move simulated time, so an unplug that is already due has to
  // be carried out before the answer is given.
  advanceLocked(Clock::now(), nullptr);
  return presentLocked(handle);
}

int Bus::stringDescriptor(libusb_device_handle* handle, uint8_t index, unsigned char* data,
                          int length) {
  std::lock_guard lock(mutex_);
  advanceLocked(Clock::now(), nullptr);
  if (!presentLocked(handle)) return LIBUSB_ERROR_NO_DEVICE;
  if (!data || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
  const sim::DongleConfig& identity = dongles_[handle->device->dongle]->identity;
  const char* text = nullptr;
  switch (index) {
    case kManufacturerIndex: text = sim::kManufacturerString; break;
    case kProductIndex: text = sim::kProductString; break;
    case kSerialIndex: text = identity.serial.c_str(); break;
    default: return LIBUSB_ERROR_PIPE;
  }
  // One byte is kept for the terminating zero. A text of 10 characters with a length of 8 copies
  // 7, ends with a zero at data[7] and returns 7; a length of 1 gives an empty string and 0.
  const int copied = std::min<int>(static_cast<int>(std::strlen(text)), length - 1);
  std::memcpy(data, text, static_cast<std::size_t>(copied));
  data[copied] = 0;
  return copied;
}

int Bus::control(libusb_device_handle* handle, uint8_t request_type, uint8_t request,
                 uint16_t value, uint16_t index, unsigned char* data, uint16_t length) {
  std::lock_guard lock(mutex_);
  // Transfers due before this request must finish under the chip's old settings, so time is
  // brought up to date before the chip changes.
  advanceLocked(Clock::now(), nullptr);
  if (!presentLocked(handle)) return LIBUSB_ERROR_NO_DEVICE;
  if ((request_type & LIBUSB_REQUEST_TYPE_VENDOR) == 0 || request != 0) return LIBUSB_ERROR_PIPE;
  Dongle& dongle = *dongles_[handle->device->dongle];
  const int result = dongle.chip->control(request_type, value, index, data, length);
  // A new FIFO reset or the stream's start restarts the stream's clock.
  advanceLocked(Clock::now(), nullptr);
  // A sleeping handleEvents() worked out its wake time from the old rate and streaming state, and
  // has to compute it again.
  changed_.notify_all();
  return result;
}

// Steps back from the public pointer to the state in front of it. This is valid only for transfers
// made by allocateTransfer().
Bus::TransferState& Bus::state(libusb_transfer* transfer) {
  return *reinterpret_cast<TransferState*>(reinterpret_cast<char*>(transfer) - kStateBytes);
}

libusb_transfer* Bus::allocateTransfer(int iso_packets) {
  if (iso_packets < 0) return nullptr;
  const std::size_t bytes =
      kStateBytes + sizeof(libusb_transfer) +
      static_cast<std::size_t>(iso_packets) * sizeof(libusb_iso_packet_descriptor);
  // The block holds the state, then the transfer with its iso packet descriptors. Zeroed memory
  // leaves the transfer's callback and buffer null, while the state is constructed in place
  // because its fields have defaults of their own.
  char* memory = static_cast<char*>(std::calloc(1, bytes));
  if (!memory) return nullptr;
  new (memory) TransferState;
  auto* transfer = reinterpret_cast<libusb_transfer*>(memory + kStateBytes);
  transfer->num_iso_packets = iso_packets;
  return transfer;
}

void Bus::freeTransfer(libusb_transfer* transfer) {
  if (!transfer) return;
  {
    // Freeing a transfer in flight is the caller's fault; it must at least
    // not leave a dangling pointer on the bus.
    std::lock_guard lock(mutex_);
    TransferState& s = state(transfer);
    if (s.where == TransferState::Where::kQueued) {
      dropQueuedLocked([&](libusb_transfer* queued) { return queued == transfer; });
    } else if (s.where == TransferState::Where::kReady && s.context) {
      auto& ready = s.context->ready;
      ready.erase(std::remove(ready.begin(), ready.end(), transfer), ready.end());
    }
  }
  // The state was constructed in place inside calloc memory, so it is destroyed by hand and the
  // block is freed from its true start, not from the pointer the program holds.
  state(transfer).~TransferState();
  std::free(reinterpret_cast<char*>(transfer) - kStateBytes);
}

// Takes matching transfers off the queues without finishing them, so their callbacks do not run.
// Ready transfers are not looked at. The caller must hold mutex_.
void Bus::dropQueuedLocked(const std::function<bool(libusb_transfer*)>& which) {
  for (auto& dongle : dongles_) {
    auto& queue = dongle->queue;
    for (auto it = queue.begin(); it != queue.end();) {
      if (which(*it)) {
        state(*it).where = TransferState::Where::kIdle;
        it = queue.erase(it);
      } else {
        ++it;
      }
    }
  }
}

libusb_context* Bus::contextOf(libusb_device_handle* handle) const {
  return handle->device->context;
}

bool Bus::presentLocked(const libusb_device_handle* handle) const {
  const libusb_device* device = handle->device;
  return device->dongle < dongles_.size() &&
         dongles_[device->dongle]->generation == device->generation;
}

// Checks come before any change, so a refused transfer keeps its state. The caller gets the result
// later, through handleEvents() on the context of the handle's device.
int Bus::submit(libusb_transfer* transfer) {
  if (!transfer || !transfer->dev_handle) return LIBUSB_ERROR_INVALID_PARAM;
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  advanceLocked(now, nullptr);
  TransferState& s = state(transfer);
  if (s.where != TransferState::Where::kIdle) return LIBUSB_ERROR_BUSY;
  libusb_device_handle* handle = transfer->dev_handle;
  if (!presentLocked(handle)) return LIBUSB_ERROR_NO_DEVICE;
  if (transfer->type != LIBUSB_TRANSFER_TYPE_BULK) return LIBUSB_ERROR_NOT_SUPPORTED;
  if (transfer->endpoint != kBulkInEndpoint || transfer->length < 0) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  // Starts the countdown for the unplug fault, which runs from the handle's first accepted
  // transfer and not from open().
  if (!handle->first_submit) handle->first_submit = now;
  s.where = TransferState::Where::kQueued;
  s.context = contextOf(handle);
  s.dongle = handle->device->dongle;
  s.submitted = now;
  // A timeout of 0 means none, as in libusb.
  s.timeout_at = transfer->timeout ? now + std::chrono::milliseconds(transfer->timeout) : kNever;
  dongles_[s.dongle]->queue.push_back(transfer);
  changed_.notify_all();
  return 0;
}

// Only a queued transfer can be cancelled; one that has become due is finished by the advance
// first and gives LIBUSB_ERROR_NOT_FOUND. Success means the cancellation is on its way: the
// callback still comes through handleEvents().
int Bus::cancel(libusb_transfer* transfer) {
  if (!transfer) return LIBUSB_ERROR_INVALID_PARAM;
  std::lock_guard lock(mutex_);
  advanceLocked(Clock::now(), nullptr);
  TransferState& s = state(transfer);
  if (s.where != TransferState::Where::kQueued) return LIBUSB_ERROR_NOT_FOUND;
  auto& queue = dongles_[s.dongle]->queue;
  queue.erase(std::remove(queue.begin(), queue.end(), transfer), queue.end());
  ++dongles_[s.dongle]->counters.cancelled;
  finishLocked(transfer, LIBUSB_TRANSFER_CANCELLED, 0);
  changed_.notify_all();
  return 0;
}

// Records the result and hands the transfer to its context's ready list. Taking it off the
// dongle's queue is left to the caller, and s.context must have been set by submit().
void Bus::finishLocked(libusb_transfer* transfer, int status, int length) {
  TransferState& s = state(transfer);
  s.where = TransferState::Where::kReady;
  s.status = status;
  s.length = length;
  s.context->ready.push_back(transfer);
}

void Bus::unplugLocked(Dongle& dongle) {
  for (libusb_transfer* transfer : dongle.queue) {
    ++dongle.counters.lost;
    finishLocked(transfer, LIBUSB_TRANSFER_NO_DEVICE, 0);
  }
  dongle.queue.clear();
  // From here on presentLocked() fails for handles and devices of the old generation, even though
  // the dongle is back on the bus.
  ++dongle.generation;
  ++dongle.counters.unplugs;
  // Plugged in again at once, in its power-on state.
  dongle.chip = std::make_unique<Rtl2832u>(dongle.identity.tuner);
  dongle.claimed_by = nullptr;
  dongle.streaming = false;
  dongle.stall_started.reset();
}

// Brings the simulation up to the given time: unplugs, then timeouts, then transfers leaving the
// endpoint. It returns the earliest moment at which something further is due for the given
// context, or for any context when null, and kNever if nothing is. The caller must hold mutex_.
Clock::time_point Bus::advanceLocked(Clock::time_point now, const libusb_context* context) {
  const sim::FaultConfig& model_faults = config_.model.faults;
  const UsbFaults& faults = config_.faults;
  Clock::time_point next = kNever;

  // Unplugs come before the loop over the dongles, since they replace the chip that loop refers
  // to. A handle triggers this once: afterwards its generation no longer matches and it is
  // skipped.
  if (model_faults.unplug_after_ms > 0) {
    for (libusb_device_handle* handle : handles_) {
      if (!handle->first_submit || !presentLocked(handle)) continue;
      const auto unplug_at =
          *handle->first_submit + std::chrono::milliseconds(model_faults.unplug_after_ms);
      if (now >= unplug_at) {
        unplugLocked(*dongles_[handle->device->dongle]);
      } else if (!context || contextOf(handle) == context) {
        next = std::min(next, unplug_at);
      }
    }
  }

  for (auto& owned : dongles_) {
    Dongle& dongle = *owned;
    Rtl2832u& chip = *dongle.chip;
    if (chip.fifoResets() != dongle.fifo_resets) {
      dongle.fifo_resets = chip.fifoResets();
      dongle.stream_transfers = 0;
      dongle.stall_started.reset();
    }
    if (chip.streaming() != dongle.streaming) {
      dongle.streaming = chip.streaming();
      // The endpoint's clock starts when streaming is switched on, so the time spent stopped does
      // not count as data already received.
      dongle.free_at = now;
    }
    // Transfers whose own timeout ran out, wherever they wait.
    for (auto it = dongle.queue.begin(); it != dongle.queue.end();) {
      TransferState& s = state(*it);
      // A timed-out transfer takes no number in the stream and leaves free_at alone. This runs
      // before the streaming check, so timeouts also work while the stream is stopped or stalled.
      if (s.timeout_at <= now) {
        ++dongle.counters.failed;
        finishLocked(*it, LIBUSB_TRANSFER_TIMED_OUT, 0);
        it = dongle.queue.erase(it);
      } else {
        if (!context || s.context == context) next = std::min(next, s.timeout_at);
        ++it;
      }
    }
    if (!dongle.streaming) continue;

    // A sample is two bytes. At 2,048,000 samples per second that is 4,096,000 bytes per second,
    // so a transfer of 16,384 bytes takes 4 ms.
    const double bytes_per_second = 2.0 * chip.sampleRateHz();
    // Transfers finish strictly in queue order, so the first one not yet due ends the loop. One
    // call can finish several if much time has passed.
    while (!dongle.queue.empty()) {
      libusb_transfer* head = dongle.queue.front();
      TransferState& s = state(head);
      const uint32_t number = dongle.stream_transfers;  // from 0
      const uint32_t ordinal = number + 1;              // from 1, as the faults count
      if (faults.stall_at != 0 && ordinal >= faults.stall_at) {
        if (!dongle.stall_started) dongle.stall_started = now;
        const auto stall_end = *dongle.stall_started + std::chrono::milliseconds(faults.stall_ms);
        // A length of 0 stalls without end: no wake time is set, and a FIFO reset, an unplug or
        // the transfers' own timeouts are what still move things.
        if (faults.stall_ms == 0) break;
        if (now < stall_end) {
          if (!context || s.context == context) next = std::min(next, stall_end);
          break;
        }
        // Without this, the time spent stalled would count as filling time and the waiting
        // transfers would all seem overdue at once.
        dongle.free_at = std::max(dongle.free_at, stall_end);
      }
      // Filling starts when the endpoint is free and the transfer has been submitted, whichever is
      // later, so an empty queue costs time.
      Clock::time_point due = std::max(s.submitted, dongle.free_at);
      if (model_faults.pacing) due += seconds(head->length / bytes_per_second);
      if (faults.slow_every != 0 && ordinal % faults.slow_every == 0) {
        due += std::chrono::milliseconds(faults.slow_ms);
      }
      if (due > now) {
        if (!context || s.context == context) next = std::min(next, due);
        break;
      }
      dongle.queue.pop_front();
      // Set to the due time and not to now, so a late wake-up does not slow the stream. With 4 ms
      // transfers queued and free_at at 100 ms, a call at 109 ms finishes those due at 104 and
      // 108, and the next is still due at 112.
      dongle.free_at = due;
      ++dongle.stream_transfers;
      s.number = number;
      s.test_mode = chip.testMode();
      s.view = chip.view();
      // With fail_at 5 and fail_count 3, transfers 5, 6 and 7 fail; fail_every 10 also fails the
      // 10th, the 20th and so on. Zero switches either rule off.
      const bool failed = (faults.fail_at != 0 && ordinal >= faults.fail_at &&
                           ordinal < faults.fail_at + faults.fail_count) ||
                          (faults.fail_every != 0 && ordinal % faults.fail_every == 0);
      const auto length = static_cast<int>(
          sim::transferLength(model_faults, ordinal, static_cast<uint32_t>(head->length)));
      if (failed) {
        ++dongle.counters.failed;
        s.with_data = false;
        finishLocked(head, faults.fail_status, 0);
      } else if (head->length % driver_rules::kUsbPacketBytes != 0) {
        // The last packet would not fit: the host controller reports overflow.
        ++dongle.counters.failed;
        s.with_data = false;
        finishLocked(head, LIBUSB_TRANSFER_OVERFLOW, 0);
      } else {
        ++dongle.counters.completed;
        if (length < head->length) ++dongle.counters.short_ones;
        s.with_data = true;
        finishLocked(head, LIBUSB_TRANSFER_COMPLETED, length);
      }
    }
  }
  // Work is already waiting for this context, so the caller must not sleep.
  if (context && !context->ready.empty()) next = now;
  return next;
}

// Writes the samples into the program's buffer from the state saved at completion. scene_mutex
// keeps threads of different contexts from using the dongle's scene and test counter at the same
// time.
void Bus::fill(Dongle& dongle, libusb_transfer* transfer) {
  TransferState& s = state(transfer);
  uint8_t* out = transfer->buffer;
  const auto bytes = static_cast<std::size_t>(s.length);
  if (!out || bytes == 0) return;
  std::lock_guard lock(dongle.scene_mutex);
  sim::fillTransfer(out, bytes, s.test_mode, dongle.test_counter, dongle.scene, s.view,
                    config_.model.faults.sequence, s.number);
}

// Waits until the context has finished transfers or the timeout runs out, then delivers them on
// the calling thread. No timeout means waiting as long as it takes; a timeout of zero advances
// once and returns if nothing is ready.
int Bus::handleEvents(libusb_context* context, std::optional<Clock::duration> timeout,
                      const int* completed) {
  if (completed && *completed) return 0;
  std::deque<libusb_transfer*> ended;
  {
    std::unique_lock lock(mutex_);
    const Clock::time_point deadline = timeout ? Clock::now() + *timeout : kNever;
    while (true) {
      const Clock::time_point now = Clock::now();
      const Clock::time_point next = advanceLocked(now, context);
      if (!context->ready.empty()) break;
      if (now >= deadline) return 0;
      const Clock::time_point wake = std::min(next, deadline);
      if (wake == kNever) {
        // Nothing is scheduled, so only a notification from submit(), cancel() or control() can
        // bring something new.
        changed_.wait(lock);
      } else {
        changed_.wait_until(lock, wake);
      }
    }
    // Taking the whole list under the lock keeps another thread on the same context from
    // delivering these transfers again.
    ended.swap(context->ready);
    // Must come before the callbacks, because submit() rejects a transfer that is not idle and
    // callbacks commonly resubmit their own.
    for (libusb_transfer* transfer : ended) state(transfer).where = TransferState::Where::kIdle;
  }
  for (libusb_transfer* transfer : ended) {
    TransferState& s = state(transfer);
    if (s.with_data) fill(*dongles_[s.dongle], transfer);
    s.with_data = false;
    transfer->status = static_cast<libusb_transfer_status>(s.status);
    transfer->actual_length = s.length;
    // Called without mutex_, so the callback may submit, cancel or free. It may have freed the
    // transfer, so neither the transfer nor its state is touched afterwards.
    if (transfer->callback) transfer->callback(transfer);
  }
  return 0;
}

}  // namespace brastovina::usbsim
