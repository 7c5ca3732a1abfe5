// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// RemoteDevice: open, and the settings. Each call first decides the
// driver's result from its rules, then sends what the server must do; the
// server's driver reaches the same result on its own. A command that cannot
// go out loses the device, and from then on every setting fails as on a
// pulled-out dongle.
#include "remote_device.h"

#include "protocol.h"
#include "rules/driver_rules.h"

#include <chrono>
#include <cstdio>
#include <cstring>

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
    const bool sent =
        opened->sendLocked(Command::kTestMode, 0) && opened->sendLocked(Command::kAgcMode, 0) &&
        opened->sendLocked(Command::kDirectSampling, signedArgument(opened->direct_sampling_)) &&
        opened->sendLocked(Command::kOffsetTuning, 0) &&
        opened->sendLocked(Command::kTunerGainMode, 0);
    if (!sent) return kLibusbErrorIo;
  }
  if (opened->direct_sampling_) {
    std::fprintf(stderr, "Enabled direct sampling mode, input %i\n", opened->direct_sampling_);
  }
  device = std::move(opened);
  return 0;
}

RemoteDevice::RemoteDevice(Server server, ConnectOutcome connected, rtlsdr_tuner tuner)
    : server_(std::move(server)),
      peer_(std::move(connected.peer)),
      connection_(std::move(connected.connection)),
      tuner_(tuner),
      rtl_xtal_hz_(rules::kRtlXtalHz),
      tuner_xtal_hz_(rules::defaultTunerXtal(tuner)),
      if_hz_(rules::initialIf(tuner)),
      direct_sampling_(rules::directSamplingAtOpen(tuner)) {}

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

int RemoteDevice::tuneLocked(uint32_t frequency_hz) {
  int result;
  if (lost_) {
    result = -1;
  } else if (direct_sampling_) {
    result = 0;  // only the DDC moves: no range check at all
  } else {
    // Whether the remote PLL locks cannot be asked; it is taken to lock.
    const rules::TuneOutcome outcome =
        rules::tuneTuner(tuner_, frequency_hz - offset_hz_, if_hz_,
                         rules::correctedXtal(tuner_xtal_hz_, ppm_), true);
    std::fputs(outcome.diagnostics.c_str(), stderr);
    result = outcome.result;
  }
  center_hz_ = result == 0 ? frequency_hz : 0;
  return result;
}

// The R82xx filter follows the rate and moves the IF, then re-tunes; the
// result is ignored, as the driver ignores it, but a failed re-tune still
// zeroes the stored frequency.
void RemoteDevice::applyR82xxFilterLocked() {
  if (!rules::isR82xx(tuner_)) return;
  if_hz_ = rules::r82xxIfFrequency(rate_hz_);
  tuneLocked(center_hz_);
}

int RemoteDevice::applyOffsetLocked() {
  if (center_hz_ > offset_hz_) return tuneLocked(center_hz_);
  return 0;
}

int RemoteDevice::setCenterFrequency(uint32_t frequency_hz) {
  std::lock_guard lock(mutex_);
  const int result = tuneLocked(frequency_hz);
  if (result == 0 && !sendLocked(Command::kCenterFrequency, frequency_hz)) {
    center_hz_ = 0;
    return -1;
  }
  return result;
}

uint32_t RemoteDevice::centerFrequency() const {
  std::lock_guard lock(mutex_);
  return center_hz_;
}

int RemoteDevice::setFrequencyCorrection(int ppm) {
  std::lock_guard lock(mutex_);
  if (rules::freqCorrectionRefused(ppm_, ppm)) return rules::kSamePpm;
  if (!sendLocked(Command::kFrequencyCorrection, signedArgument(ppm))) {
    return -1;
  }
  ppm_ = ppm;
  return center_hz_ ? tuneLocked(center_hz_) : 0;
}

int RemoteDevice::frequencyCorrection() const {
  std::lock_guard lock(mutex_);
  return ppm_;
}

int RemoteDevice::setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz) {
  std::lock_guard lock(mutex_);
  if (!rules::rtlXtalAccepted(rtl_xtal_hz)) return rules::kXtalRefused;
  int result = 0;
  if (rtl_xtal_hz > 0 && rtl_xtal_hz != rtl_xtal_hz_) {
    // The server sets each crystal with the other one 0, and a tuner
    // crystal of 0 means "the RTL one": the tuner's is sent after it again.
    if (!sendLocked(Command::kRtlXtal, rtl_xtal_hz)) return -1;
    rtl_xtal_hz_ = rtl_xtal_hz;
    if (rate_hz_) rate_hz_ = rules::sampleRateSetting(rate_hz_, rtl_xtal_hz_).reported_hz;
  }
  const uint32_t new_tuner_xtal_hz = tuner_xtal_hz == 0 ? rtl_xtal_hz_ : tuner_xtal_hz;
  if (!sendLocked(Command::kTunerXtal, new_tuner_xtal_hz)) return -1;
  if (new_tuner_xtal_hz != tuner_xtal_hz_) {
    tuner_xtal_hz_ = new_tuner_xtal_hz;
    if (center_hz_) result = tuneLocked(center_hz_);
  }
  return result;
}

int RemoteDevice::xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const {
  std::lock_guard lock(mutex_);
  if (rtl_xtal_hz) *rtl_xtal_hz = rules::correctedXtal(rtl_xtal_hz_, ppm_);
  if (tuner_xtal_hz) *tuner_xtal_hz = rules::correctedXtal(tuner_xtal_hz_, ppm_);
  return 0;
}

