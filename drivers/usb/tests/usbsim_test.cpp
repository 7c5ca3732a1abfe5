// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The emulated bus through the libusb API, as a driver uses it, without the
// driver: enumeration and descriptors, open and claim, register access, and
// the bulk stream with its pacing, numbering, cancel and event semantics and
// each configured fault. Plus the configuration's keys. Timing is checked
// only where the emulation guarantees it (never ahead of the sample clock),
// never as a tight bound.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "usb_config.h"
#include "usbsim_control.h"

namespace brastovina::usbsim {
namespace {

using Clock = std::chrono::steady_clock;

// The direction bit is what the chip's read/write decision rests on: 0x40 for writes, 0xc0 for
// reads.
constexpr uint8_t kVendorOut = LIBUSB_REQUEST_TYPE_VENDOR | LIBUSB_ENDPOINT_OUT;
constexpr uint8_t kVendorIn = LIBUSB_REQUEST_TYPE_VENDOR | LIBUSB_ENDPOINT_IN;
// A whole number of 512-byte packets (32), as a bulk length must be here to avoid an overflow.
constexpr int kTransferBytes = 16384;

// Two rules beyond the plain keys: BRASTOVINA_USB_FAIL_COUNT overrides the file's fail_count (3,
// not 1), while BRASTOVINA_SIM_FAIL_AT carries another prefix and must leave fail_at at 7.
TEST(UsbConfig, KeysOfBothEditionsFromFileAndEnvironment) {
  std::ostringstream diagnostics;
  const std::map<std::string, std::string> environment = {{"BRASTOVINA_USB_FAIL_COUNT", "3"},
                                                          {"BRASTOVINA_SIM_FAIL_AT", "99"}};
  const UsbConfig config = parseUsbConfig(
      "dongle0_tuner = E4000\nunplug_after_ms = 250\nfail_at = 7\nfail_count = 1\nfail_every = 40\n"
      "fail_status = stall\nstall_at = 4\nstall_ms = 30\nslow_every = 5\nslow_ms = 9\n",
      [&](const char* name) -> const char* {
        // Null means the variable is not set; the pointer stays valid because the map outlives the
        // parse.
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_EQ(config.model.dongles.at(0).tuner, RTLSDR_TUNER_E4000);
  EXPECT_EQ(config.model.faults.unplug_after_ms, 250u);
  EXPECT_EQ(config.faults.fail_at, 7u);
  EXPECT_EQ(config.faults.fail_count, 3u) << "the variable overrides the file";
  EXPECT_EQ(config.faults.fail_every, 40u);
  EXPECT_EQ(config.faults.fail_status, LIBUSB_TRANSFER_STALL);
  EXPECT_EQ(config.faults.stall_at, 4u);
  EXPECT_EQ(config.faults.stall_ms, 30u);
  EXPECT_EQ(config.faults.slow_every, 5u);
  EXPECT_EQ(config.faults.slow_ms, 9u);
}

TEST(UsbConfig, BadValuesAndKeysAreNamedAndLeaveTheDefaults) {
  const struct {
    const char* line;
    const char* diagnostic;
  } cases[] = {
      {"fail_status = broken",
       "bad value 'broken' for fail_status (expected error, timed_out, stall, "
       "no_device or overflow); using the default, fail_status = error"},
      {"fail_count = 0", "bad value '0' for fail_count"},
      {"stall_ms = -1", "bad value '-1' for stall_ms"},
      // The driver ignores the buffer reset's result: no such fault here.
      {"reset_error = -1", "unknown key 'reset_error'"},
  };
  for (const auto& c : cases) {
    std::ostringstream diagnostics;
    const UsbConfig config = parseUsbConfig(
        c.line, [](const char*) -> const char* { return nullptr; }, diagnostics);
    EXPECT_NE(diagnostics.str().find(c.diagnostic), std::string::npos) << diagnostics.str();
    EXPECT_NE(diagnostics.str().find("brastovina-usb: BRASTOVINA_USB_CONFIG line 1"),
              std::string::npos);
    EXPECT_EQ(config.faults.fail_count, 1u);
    EXPECT_EQ(config.faults.fail_status, LIBUSB_TRANSFER_ERROR);
    EXPECT_EQ(config.faults.stall_ms, 0u);
  }
}

// A driver's view of dongle 0: opened, claimed, the resampler at the given
// ratio and the FIFO out of reset, with a callback that records every
// transfer that ends.
class Stream : public ::testing::Test {
 protected:
  // What one callback saw. `number` is the sequence number from the buffer, counted from 0; it is
  // also 0 when fewer than four bytes arrived, so it means something only together with `length`.
  struct Ended {
    int status;
    int length;
    uint32_t number;
    Clock::time_point at;
  };

  // The order matters: cancelled transfers end only when events are handled, so a pump comes
  // between cancelling and freeing, and the buffers outlive the transfers that point at them.
  // Transfers that have already ended refuse the cancel, which is why its result is ignored. The
  // configuration is replaced last, because the bus refuses that while a handle is open.
  void TearDown() override {
    for (libusb_transfer* transfer : transfers_) {
      libusb_cancel_transfer(transfer);
    }
    if (context_) pump(std::chrono::milliseconds(0));
    for (libusb_transfer* transfer : transfers_) libusb_free_transfer(transfer);
    for (auto& buffer : buffers_) buffer.clear();
    if (handle_) libusb_close(handle_);
    if (context_) libusb_exit(context_);
    ASSERT_EQ(usbsim_configure(""), 0);
  }

  // Adds sequence = on, which puts each transfer's number into its first bytes for record() to
  // read.
  void configure(const std::string& lines) {
    ASSERT_EQ(usbsim_configure((lines + "\nsequence = on\n").c_str()), 0);
  }

  // Leaves the new context in context_ for TearDown but only returns the handle; the caller stores
  // or closes it. The checks are EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value.
  libusb_device_handle* openFirst() {
    EXPECT_EQ(libusb_init(&context_), 0);
    libusb_device** list = nullptr;
    EXPECT_GE(libusb_get_device_list(context_, &list), 1);
    libusb_device_handle* handle = nullptr;
    EXPECT_EQ(libusb_open(list[0], &handle), 0);
    // Dropping the list's references is fine after libusb_open, since an open handle keeps its
    // device alive.
    libusb_free_device_list(list, 1);
    return handle;
  }

  // `index` has to carry the write flag 0x10 itself, as in 0x11 for demodulator page 1 or 0x0110
  // for the USB block. `data` is taken by value because libusb wants a non-const pointer.
  void writeRegister(uint16_t value, uint16_t index, std::vector<uint8_t> data) {
    ASSERT_EQ(libusb_control_transfer(handle_, kVendorOut, 0, value, index, data.data(),
                                      static_cast<uint16_t>(data.size()), 300),
              static_cast<int>(data.size()));
  }

  // What rtlsdr_set_sample_rate and rtlsdr_reset_buffer write.
  void startStream(uint32_t ratio) {
    handle_ = openFirst();
    ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);
    // The ratio goes out high byte first over registers 0x9f to 0xa2, two per request. 0x03000000
    // is 12 * 2^22, so the 28.8 MHz crystal gives 28.8 / 12 = 2.4 MS/s.
    writeRegister((0x9f << 8) | 0x20, 0x11, {uint8_t(ratio >> 24), uint8_t(ratio >> 16)});
    writeRegister((0xa1 << 8) | 0x20, 0x11, {uint8_t(ratio >> 8), uint8_t(ratio)});
    // Bit 0x10 in the first byte counts as a FIFO reset, from which the transfers are numbered
    // anew; the endpoint delivers only once both bytes are zero, which the second write does.
    writeRegister(0x2148, 0x0110, {0x10, 0x02});
    writeRegister(0x2148, 0x0110, {0x00, 0x00});
  }

  // Runs inside pump(), on the test's own thread, so ended_ needs no lock. It resubmits failed and
  // short transfers too, but not cancelled ones, or TearDown could never drain the queue, nor
  // those that lost their device, whose submit would be refused.
  static void LIBUSB_CALL record(libusb_transfer* transfer) {
    auto* self = static_cast<Stream*>(transfer->user_data);
    uint32_t number = 0;
    if (transfer->actual_length >= 4) {
      // Little-endian: bytes 05 01 00 00 read as 5 + 256 = 261.
      for (int i = 0; i < 4; ++i) number |= uint32_t{transfer->buffer[i]} << (8 * i);
    }
    // The time is taken before the resubmission, so a gap between two records covers the whole
    // life of a transfer resubmitted here.
    self->ended_.push_back({transfer->status, transfer->actual_length, number, Clock::now()});
    if (self->resubmit_ && transfer->status != LIBUSB_TRANSFER_CANCELLED &&
        transfer->status != LIBUSB_TRANSFER_NO_DEVICE) {
      libusb_submit_transfer(transfer);
    }
  }

  void submit(int count, int bytes = kTransferBytes) {
    for (int i = 0; i < count; ++i) {
      // A growing buffers_ moves the inner vectors but not their heap storage, so the data
      // pointers held by earlier transfers stay valid.
      buffers_.emplace_back(static_cast<std::size_t>(bytes));
      libusb_transfer* transfer = libusb_alloc_transfer(0);
      libusb_fill_bulk_transfer(transfer, handle_, 0x81, buffers_.back().data(), bytes, record,
                                this, 0);
      ASSERT_EQ(libusb_submit_transfer(transfer), 0);
      transfers_.push_back(transfer);
    }
  }

  // Handles events at least once, even for a zero duration, in waits of up to 50 ms; it can
  // therefore run past `duration` by about one wait.
  void pump(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    do {
      timeval tv{0, 50000};
      ASSERT_EQ(libusb_handle_events_timeout_completed(context_, &tv, nullptr), 0);
    } while (Clock::now() < end);
  }

  // Gives up silently after 10 s and may also overshoot, as one pump can run several callbacks;
  // tests check the size of ended_ before indexing it.
  void pumpUntil(std::size_t ended) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ended_.size() < ended && Clock::now() < deadline) pump(std::chrono::milliseconds(0));
  }

