// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// RemoteDevice: open, and its part of the settings. A setting sends what
// the server must do (a refused value is not sent, a centre frequency only once the
// tuner's rules take it), and the settings model decides the driver's
// result; the server's driver reaches the same result on its own. A command
// that cannot go out loses the device, and from then on every setting fails
// as on a pulled-out dongle.
#include "remote_device.h"

#include "protocol.h"
#include "rules/driver_rules.h"

#include <chrono>
#include <cstdio>

namespace brastovina::remote {
namespace rules = brastovina::driver_rules;
namespace {

constexpr int kSendTimeoutMs = 3000;

// The greeting, read within the time left; a short or wrong one fails.
int readGreeting(Connection& connection, const Server& server, Greeting& greeting) {
  std::array<uint8_t, kGreetingBytes> bytes{};
  std::size_t filled = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  while (filled < bytes.size()) {
    std::size_t got = 0;
    const Received received = connection.receive(bytes.data() + filled, bytes.size() - filled, &got,
                                                 millisecondsUntil(deadline));
    if (received == Received::kTimedOut) {
      std::fprintf(
          stderr, "rtl_tcp server %s: no greeting within %d ms (is it busy with another client?)\n",
          server.address.c_str(), kConnectTimeoutMs);
      return kLibusbErrorTimeout;
    }
    if (received != Received::kData) {
      std::fprintf(stderr, "rtl_tcp server %s: connection %s before the greeting\n",
                   server.address.c_str(), received == Received::kClosed ? "closed" : "broken");
      return kLibusbErrorIo;
    }
    filled += got;
  }
  const auto parsed = parseGreeting(bytes);
  if (!parsed) {
    std::fprintf(stderr, "rtl_tcp server %s: not an rtl_tcp server (no RTL0 greeting)\n",
                 server.address.c_str());
    return kLibusbErrorIo;
  }
  greeting = *parsed;
  return 0;
}

rtlsdr_tuner tunerOf(const Greeting& greeting, const Server& server) {
  if (greeting.tuner_type <= RTLSDR_TUNER_R828D)
    return static_cast<rtlsdr_tuner>(greeting.tuner_type);
  std::fprintf(stderr, "rtl_tcp server %s: unknown tuner type %u\n", server.address.c_str(),
               static_cast<unsigned>(greeting.tuner_type));
  return RTLSDR_TUNER_UNKNOWN;
}

}  // namespace

int RemoteDevice::open(const Server& server, std::unique_ptr<RemoteDevice>& device,
                       const std::function<bool(const std::string& peer)>& held) {
  ConnectOutcome outcome = connectTo(server.host, server.port, kConnectTimeoutMs);
  if (!outcome.connection) {
    std::fprintf(stderr, "rtl_tcp server %s: cannot connect: %s\n", server.address.c_str(),
                 outcome.error.c_str());
    return outcome.timed_out ? kLibusbErrorTimeout : kLibusbErrorNoDevice;
  }
  // rtl_tcp keeps a second client waiting, ungreeted, for as long as the
  // first stays.
  if (held && held(outcome.peer)) {
    std::fprintf(stderr, "rtl_tcp server %s: this process holds that server already\n",
                 server.address.c_str());
    return kLibusbErrorBusy;
  }
  Greeting greeting{};
  const int result = readGreeting(*outcome.connection, server, greeting);
  if (result != 0) return result;
  const rtlsdr_tuner tuner = tunerOf(greeting, server);
  const int table_count = rules::gainTable(tuner).count;
  if (greeting.gain_count != static_cast<uint32_t>(table_count)) {
    std::fprintf(stderr, "rtl_tcp server %s: reports %u gain steps, this driver knows %d\n",
                 server.address.c_str(), static_cast<unsigned>(greeting.gain_count), table_count);
  }
  std::unique_ptr<RemoteDevice> opened(new RemoteDevice(server, std::move(outcome), tuner));
  std::fprintf(stderr, "%s\n", rules::tunerFoundMessage(tuner));
  {
    // A previous client may have left modes on that change what the bytes
    // mean (rtl_test leaves test mode on: a counter instead of samples).
    // Put them back to a fresh open's, as a USB open re-initialises them.
    std::lock_guard lock(opened->mutex_);
    const bool sent = opened->sendLocked(Command::kTestMode, 0) &&
                      opened->sendLocked(Command::kAgcMode, 0) &&
                      opened->sendLocked(Command::kDirectSampling,
                                         signedArgument(opened->settings_.directSampling())) &&
                      opened->sendLocked(Command::kOffsetTuning, 0) &&
                      opened->sendLocked(Command::kTunerGainMode, 0);
    if (!sent) return kLibusbErrorIo;
  }
  if (const int input = opened->settings_.directSampling()) {
    std::fprintf(stderr, "Enabled direct sampling mode, input %i\n", input);
  }
  device = std::move(opened);
  return 0;
}

RemoteDevice::RemoteDevice(Server server, ConnectOutcome connected, rtlsdr_tuner tuner)
    : SettingsDevice(tuner),
      server_(std::move(server)),
      peer_(std::move(connected.peer)),
      connection_(std::move(connected.connection)) {}

RemoteDevice::~RemoteDevice() = default;

void RemoteDevice::loseConnectionLocked(const std::string& why) {
  if (lost_) return;
  std::fprintf(stderr, "rtl_tcp server %s: %s; the dongle is lost\n", server_.address.c_str(),
               why.c_str());
  lost_ = true;
  // As after a USB device loss, the handle stays in its cancelling state
  // until it is closed.
  async_state_ = AsyncState::kCanceling;
  connection_->wake();
}

bool RemoteDevice::sendLocked(Command command, uint32_t argument) {
  if (lost_) return false;
  const auto bytes = encodeCommand(command, argument);
  if (connection_->sendAll(bytes.data(), bytes.size(), kSendTimeoutMs)) return true;
  loseConnectionLocked("cannot send a command: " + connection_->lastError());
  return false;
}

// Setters reach the server as commands, sent before the settings change.
int RemoteDevice::registerWrites() { return lost_ ? -1 : 0; }

// Whether the remote PLL locks cannot be asked; it is taken to lock.
rules::TuneOutcome RemoteDevice::tune(uint32_t tuner_frequency_hz, uint32_t if_hz,
                                      uint32_t tuner_xtal_hz) {
  return rules::tuneTuner(settings_.tuner(), tuner_frequency_hz, if_hz, tuner_xtal_hz, true);
}

void RemoteDevice::say(const std::string& text) { std::fputs(text.c_str(), stderr); }

int RemoteDevice::applySetting(Setting setting, int64_t value, int64_t detail) {
  const auto sent = [this](Command command, uint32_t argument) {
    return sendLocked(command, argument) ? 0 : -1;
  };
  const uint32_t on = value ? 1 : 0;
  switch (setting) {
    case Setting::kCenterFrequency:
      return sent(Command::kCenterFrequency, static_cast<uint32_t>(value));
    case Setting::kFrequencyCorrection:
      return sent(Command::kFrequencyCorrection, signedArgument(static_cast<int>(value)));
    case Setting::kXtalFrequencies:
      return sendXtalsLocked(static_cast<uint32_t>(value), static_cast<uint32_t>(detail));
    case Setting::kDirectSampling:
      return sent(Command::kDirectSampling, signedArgument(static_cast<int>(value)));
    case Setting::kOffsetTuning: return sent(Command::kOffsetTuning, on);
    case Setting::kSampleRate: return sent(Command::kSampleRate, static_cast<uint32_t>(value));
    case Setting::kTunerGain:
      return sent(Command::kTunerGain, signedArgument(static_cast<int>(value)));
    case Setting::kTunerGainMode: return sent(Command::kTunerGainMode, on);
    case Setting::kTunerIfGain:
      return sent(Command::kTunerIfGain,
                  ifGainArgument(static_cast<int>(value), static_cast<int>(detail)));
    case Setting::kAgcMode: return sent(Command::kAgcMode, on);
    case Setting::kTestMode: return sent(Command::kTestMode, on);
    case Setting::kBiasTee:
      if (value != 0) {
        std::fprintf(stderr, "rtl_tcp server %s: only the bias tee on GPIO 0 can be switched\n",
                     server_.address.c_str());
        return -1;
      }
      return sent(Command::kBiasTee, detail ? 1 : 0);
  }
  return -1;
}

int RemoteDevice::sendXtalsLocked(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz) {
  const bool new_rtl_xtal = rtl_xtal_hz > 0 && rtl_xtal_hz != settings_.rtlXtalHz();
  if (new_rtl_xtal && !sendLocked(Command::kRtlXtal, rtl_xtal_hz)) return -1;
  // The server sets each crystal with the other one 0, and a tuner crystal
  // of 0 means "the RTL one": the tuner's is sent after it again.
  const uint32_t rtl_after_hz = new_rtl_xtal ? rtl_xtal_hz : settings_.rtlXtalHz();
  return sendLocked(Command::kTunerXtal, tuner_xtal_hz == 0 ? rtl_after_hz : tuner_xtal_hz) ? 0
                                                                                            : -1;
}

int RemoteDevice::setTunerBandwidth(uint32_t bandwidth_hz) {
  std::lock_guard lock(mutex_);
  if (settings_.tuner() == RTLSDR_TUNER_UNKNOWN || bandwidth_hz == 0) return lost_ ? -1 : 0;
  std::fprintf(stderr, "rtl_tcp server %s: the tuner bandwidth cannot be set over rtl_tcp\n",
               server_.address.c_str());
  return -1;
}

int RemoteDevice::readEeprom(uint8_t* /*data*/, uint8_t offset, uint16_t length) {
  return length + offset > 256 ? -2 : -3;
}

int RemoteDevice::writeEeprom(const uint8_t* /*data*/, uint8_t offset, uint16_t length) {
  return length + offset > 256 ? -2 : -3;
}

int RemoteDevice::usbStrings(char* manufacturer, char* product, char* serial) {
  copyUsbStrings(server_, manufacturer, product, serial);
  return 0;
}

}  // namespace brastovina::remote