int RemoteDevice::setDirectSampling(int on) {
  std::lock_guard lock(mutex_);
  if (!sendLocked(Command::kDirectSampling, signedArgument(on))) return -1;
  direct_sampling_ = on;
  if (on) {
    std::fprintf(stderr, "Enabled direct sampling mode, input %i\n", on);
  } else {
    // Leaving direct sampling re-initialises the tuner and its IF.
    if_hz_ = rules::initialIf(tuner_);
    std::fprintf(stderr, "Disabled direct sampling mode\n");
  }
  return tuneLocked(center_hz_);
}

int RemoteDevice::directSampling() const {
  std::lock_guard lock(mutex_);
  return direct_sampling_;
}

int RemoteDevice::setOffsetTuning(int on) {
  std::lock_guard lock(mutex_);
  const int refusal = rules::offsetTuningRefusal(tuner_, direct_sampling_);
  if (refusal != 0) return refusal;
  if (!sendLocked(Command::kOffsetTuning, on ? 1 : 0)) return -1;
  offset_hz_ = on ? rules::offsetTuningHz(rate_hz_) : 0;
  return applyOffsetLocked();
}

int RemoteDevice::offsetTuning() const {
  std::lock_guard lock(mutex_);
  return offset_hz_ ? 1 : 0;
}

int RemoteDevice::setSampleRate(uint32_t rate_hz) {
  std::lock_guard lock(mutex_);
  if (!rules::sampleRateAccepted(rate_hz)) {
    std::fprintf(stderr, "Invalid sample rate: %u Hz\n", static_cast<unsigned>(rate_hz));
    return rules::kInvalidArgument;
  }
  if (!sendLocked(Command::kSampleRate, rate_hz)) return -1;
  const rules::SampleRateSetting setting = rules::sampleRateSetting(rate_hz, rtl_xtal_hz_);
  if (setting.achieved_hz != static_cast<double>(rate_hz)) {
    std::fprintf(stderr, "Exact sample rate is: %f Hz\n", setting.achieved_hz);
  }
  rate_hz_ = setting.reported_hz;
  applyR82xxFilterLocked();
  if (offset_hz_) {
    offset_hz_ = rules::offsetTuningHz(rate_hz_);
    applyOffsetLocked();
  }
  return 0;
}

uint32_t RemoteDevice::sampleRate() const {
  std::lock_guard lock(mutex_);
  return rate_hz_;
}

int RemoteDevice::tunerGains(int* gains) const {
  const rules::GainTable table = rules::gainTable(tuner_);
  if (gains) std::memcpy(gains, table.values, sizeof(int) * static_cast<std::size_t>(table.count));
  return table.count;
}

int RemoteDevice::setTunerGain(int gain_tenth_db) {
  std::lock_guard lock(mutex_);
  int result = lost_ ? -1 : rules::gainResult(tuner_, gain_tenth_db);
  if (result == 0 && !sendLocked(Command::kTunerGain, signedArgument(gain_tenth_db))) {
    result = -1;
  }
  gain_tenth_db_ = result == 0 ? gain_tenth_db : 0;
  return result;
}

int RemoteDevice::tunerGain() const {
  std::lock_guard lock(mutex_);
  return gain_tenth_db_;
}

int RemoteDevice::setTunerGainMode(int manual) {
  std::lock_guard lock(mutex_);
  return sendLocked(Command::kTunerGainMode, manual ? 1 : 0) ? 0 : -1;
}

int RemoteDevice::setTunerIfGain(int stage, int gain_tenth_db) {
  std::lock_guard lock(mutex_);
  if (tuner_ != RTLSDR_TUNER_E4000) return 0;
  if (lost_) return -1;
  const int result = rules::ifGainResult(tuner_, stage, gain_tenth_db);
  if (result == 0 && !sendLocked(Command::kTunerIfGain, ifGainArgument(stage, gain_tenth_db))) {
    return -1;
  }
  return result;
}

int RemoteDevice::setTunerBandwidth(uint32_t bandwidth_hz) {
  std::lock_guard lock(mutex_);
  if (tuner_ == RTLSDR_TUNER_UNKNOWN || bandwidth_hz == 0) return lost_ ? -1 : 0;
  // The filter follows the sample rate on the server; no command sets it.
  std::fprintf(stderr, "rtl_tcp server %s: the tuner bandwidth cannot be set over rtl_tcp\n",
               server_.address.c_str());
  return -1;
}

int RemoteDevice::setAgcMode(int on) {
  std::lock_guard lock(mutex_);
  return sendLocked(Command::kAgcMode, on ? 1 : 0) ? 0 : -1;
}

int RemoteDevice::setTestMode(int on) {
  std::lock_guard lock(mutex_);
  return sendLocked(Command::kTestMode, on ? 1 : 0) ? 0 : -1;
}

int RemoteDevice::setBiasTee(int gpio, int on) {
  std::lock_guard lock(mutex_);
  if (gpio != 0) {
    std::fprintf(stderr, "rtl_tcp server %s: only the bias tee on GPIO 0 can be switched\n",
                 server_.address.c_str());
    return -1;
  }
  return sendLocked(Command::kBiasTee, on ? 1 : 0) ? 0 : -1;
}

int RemoteDevice::readEeprom(uint8_t* /*data*/, uint8_t offset, uint16_t length) {
  return length + offset > 256 ? -2 : -3;
}

int RemoteDevice::writeEeprom(const uint8_t* /*data*/, uint8_t offset, uint16_t length) {
  return length + offset > 256 ? -2 : -3;
}

int RemoteDevice::usbStrings(char* manufacturer, char* product, char* serial) const {
  copyUsbStrings(server_, manufacturer, product, serial);
  return 0;
}

}  // namespace brastovina::remote
