// The sample rate as the host sees it: the ten offered rates, the row in
// force on the panel, and the rate the driver's resampler really achieves.
#include "core/host_callback.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "extio_api.h"
#include "guard.h"
#include "panel/no_panel.h"
#include "rtl-sdr.h"

extern "C" {

int32_t EXTIO_CALL GetHWSR() {
  // Without a device the driver answers 0 itself.
  return static_cast<int32_t>(rtlsdr_get_sample_rate(core::state().device));
}

int EXTIO_CALL ExtIoGetSrates(int index, double* rate_hz) {
  if (!core::isRow(index, core::kSampleRateTable.size()) || !rate_hz) return -1;
  *rate_hz = core::kSampleRateTable[index].rate_hz;
  return 0;
}

int EXTIO_CALL ExtIoGetActualSrateIdx() {
  return panel::currentPanel().selectedRow(IDC_SAMPLE_RATE_LIST);
}

// The driver's answer is not looked at: the panel and the host follow the
// host's choice even when no device is open or the rate could not be set.
int EXTIO_CALL ExtIoSetSrate(int index) {
  return extio::guard(-1, [&] {
    if (!core::isRow(index, core::kSampleRateTable.size())) return -1;
    rtlsdr_set_sample_rate(core::state().device, core::kSampleRateTable[index].rate_hz);
    panel::currentPanel().selectRow(IDC_SAMPLE_RATE_LIST, index);
    core::notifyHost(core::Notification::kSampleRateChanged);
    return 0;
  });
}

}  // extern "C"
