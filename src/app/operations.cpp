// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "operations.h"

#include <cstdint>

#include "configuration.h"
#include "core/host_callback.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "panel/any_thread_panel.h"
#include "panel/lock_label.h"
#include "panel/panel_dialog.h"
#include "stream/streaming.h"

namespace app {

namespace {

constexpr int32_t kOutOfRange = 1;  // lock status of a frequency the driver never saw

// The stream's loss handlers, on its threads. The dongle comes back with
// what was last asked of it, tuned where it was asked to be, and the host
// hears nothing: it sees a gap. The lock label shows that tuning, so a
// dongle found again after a loss shows its lock once more.
bool resumeDongle() {
  int status = kOutOfRange;
  if (!dongle::reopen(&status) || dongle::resetBuffer() < 0) return false;
  panel::showTuningStatus(status);
  return true;
}

void onStreamLost(bool tell_host) {
  panel::showDeviceLost();
  if (tell_host) core::notifyHost(core::Notification::kStopRequested);
}

// The worker reads the block size and the device, so their lists are locked
// while a stream is held. Another thread may start or stop between this
// one's change and its writes; it then writes again what is true now, so
// the last writes never show a stale state.
void showStreamLocks() {
  panel::PanelControls& panel = panel::anyThreadPanel();
  uint64_t seen = 0;
  uint64_t now = 0;
  do {
    const bool locked = stream::isHeld(&seen);
    panel.enable(IDC_BUFFER_SIZE_LIST, !locked);
    panel.enable(IDC_DEVICE_LIST, !locked);
    stream::isHeld(&now);
  } while (now != seen);
}

}  // namespace

bool openDongle() {
  // A second open without a close must not leak the first dongle or panel.
  if (dongle::isOpen() || panel::hasPanel()) closeDongle();

  core::StoredSettings& stored = core::state().stored;
  if (static_cast<uint32_t>(stored.device_index) >= dongle::deviceCount()) stored.device_index = 0;
  if (!dongle::open(static_cast<uint32_t>(stored.device_index)) ||
      dongle::setSampleRate(core::kSampleRateTable[stored.sample_rate_index].rate_hz) < 0) {
    core::showErrorBox(core::kOpenFailedMessage);
    return false;
  }
  // The template makes the panel visible; the host decides when to show it.
  panel::useDongleSetup({startUp, switchDongle, leaveDirectSampling});
  panel::attachPanel(panel::createPanel());
  panel::anyThreadPanel().hide();
  return true;
}

void closeDongle() {
  stopStreaming();
  dongle::close();
  panel::anyThreadPanel().destroy();
}

int tune(int64_t frequency_hz) {
  const uint64_t asked_hz = static_cast<uint64_t>(frequency_hz);
  const int32_t status = (asked_hz >= 1 && asked_hz <= UINT32_MAX)
                             ? dongle::tune(static_cast<uint32_t>(asked_hz))
                             : kOutOfRange;
  panel::showTuningStatus(status);
  if (status != 0) return -1;
  if (frequency_hz != dongle::readBackFrequency()) core::notifyHost(core::Notification::kLoChanged);
  return 0;
}

int64_t tunedFrequency() {
  return dongle::isOpen() ? dongle::readBackFrequency() : dongle::lastKnownFrequency();
}

void selectSampleRate(int row) {
  dongle::setSampleRate(core::kSampleRateTable[row].rate_hz);
  panel::anyThreadPanel().selectRow(IDC_SAMPLE_RATE_LIST, row);
  core::notifyHost(core::Notification::kSampleRateChanged);
}

int startStreaming(int64_t frequency_hz) {
  // A lost dongle is opened again first, kept from other starts as a switch
  // is; while the lost stream is still held its loop may run, and the start
  // is refused anyway.
  if (dongle::isLost()) {
    if (!stream::reserveIdle()) return -1;
    const bool back = dongle::reopen(nullptr);
    stream::endReserve();
    if (!back) {
      core::showErrorBox(core::kOpenFailedMessage);
      return -1;
    }
    // As after a switch: the host re-reads the rate.
    core::notifyHost(core::Notification::kSampleRateChanged);
  }
  const int block_pairs = stream::startStream({resumeDongle, onStreamLost});
  if (block_pairs < 0) return -1;
  panel::forgetShownLoss();
  // The worker is already starting the read loop; tuning goes on beside it.
  tune(frequency_hz);
  showStreamLocks();
  return block_pairs;
}

void stopStreaming() {
  stream::stopStream();
  showStreamLocks();
}

}  // namespace app
