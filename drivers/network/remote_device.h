// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// One open network dongle, an edition's Device (contract/device.h): a
// connection to an rtl_tcp server and the driver's per-handle settings (the
// rules' model), function by function. What the protocol can
// carry is sent to the server; what it cannot ask (whether a tuning or a
// gain is accepted, the gain list, the achieved rate, the IF) is answered
// from the driver's rules for the tuner the server's greeting names, so
// results are the USB driver's. Every member may be called from any thread
// at any time; the read_async callback runs with no lock held and may call
// anything except close. Units: Hz, tenths of a dB, bytes. Results are the
// driver's: 0 or a negative code.
//
// Leaves out what the protocol cannot carry: the tuner bandwidth, bias tees
// other than GPIO 0, the EEPROM (all refused), and the server's own state
// from before the connection (the stored settings start as a fresh open's).
#pragma once

#include "connection.h"
#include "contract/libusb_errors.h"
#include "contract/settings_device.h"
#include "protocol.h"
#include "server_list.h"

#include <rtl-sdr.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace brastovina::remote {

// How long open waits for the server to accept (the name lookup included)
// and to greet, each.
constexpr int kConnectTimeoutMs = 3000;
// How long reset_buffer may read off what piled up: a link barely faster
// than the stream would otherwise never let it finish.
constexpr int kResetLimitMs = 300;
// How much longer than its bytes take at the set rate a read_sync waits.
constexpr int kReadGraceMs = 3000;

// What befalls a connection is answered with the driver's libusb codes.
using namespace driver_abi::libusb_errors;

class RemoteDevice : public driver_abi::SettingsDevice {
 public:
  // Connects to `server` and reads its greeting. On failure prints why on
  // stderr and returns a negative libusb-style code: -4 (no device) when
  // the server cannot be reached, -7 (timeout) when it does not answer in
  // time, -1 when it does not speak rtl_tcp, and -6 (busy), before waiting
  // for a greeting that would not come, when `held` says the address
  // connected to (numericAddress) is one this process holds already.
  static int open(const Server& server, std::unique_ptr<RemoteDevice>& device,
                  const std::function<bool(const std::string& peer)>& held = {});

  ~RemoteDevice() override;

  // The filter follows the sample rate on the server and no command sets
  // it: 0 for "the sample rate" (and an unknown tuner), else -1.
  int setTunerBandwidth(uint32_t bandwidth_hz) override;

  // The EEPROM cannot be reached over the network: -3, the driver's code
  // for a failed I2C transfer.
  int readEeprom(uint8_t* data, uint8_t offset, uint16_t length) override;
  int writeEeprom(const uint8_t* data, uint8_t offset, uint16_t length) override;

  // Identity: the server's address as the serial.
  int usbStrings(char* manufacturer, char* product, char* serial) override;
  const Server& server() const { return server_; }
  const std::string& peer() const { return peer_; }

  // Streaming. reset_buffer drops what the server sent while nobody read
  // (as much as it can read within kResetLimitMs) and has the next read
  // drop the transfer the server was filling, so a stream starts with
  // samples taken after the reset and at the start of one of the server's
  // transfers. It never waits for the stream: a server that trickles
  // cannot hold it up. cancel_async ends it early.
  int resetBuffer() override;
  // Fills `length` bytes, waiting at most kReadGraceMs longer than they
  // take at the set rate; then -7 (the bulk read's timeout) with what came.
  // cancel_async ends it at once with -1 (a cancelled bulk transfer), a
  // lost connection with -4; `*read_bytes` always says what was stored.
  int readSync(void* buffer, int length, int* read_bytes) override;
  // Reads the socket on the calling thread into a buffer of the asked
  // length (the driver's rule) and calls back once per full buffer, until
  // cancel_async (which wakes a waiting read at once) or until the
  // connection closes or breaks, which ends it with -4. A server that goes
  // silent is waited on, as a dongle whose transfers stall: the caller's
  // watchdog decides.
  int readAsync(rtlsdr_read_async_cb_t callback, void* context, uint32_t buffer_count,
                uint32_t buffer_bytes) override;
  // Ends the read_async loop, and also a read_sync or a reset in progress
  // (which the driver's cancel does not reach, but which here wait on the
  // network): 0 when it ended one, -2 when none runs. Safe in a signal
  // handler (no lock, one write to a pipe or an event).
  int cancelAsync() override;

 private:
  RemoteDevice(Server server, ConnectOutcome connected, rtlsdr_tuner tuner);

  // What the settings meet over the network; called with mutex_ held. A
  // setting is the rtl_tcp command of the same name.
  int applySetting(Setting setting, int64_t value, int64_t detail) override;
  bool dongleAnswers() override { return !lost_; }
  int registerWrites() override;
  driver_rules::TuneOutcome tune(uint32_t tuner_frequency_hz, uint32_t if_hz,
                                 uint32_t tuner_xtal_hz) override;
  void say(const std::string& text) override;

  // Sends one command; false (and the device is lost) when it cannot go out.
  bool sendLocked(Command command, uint32_t argument);
  // The crystals, as the server can take them.
  int sendXtalsLocked(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz);
  // Takes the socket for the calling thread's read, and gives it back
  // (waking a close that waits for it). A read_sync or a reset is
  // `cancellable` by cancel_async; the loop is through its own state.
  void claimReaderLocked(bool cancellable);
  void releaseReaderLocked();
  // What a read learnt about the connection; true while it is usable.
  bool keepReceiving(Received received);
  // Receives stream bytes as the connection does (until `deadline`, or
  // without a limit when it is the latest time point), first dropping what
  // a reset left to skip. Reader only.
  Received receiveStream(uint8_t* buffer, std::size_t capacity, std::size_t* received_bytes,
                         std::chrono::steady_clock::time_point deadline);
  void loseConnectionLocked(const std::string& why);

  const Server server_;
  const std::string peer_;
  const std::unique_ptr<Connection> connection_;

  // Guarded by mutex_: the connection's state (who reads it is stream_).
  bool lost_ = false;

  // Written under mutex_, except that cancel_async turns running into
  // cancelling without it; it also sets the flag, which the loop reads
  // between buffers.
  std::atomic<AsyncState> async_state_{AsyncState::kInactive};
  std::atomic<bool> cancel_requested_{false};
  // Set while a read_sync or a reset holds the socket, for cancel_async.
  std::atomic<bool> cancellable_read_{false};
  // Bytes of I/Q received since the greeting, and up to which count a
  // reset has them dropped; touched only by the reader.
  uint64_t stream_bytes_ = 0;
  uint64_t skip_to_ = 0;
};

}  // namespace brastovina::remote
