// Negotiation with the host and the dongle's lifecycle: counting, opening
// and closing the dongle, and the panel's creation, visibility and end.
#include <cstdio>

#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "extio_api.h"
#include "guard.h"
#include "panel/no_panel.h"
#include "rtl-sdr.h"
#include "stream/streaming.h"

namespace {

constexpr int kHostAcceptsU8Samples = 7;  // ExtIoSDRInfo code
constexpr int kHardwareTypeS16 = 3;
constexpr int kHardwareTypeU8 = 9;
constexpr std::size_t kHostTextField = 16;  // bytes of the host's name and model fields

void copyHostText(char* field, const char* text) {
  if (field) std::snprintf(field, kHostTextField, "%s", text);
}

// Gives back the device and the panel. A stream still running is stopped
// first: the driver's close waits for a read loop that nobody would cancel.
void closeDevice() {
  core::PluginState& s = core::state();
  stream::stopStream();
  rtlsdr_close(s.device);
  s.device = nullptr;
  if (s.panel) s.panel->destroy();
}

}  // namespace

extern "C" {

void EXTIO_CALL ExtIoSDRInfo(int info, int, void*) {
  core::PluginState& s = core::state();
  if (!s.init_done && info == kHostAcceptsU8Samples) s.u8_mode = true;
}

void EXTIO_CALL SetCallback(core::HostCallback callback) { core::state().host_callback = callback; }

bool EXTIO_CALL InitHW(char* name, char* model, int* type) {
  return extio::guard(false, [&] {
    core::PluginState& s = core::state();
    s.device_count = rtlsdr_get_device_count();
    if (s.device_count == 0) {
      core::showErrorBox(core::kNoDevicesMessage);
      return false;
    }
    if (s.device_count > core::kMaxDevices) s.device_count = core::kMaxDevices;
    copyHostText(name, core::kProductName);
    copyHostText(model, "USB");
    s.init_done = true;
    if (type) *type = s.u8_mode ? kHardwareTypeU8 : kHardwareTypeS16;
    return true;
  });
}

bool EXTIO_CALL OpenHW() {
  return extio::guard(false, [] {
    core::PluginState& s = core::state();
    // A second open without a close must not leak the first dongle or panel.
    if (s.device || s.panel) closeDevice();

    core::StoredSettings& stored = s.stored;
    if (static_cast<uint32_t>(stored.device_index) >= s.device_count) stored.device_index = 0;

    rtlsdr_dev_t* device = nullptr;
    if (rtlsdr_open(&device, static_cast<uint32_t>(stored.device_index)) < 0 || !device) {
      core::showErrorBox(core::kOpenFailedMessage);
      return false;
    }
    s.device = device;
    if (rtlsdr_set_sample_rate(device, core::kSampleRateTable[stored.sample_rate_index].rate_hz) <
        0) {
      core::showErrorBox(core::kOpenFailedMessage);
      return false;
    }
    // The template makes the panel visible; the host decides when to show it.
    s.panel = panel::createPanel();
    if (s.panel) s.panel->hide();
    return true;
  });
}

void EXTIO_CALL CloseHW() { extio::guard(closeDevice); }

int EXTIO_CALL GetStatus() { return 0; }

void EXTIO_CALL ShowGUI() {
  panel::PanelControls& panel = panel::currentPanel();
  panel.show();
  panel.bringToForeground();
}

void EXTIO_CALL HideGUI() { panel::currentPanel().hide(); }

void EXTIO_CALL SwitchGUI() {
  panel::PanelControls& panel = panel::currentPanel();
  if (panel.isVisible()) {
    panel.hide();
  } else {
    panel.show();
  }
}

}  // extern "C"
