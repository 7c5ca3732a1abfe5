#include "panel_operations.h"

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

// The label changes only with the status, so a host retrying the same bad
// frequency does not make the panel flicker. Threads tuning at once write it
// in the order they store the status, so it shows the stored one; the write
// neither waits for the panel's thread nor calls the host.
void showLockState(int32_t status) {
  PanelState& s = state();
  PanelControls& panel = currentPanel();
  {
    std::lock_guard<std::mutex> lock(s.lock_label_mutex);
    if (status == s.pll_state.load()) return;
    s.pll_state.store(status);
    panel.setText(IDC_LOCK_LABEL, status != 0 ? "PLL NOT LOCKED" : "PLL LOCKED");
  }
  // The indicator's colour is painted from pll_state; repaint it all now.
  panel.repaintAll();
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
  const int block_pairs = stream::startStream();
  if (block_pairs < 0) return -1;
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
