#include "panel_operations.h"

#include <cstdint>

#include "configuration.h"
#include "core/host_callback.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "no_panel.h"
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
// frequency does not make the panel flicker. A loss stays shown through
// failed tunings, until one succeeds or a stream starts.
void showLockState(int32_t status) {
  PanelState& s = state();
  if (status == s.pll_state || (s.pll_state == kDeviceLost && status != 0)) return;
  s.pll_state = status;
  PanelControls& panel = currentPanel();
  panel.setText(IDC_LOCK_LABEL, lockText(status));
  // The indicator's colour is painted from pll_state; repaint it all now.
  panel.repaintAll();
}

// The stream's loss handlers, on its threads. A resume tunes the dongle
// back where it was and tells the host nothing: it sees a gap.
bool resumeDongle() {
  if (!reopenDongle(currentPanel(), false)) return false;
  dongle::tune(static_cast<uint32_t>(dongle::lastKnownFrequency()));
  return true;
}

void onStreamLost() {
  showLockState(kDeviceLost);
  core::notifyHost(core::Notification::kStopRequested);
}

void lockStreamLists(bool locked) {
  PanelControls& panel = currentPanel();
  panel.enable(IDC_BUFFER_SIZE_LIST, !locked);
  panel.enable(IDC_DEVICE_LIST, !locked);
}

}  // namespace

bool openDongle() {
  PanelState& s = state();
  // A second open without a close must not leak the first dongle or panel.
  if (dongle::isOpen() || s.panel) closeDongle();

  core::StoredSettings& stored = core::state().stored;
  if (static_cast<uint32_t>(stored.device_index) >= dongle::deviceCount()) stored.device_index = 0;
  if (!dongle::open(static_cast<uint32_t>(stored.device_index)) ||
      dongle::setSampleRate(core::kSampleRateTable[stored.sample_rate_index].rate_hz) < 0) {
    core::showErrorBox(core::kOpenFailedMessage);
    return false;
  }
  // The template makes the panel visible; the host decides when to show it.
  s.panel = createPanel();
  if (s.panel) s.panel->hide();
  return true;
}

void closeDongle() {
  stopStreaming();
  dongle::close();
  if (PanelControls* panel = state().panel) panel->destroy();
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
  // A lost dongle is opened again first; while the lost stream is still held
  // its loop may run, and the start is refused anyway.
  if (dongle::isLost() && !stream::isHeld() && !reopenDongle(currentPanel(), true)) {
    core::showErrorBox(core::kOpenFailedMessage);
    return -1;
  }
  const int block_pairs = stream::startStream({resumeDongle, onStreamLost});
  if (block_pairs < 0) return -1;
  if (state().pll_state == kDeviceLost) state().pll_state = kNoStatus;
  // The worker is already starting the read loop; tuning goes on beside it.
  tune(frequency_hz);
  lockStreamLists(true);
  return block_pairs;
}

void stopStreaming() {
  stream::stopStream();
  lockStreamLists(false);
}

}  // namespace panel