  // Null here means there is nothing for TearDown to release; a test that closes the handle or
  // context itself has to reset the pointer.
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<libusb_transfer*> transfers_;
  std::vector<Ended> ended_;
  // Cleared by tests that need each transfer to end just once.
  bool resubmit_ = true;
};

TEST_F(Stream, EnumerationDescriptorsStringsAndClaims) {
  configure("dongles = 2\ndongle1_name = 0bda:2832\ndongle1_serial = SPARE");
  ASSERT_EQ(libusb_init(&context_), 0);
  libusb_device** list = nullptr;
  ASSERT_EQ(libusb_get_device_list(context_, &list), 2);
  libusb_device_descriptor descriptor{};
  ASSERT_EQ(libusb_get_device_descriptor(list[1], &descriptor), 0);
  EXPECT_EQ(descriptor.idVendor, 0x0bda);
  EXPECT_EQ(descriptor.idProduct, 0x2832);
  ASSERT_EQ(libusb_open(list[1], &handle_), 0);
  // A second handle on the same dongle opens without trouble; the conflict shows only when both
  // claim interface 0, the one interface there is.
  libusb_device_handle* second = nullptr;
  ASSERT_EQ(libusb_open(list[1], &second), 0);
  libusb_free_device_list(list, 1);

  unsigned char text[256];
  const std::pair<uint8_t, const char*> strings[] = {{descriptor.iManufacturer, "Realtek"},
                                                     {descriptor.iProduct, "RTL2838UHIDIR"},
                                                     {descriptor.iSerialNumber, "SPARE"}};
  for (const auto& [index, expected] : strings) {
    ASSERT_GT(libusb_get_string_descriptor_ascii(handle_, index, text, sizeof text), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), expected);
  }
  EXPECT_EQ(libusb_kernel_driver_active(handle_, 0), 0);
  EXPECT_EQ(libusb_claim_interface(handle_, 0), 0);
  EXPECT_EQ(libusb_claim_interface(second, 0), LIBUSB_ERROR_BUSY);
  EXPECT_EQ(libusb_claim_interface(handle_, 1), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(usbsim_configure(""), -1) << "reconfigured while a device is open";
  libusb_close(second);

  // The tuner answers only through the repeater; the chip id of an R820T.
  uint8_t reg = 0;
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorOut, 0, 0x34, 0x0610, &reg, 1, 300),
            LIBUSB_ERROR_PIPE);
  // 0x18 has bit 3 set, which switches the I2C repeater on; the write that was refused just before
  // now succeeds.
  writeRegister((0x01 << 8) | 0x20, 0x11, {0x18});
  ASSERT_EQ(libusb_control_transfer(handle_, kVendorOut, 0, 0x34, 0x0610, &reg, 1, 300), 1);
  ASSERT_EQ(libusb_control_transfer(handle_, kVendorIn, 0, 0x34, 0x0600, &reg, 1, 300), 1);
  EXPECT_EQ(reg, 0x69);
}

