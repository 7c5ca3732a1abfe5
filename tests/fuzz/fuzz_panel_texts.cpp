// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// libFuzzer target: what a user types into the panel's two number fields,
// the editable sample-rate list and the correction edit (with its up-down),
// as the headless panel's user actions deliver it. The input chooses the
// stored correction, a run of typed texts, up-down steps and row picks, and
// when the driver refuses a rate or the dongle is gone. Checked after every
// action:
//  - a typed rate goes to the driver clamped into its bands; when the driver
//    takes it the field shows exactly that rate's digits and the host hears
//    100 once; when it refuses, the field keeps the typed text and the host
//    hears nothing;
//  - the correction the driver holds, and the one the settings read back,
//    is the field's text read as a number and clamped to -999..999; the host
//    hears 101 exactly when the driver's correction changed.
// Runs on the fake driver. Leaves out the platform's own text handling
// (selection, caret, paste), which the wine tests meet.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/decimal_text.h"
#include "core/headless/headless_message_box.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "panel/headless/headless_panel_controls.h"
#include "white_box.h"

namespace {

std::vector<int32_t> g_notifications;

void recordNotification(int32_t count, int32_t code, float, void*) {
  if (count < 0) g_notifications.push_back(code);
}

[[noreturn]] void fail(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "panel texts: %s (text '%s')\n", what.c_str(), text.c_str());
  std::abort();
}

bool inDriverBands(uint32_t rate_hz) {
  return (rate_hz >= 225001 && rate_hz <= 300000) || (rate_hz >= 900001 && rate_hz <= 3200000);
}

panel::headless::HeadlessPanelControls& thePanel() {
  auto* dialog = panel::headless::HeadlessPanelControls::current();
  if (!dialog) fail("no panel", "");
  return *dialog;
}

// The correction the open dongle holds (the one the device list shows); 0
// with none open.
int32_t driverPpm() {
  if (!dongle::isOpen()) return 0;
  const int row = thePanel().selectedRow(IDC_DEVICE_LIST);
  return fake::device(static_cast<uint32_t>(row))->freq_correction_ppm;
}

std::size_t rateCalls() { return fake::callCount("rtlsdr_set_sample_rate"); }

void typeRate(const std::string& text) {
  auto& p = thePanel();
  const std::size_t calls_before = rateCalls();
  g_notifications.clear();
  p.userType(IDC_SAMPLE_RATE_LIST, text);
  const std::vector<fake::Call> calls = fake::calls("rtlsdr_set_sample_rate");
  if (calls.size() != calls_before + 1) fail("a typed rate made no single driver call", text);
  const fake::Call& call = calls.back();
  const auto asked_hz = static_cast<uint32_t>(call.args.at(1));
  const uint32_t expected_hz =
      core::clampSampleRate(static_cast<uint32_t>(core::parseDecimal(text)));
  if (asked_hz != expected_hz) fail("the driver was asked " + std::to_string(asked_hz), text);
  if (!inDriverBands(asked_hz)) fail("a clamped rate outside the driver's bands", text);
  const bool accepted = call.result && *call.result == 0;
  const std::string shown = p.text(IDC_SAMPLE_RATE_LIST);
  if (accepted) {
    if (shown != std::to_string(asked_hz))
      fail("accepted, but the field shows '" + shown + "'", text);
    if (g_notifications != std::vector<int32_t>{100}) fail("accepted without a single 100", text);
  } else {
    if (shown != text) fail("refused, but the field shows '" + shown + "'", text);
    if (!g_notifications.empty()) fail("refused, yet the host was told", text);
  }
  if (p.selectedRow(IDC_SAMPLE_RATE_LIST) != -1) fail("a typed rate kept a row selected", text);
}

// The correction in force everywhere agrees with the field.
void checkCorrection(const std::string& what, int32_t driver_ppm_before) {
  auto& p = thePanel();
  const std::string text = p.text(IDC_CORRECTION_EDIT);
  const int32_t expected = core::parseCorrectionPpm(text);
  char name[1024];
  char value[1024];
  if (ExtIoGetSetting(3, name, value) != 0)
    fail(what + ": the correction setting was refused", text);
  if (std::to_string(expected) != value) fail(what + ": the setting reads " + value, text);
  if (expected < -999 || expected > 999) fail(what + ": correction out of range", text);
  if (!dongle::isOpen()) return;
  const int32_t driver_ppm = driverPpm();
  if (driver_ppm != expected) fail(what + ": the driver holds " + std::to_string(driver_ppm), text);
  std::size_t told = 0;
  for (int32_t code : g_notifications) told += code == 101;
  if (told != (driver_ppm != driver_ppm_before ? 1u : 0u)) {
    std::string heard;
    for (int32_t code : g_notifications) heard += " " + std::to_string(code);
    fail(what + ": 101 sent " + std::to_string(told) + " times; the host heard" + heard, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  fake::reset();
  fake::setDongleCount(2);
  extio::resetPlugin();
  core::headless::clearMessageBoxes();
  g_notifications.clear();
  SetCallback(recordNotification);
  white_box::storedSettings().correction_ppm = in.ConsumeIntegral<int32_t>();

  char name[16];
  char model[16];
  int type = 0;
  if (!InitHW(name, model, &type) || !OpenHW()) fail("could not open", "");
  checkCorrection("after the start-up", 0);

  const int actions = in.ConsumeIntegralInRange(1, 16);
  for (int i = 0; i < actions; ++i) {
    auto& p = thePanel();
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0: typeRate(in.ConsumeRandomLengthString(16)); break;
      case 1:
        // The driver fails to program the rate (a register write failed).
        fake::scriptResult("rtlsdr_set_sample_rate", -1);
        typeRate(in.ConsumeRandomLengthString(16));
        break;
      case 2: {
        const std::string text = in.ConsumeRandomLengthString(8);
        const int32_t before = driverPpm();
        g_notifications.clear();
        p.userType(IDC_CORRECTION_EDIT, text);
        checkCorrection("typed '" + text + "'", before);
        break;
      }
      case 3: {
        const int steps = in.ConsumeIntegralInRange(-2100, 2100);
        const int32_t before = driverPpm();
        g_notifications.clear();
        p.userStepUpDown(steps);
        checkCorrection("stepped " + std::to_string(steps), before);
        break;
      }
      case 4: p.userSelect(IDC_SAMPLE_RATE_LIST, in.ConsumeIntegralInRange(0, 9)); break;
      default:
        // The other dongle, or none when it fails to open: typed rates are
        // then refused by the driver.
        if (in.ConsumeBool()) fake::scriptResult("rtlsdr_open", -1);
        p.userSelect(IDC_DEVICE_LIST, p.selectedRow(IDC_DEVICE_LIST) == 0 ? 1 : 0);
        break;
    }
  }
  CloseHW();
  SetCallback(nullptr);
  return 0;
}
