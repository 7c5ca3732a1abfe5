// Tuning and the lock indicator. The host's frequency goes to the driver
// unchanged; the driver takes unsigned 32-bit Hz, so anything outside
// 1..4294967295 is refused here without asking it.
#include "core/host_callback.h"
#include "core/plugin_state.h"
#include "extio_api.h"
#include "guard.h"
#include "panel/no_panel.h"
#include "rtl-sdr.h"

namespace {

constexpr int32_t kOutOfRange = 1;  // PllState of a frequency the driver never saw

// The driver reports 0 after a failed tuning and before any; the host then
// gets the last frequency it confirmed.
int64_t readBackLo() {
  core::PluginState& s = core::state();
  const uint32_t reported_hz = rtlsdr_get_center_freq(s.device);
  if (reported_hz != 0) s.last_known_lo_hz = reported_hz;
  return s.last_known_lo_hz;
}

// The label changes only with the status, so a host retrying the same bad
// frequency does not make the panel flicker.
void showPllState(int32_t status) {
  core::PluginState& s = core::state();
  if (status == s.pll_state) return;
  s.pll_state = status;
  panel::PanelControls& panel = panel::currentPanel();
  panel.setText(IDC_LOCK_LABEL, status != 0 ? "PLL NOT LOCKED" : "PLL LOCKED");
  // The indicator's colour is painted from pll_state; repaint it all now.
  panel.repaintAll();
}

}  // namespace

extern "C" {

int64_t EXTIO_CALL SetHWLO64(int64_t freq_hz) {
  return extio::guard<int64_t>(-1, [&]() -> int64_t {
    const uint64_t asked_hz = static_cast<uint64_t>(freq_hz);
    const int32_t status =
        (asked_hz >= 1 && asked_hz <= UINT32_MAX)
            ? rtlsdr_set_center_freq(core::state().device, static_cast<uint32_t>(asked_hz))
            : kOutOfRange;
    showPllState(status);
    if (status != 0) return -1;
    if (freq_hz != readBackLo()) core::notifyHost(core::Notification::kLoChanged);
    return 0;
  });
}

int32_t EXTIO_CALL SetHWLO(int32_t freq_hz) {
  return static_cast<int32_t>(SetHWLO64(static_cast<int64_t>(static_cast<uint32_t>(freq_hz))));
}

int64_t EXTIO_CALL GetHWLO64() {
  return core::state().device ? readBackLo() : core::state().last_known_lo_hz;
}

int32_t EXTIO_CALL GetHWLO() { return static_cast<int32_t>(GetHWLO64() & 0x7fffffff); }

}  // extern "C"