// The same key acts at different calls: -3 (access) makes libusb_open fail and leaves the handle
// null, while -6 (busy) lets the open pass and fails the claim.
TEST_F(Stream, OpenFaultsAsConfigured) {
  const struct {
    const char* fault;
    int at_open;
    int at_claim;
  } cases[] = {{"open_error = -3", LIBUSB_ERROR_ACCESS, 0},
               {"open_error = -6", 0, LIBUSB_ERROR_BUSY}};
  for (const auto& [fault, at_open, at_claim] : cases) {
    SCOPED_TRACE(fault);
    configure(fault);
    ASSERT_EQ(libusb_init(&context_), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(context_, &list), 1);
    libusb_device_handle* handle = nullptr;
    EXPECT_EQ(libusb_open(list[0], &handle), at_open);
    libusb_free_device_list(list, 1);
    if (handle) {
      EXPECT_EQ(libusb_claim_interface(handle, 0), at_claim);
      libusb_close(handle);
    }
    // Each case needs its own context, and the handle is closed by now so that the next
    // configure() is accepted. The null keeps TearDown from releasing the context twice.
    libusb_exit(context_);
    context_ = nullptr;
  }
}

// Numbered from 0 in order, never ahead of the sample clock: 2.4 MS/s is
// 4.8 MB/s, so 16 KiB transfers complete 293 times a second at most.
TEST_F(Stream, TransfersFollowTheResamplerRateInOrder) {
  configure("");
  startStream(0x03000000);  // 2.4 MS/s
  // Taken before the first submit, so the measured time can only be too long and the upper bound
  // below holds on a slow machine.
  const auto begin = Clock::now();
  submit(8);
  pump(std::chrono::milliseconds(500));
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  ASSERT_GT(ended_.size(), 20u);
  // For 0.5 s the bound is 4.8e6 * 0.5 / 16384 + 1, about 147 transfers. The 20 above is loose on
  // purpose: a busy machine may fall behind the sample clock but never get ahead of it.
  EXPECT_LE(ended_.size(), 4.8e6 * seconds / kTransferBytes + 1);
  for (std::size_t i = 0; i < ended_.size(); ++i) {
    EXPECT_EQ(ended_[i].status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(ended_[i].length, kTransferBytes);
    EXPECT_EQ(ended_[i].number, i);
  }
  usbsim_counters counters{};
  usbsim_get_counters(0, &counters);
  EXPECT_EQ(counters.completed, ended_.size());
}

// The event loop wakes for transfers only, not for a flag set meanwhile;
// a flag set on entry returns at once. A cancelled transfer ends at the next
// pump, once: a second cancel finds nothing.
TEST_F(Stream, StallCancelAndTheCompletedFlag) {
  configure("stall_at = 3");
  startStream(0x03000000);
  // Without resubmission just four transfers exist: two complete, and the third and fourth stay
  // queued in the stall.
  resubmit_ = false;
  submit(4);
  pumpUntil(2);
  pump(std::chrono::milliseconds(200));
  EXPECT_EQ(ended_.size(), 2u) << "transfers completed in the stall";

  int completed = 1;
  timeval second{1, 0};
  auto begin = Clock::now();
  EXPECT_EQ(libusb_handle_events_timeout_completed(context_, &second, &completed), 0);
  // Well under the 1 s timeout, so only the flag set on entry can have ended the call.
  EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(500));
  completed = 0;
  timeval short_wait{0, 100000};
  begin = Clock::now();
  EXPECT_EQ(libusb_handle_events_timeout_completed(context_, &short_wait, &completed), 0);
  EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(100)) << "returned before its timeout";

  // The second cancel fails although the callback has not run yet: the first one already took the
  // transfer off the queue.
  EXPECT_EQ(libusb_cancel_transfer(transfers_[2]), 0);
  EXPECT_EQ(libusb_cancel_transfer(transfers_[2]), LIBUSB_ERROR_NOT_FOUND);
  EXPECT_EQ(libusb_cancel_transfer(transfers_[0]), LIBUSB_ERROR_NOT_FOUND) << "already ended";
  // A poll without waiting is enough, since the cancelled transfer is ready for its callback.
  timeval zero{0, 0};
  EXPECT_EQ(libusb_handle_events_timeout_completed(context_, &zero, nullptr), 0);
  ASSERT_EQ(ended_.size(), 3u);
  EXPECT_EQ(ended_[2].status, LIBUSB_TRANSFER_CANCELLED);
}

