// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "panel_operations.h"

#include <cstdint>
#include <mutex>

#include "core/host_callback.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "current_panel.h"
#include "dongle/dongle.h"
#include "panel_state.h"
#include "stream/streaming.h"

namespace panel {

namespace {

constexpr int32_t kOutOfRange = 1;  // lock status of a frequency the driver never saw
// Lock statuses of the plug-in's own: the dongle is lost, and none shown
// (after a start following a loss, so the next tuning shows its own).
constexpr int32_t kDeviceLost = INT32_MIN;
constexpr int32_t kNoStatus = INT32_MAX;

const char* lockText(int32_t status) {
  if (status == kDeviceLost) return "DEVICE LOST";
  return status != 0 ? "PLL NOT LOCKED" : "PLL LOCKED";
}

// The label changes only with the status, so a host retrying the same bad
// frequency does not make the panel flicker. Threads tuning at once write it
// in the order they store the status, so it shows the stored one; the write
// neither waits for the panel's thread nor calls the host. A loss stays
// shown through failed tunings, until one succeeds or a stream starts.
void showLockState(int32_t status) {
  PanelState& s = state();
  PanelControls& panel = currentPanel();
  {
    std::lock_guard<core::Mutex> lock(s.lock_label_mutex);
    const int32_t shown = s.pll_state.load();
    if (status == shown || (shown == kDeviceLost && status != 0)) return;
    s.pll_state.store(status);
    panel.setText(IDC_LOCK_LABEL, lockText(status));
  }
  // The indicator's colour is painted from pll_state; repaint it all now.
  panel.repaintAll();
}

// After a start the next tuning shows its own status.
void forgetShownLoss() {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.lock_label_mutex);
  if (s.pll_state.load() == kDeviceLost) s.pll_state.store(kNoStatus);
}

// The stream's loss handlers, on its threads. The dongle comes back with
// what was last asked of it, tuned where it was asked to be, and the host
// hears nothing: it sees a gap. The lock label shows that tuning, so a
// dongle found again after a loss shows its lock once more.
bool resumeDongle() {
  int status = kOutOfRange;
  if (!dongle::reopen(&status) || dongle::resetBuffer() < 0) return false;
  showLockState(status);
  return true;
}

void onStreamLost(bool tell_host) {
  showLockState(kDeviceLost);
  if (tell_host) core::notifyHost(core::Notification::kStopRequested);
}

// The worker reads the block size and the device, so their lists are locked
// while a stream is held. Another thread may start or stop between this
// one's change and its writes; it then writes again what is true now, so
// the last writes never show a stale state.
void showStreamLocks() {
  PanelControls& panel = currentPanel();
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
  if (dongle::isOpen() || hasPanel()) closeDongle();

  core::StoredSettings& stored = core::state().stored;
  if (static_cast<uint32_t>(stored.device_index) >= dongle::deviceCount()) stored.device_index = 0;
  if (!dongle::open(static_cast<uint32_t>(stored.device_index)) ||
      dongle::setSampleRate(core::kSampleRateTable[stored.sample_rate_index].rate_hz) < 0) {
    core::showErrorBox(core::kOpenFailedMessage);
    return false;
  }
  // The template makes the panel visible; the host decides when to show it.
  attachPanel(createPanel());
  currentPanel().hide();
  return true;
}

void closeDongle() {
  stopStreaming();
  dongle::close();
  currentPanel().destroy();
}

int tune(int64_t frequency_hz) {
  const uint64_t asked_hz = static_cast<uint64_t>(frequency_hz);
  const int32_t status = (asked_hz >= 1 && asked_hz <= UINT32_MAX)
                             ? dongle::tune(static_cast<uint32_t>(asked_hz))
                             : kOutOfRange;
  showLockState(status);
  if (status != 0) return -1;
  if (frequency_hz != dongle::readBackFrequency()) core::notifyHost(core::Notification::kLoChanged);
  return 0;
}

int64_t tunedFrequency() {
  return dongle::isOpen() ? dongle::readBackFrequency() : dongle::lastKnownFrequency();
}

void selectSampleRate(int row) {
  dongle::setSampleRate(core::kSampleRateTable[row].rate_hz);
  currentPanel().selectRow(IDC_SAMPLE_RATE_LIST, row);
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
  forgetShownLoss();
  // The worker is already starting the read loop; tuning goes on beside it.
  tune(frequency_hz);
  showStreamLocks();
  return block_pairs;
}

void stopStreaming() {
  stream::stopStream();
  showStreamLocks();
}

}  // namespace panel
