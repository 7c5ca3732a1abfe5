// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Negotiation with the host and the dongle's lifecycle: counting, opening
// and closing the dongle, and the panel's visibility.
#include <cstdio>

#include "app/operations.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "extio_api.h"
#include "guard.h"
#include "panel/any_thread_panel.h"

namespace {

constexpr int kHostAcceptsU8Samples = 7;  // ExtIoSDRInfo code
constexpr int kHardwareTypeS16 = 3;
constexpr int kHardwareTypeU8 = 9;
constexpr std::size_t kHostTextField = 16;  // bytes of the host's name and model fields

// A null field is skipped, so a host may pass none. Longer text is cut to 15 characters, and
// snprintf still writes the terminator within the 16 bytes.
void copyHostText(char* field, const char* text) {
  if (field) std::snprintf(field, kHostTextField, "%s", text);
}

}  // namespace

extern "C" {

void EXTIO_CALL ExtIoSDRInfo(int info, int, void*) {
  extio::guard([&] {
    core::CoreState& s = core::state();
    // Counts only until InitHW succeeds: the hardware type reported there is chosen from this
    // flag, so a later change would contradict what the host was told.
    if (!s.init_done && info == kHostAcceptsU8Samples) s.u8_mode = true;
  });
}

void EXTIO_CALL SetCallback(core::HostCallback callback) {
  extio::guard([&] { core::state().host_callback.store(callback); });
}

bool EXTIO_CALL InitHW(char* name, char* model, int* type) {
  return extio::guard(false, [&] {
    // Failing here leaves init_done unset, so the host can still announce 8-bit support before
    // another try.
    if (dongle::countDevices() == 0) {
      core::showErrorBox(core::kNoDevicesMessage);
      return false;
    }
    core::CoreState& s = core::state();
    copyHostText(name, core::kProductName);
    copyHostText(model, "USB");
    s.init_done = true;
    if (type) *type = s.u8_mode ? kHardwareTypeU8 : kHardwareTypeS16;
    return true;
  });
}

bool EXTIO_CALL OpenHW() { return extio::guard(false, app::openDongle); }

void EXTIO_CALL CloseHW() { extio::guard(app::closeDongle); }

int EXTIO_CALL GetStatus() {
  return extio::guard(0, [] { return 0; });
}

void EXTIO_CALL ShowGUI() {
  extio::guard([] {
    panel::PanelControls& panel = panel::anyThreadPanel();
    panel.show();
    // Comes after show so that the panel is visible first. From another thread the two are posted
    // as different kinds, so neither replaces the other and the order holds.
    panel.bringToForeground();
  });
}

void EXTIO_CALL HideGUI() {
  extio::guard([] { panel::anyThreadPanel().hide(); });
}

void EXTIO_CALL SwitchGUI() {
  extio::guard([] {
    panel::PanelControls& panel = panel::anyThreadPanel();
    // On another thread this reads the live copy, which show and hide update as they post. Two
    // quick switches therefore cancel out even before the panel's thread has applied the first.
    if (panel.isVisible()) {
      panel.hide();
    } else {
      panel.show();
    }
  });
}

}  // extern "C"