// Faults count transfers from one, the numbers in the data from zero: fail_at = 2 with fail_count
// = 2 hits ended_[1] and ended_[2], and the short fifth transfer is ended_[4] with number 4.
TEST_F(Stream, FailedShortAndOversizedTransfers) {
  configure(
      "fail_at = 2\nfail_count = 2\nfail_status = timed_out\nshort_every = 5\n"
      "short_bytes = 512\npacing = off");
  startStream(0x03000000);
  // A single transfer in flight, resubmitted from its callback, makes the order of ended_ the
  // order of the stream.
  submit(1);
  pumpUntil(6);
  ASSERT_GE(ended_.size(), 6u);
  const int statuses[] = {LIBUSB_TRANSFER_COMPLETED, LIBUSB_TRANSFER_TIMED_OUT,
                          LIBUSB_TRANSFER_TIMED_OUT, LIBUSB_TRANSFER_COMPLETED,
                          LIBUSB_TRANSFER_COMPLETED};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ended_[i].status, statuses[i]) << i;
  EXPECT_EQ(ended_[1].length, 0);
  EXPECT_EQ(ended_[3].number, 3u) << "a failed transfer's number is gone with it";
  EXPECT_EQ(ended_[4].length, 512);
  EXPECT_EQ(ended_[4].number, 4u);

  // A length that is no whole number of 512-byte packets overflows.
  unsigned char buffer[1000];
  // Starts at -1 so that the 0 checked below proves the call wrote it: the transfer was accepted
  // and ended with an overflow, not refused at submit. 1000 bytes are one packet of 512 and 488
  // over.
  int transferred = -1;
  EXPECT_EQ(libusb_bulk_transfer(handle_, 0x81, buffer, sizeof buffer, &transferred, 0),
            LIBUSB_ERROR_OVERFLOW);
  EXPECT_EQ(transferred, 0);
}

// With pacing off the delay comes from the fault alone. The second and fourth transfers are slow,
// so the gaps before ended_[1] and ended_[3] are measured; each begins at the callback that
// resubmitted the transfer.
TEST_F(Stream, SlowCompletionsComeLate) {
  configure("slow_every = 2\nslow_ms = 80\npacing = off");
  startStream(0x03000000);
  submit(1);
  pumpUntil(4);
  ASSERT_GE(ended_.size(), 4u);
  EXPECT_GE(ended_[1].at - ended_[0].at, std::chrono::milliseconds(80));
  EXPECT_GE(ended_[3].at - ended_[2].at, std::chrono::milliseconds(80));
}

// Unplugged: transfers end with "no device", the handle's calls fail with
// -4, and the dongle is back at once for a new open.
TEST_F(Stream, UnplugEndsTransfersAndTheHandle) {
  configure("unplug_after_ms = 100");
  startStream(0x03000000);
  submit(3);
  // Three times the unplug delay, to leave room for a slow machine.
  pump(std::chrono::milliseconds(300));
  ASSERT_FALSE(ended_.empty());
  // The last record has to be a lost transfer, because record() does not resubmit after the device
  // is gone.
  EXPECT_EQ(ended_.back().status, LIBUSB_TRANSFER_NO_DEVICE);
  uint8_t data[1] = {0};
  EXPECT_EQ(libusb_control_transfer(handle_, kVendorIn, 0, 0x3000, 0x0200, data, 1, 300),
            LIBUSB_ERROR_NO_DEVICE);
  EXPECT_EQ(libusb_submit_transfer(transfers_[0]), LIBUSB_ERROR_NO_DEVICE);
  // The old handle stays dead even though the dongle is back, so it is closed and a new context
  // lists the device afresh.
  libusb_close(handle_);
  handle_ = nullptr;
  libusb_exit(context_);
  context_ = nullptr;

  libusb_device_handle* again = openFirst();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(libusb_claim_interface(again, 0), 0);
  // `again` is not stored in handle_, so it must be closed here; TearDown could not reconfigure
  // the bus otherwise.
  libusb_close(again);
}

}  // namespace
}  // namespace brastovina::usbsim
