// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's controls worked as a user works them on the real platform:
// rates typed and pasted into the sample-rate field, the correction edit and
// its up-down, direct sampling, switching dongles (and failing to), the
// close box, the lock indicator's colours, and the settings the host reads
// back from those controls.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

// Helpers for acting on the panel and then checking just what that one action caused.
class PanelEventsTest : public WineTest {
 protected:
  // Drops the driver calls and notifications recorded so far, so that the next checks cover only
  // what follows. Message boxes are not dropped; they have to be read separately.
  void forget() {
    fake::clearCalls();
    HostLog::clear();
  }

  // Pastes text over the whole text of the edit IDC_CORRECTION_EDIT or of the
  // editable list IDC_SAMPLE_RATE_LIST through the clipboard, as Ctrl+V does: one change, not one
  // per character.
  static void paste(const PanelWindow& panel, int id, const std::string& text) {
    HWND edit = panel.control(id);
    // The editable list is a combo box whose text lives in a child Edit window, and that child is
    // what takes the selection and the paste.
    if (id == IDC_SAMPLE_RATE_LIST) edit = FindWindowExW(edit, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    const std::wstring wide = widen(text);
    ASSERT_TRUE(OpenClipboard(panel.hwnd()));
    EmptyClipboard();
    // CF_UNICODETEXT must end in a null, hence the extra character: "1000000" takes 8 wide
    // characters, 16 bytes.
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(memory), wide.c_str(), bytes);
    GlobalUnlock(memory);
    // Once the clipboard accepts the memory the system owns it, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    // Selects the whole text so that the paste replaces it instead of inserting into it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_PASTE, 0, 0);
  }

  // Reads through the host's own entry point, so the result is what a host would save, in the form
  // "BufferSize=0".
  std::string setting(int index) {
    char name[1024];
    char value[1024];
    EXPECT_EQ(api().ExtIoGetSetting(index, name, value), 0);
    return std::string(name) + "=" + value;
  }
  std::vector<std::string> allSettings() {
    std::vector<std::string> all;
    // Valid indices run from 0 to 10; 11 is already refused with -1.
    for (int i = 0; i < 11; ++i) all.push_back(setting(i));
    return all;
  }
};

TEST_F(PanelEventsTest, TypedOrPastedRateIsClampedSetAndShown) {
  struct Case {
    const char* text;
    bool typed;  // one WM_CHAR per character, else pasted
    const char* shown;
    unsigned rate_hz;
  };
  // Only texts of at most one character are typed, because every character is a change of its own
  // and a typed "1000000" would set a rate for each prefix. The table covers both ends and the
  // gap: "1" and empty text go up to 225001, "-5" ends at 3200000, and 600000, between the two
  // accepted ranges, moves up to 900001.
  const Case cases[] = {
      {"1", true, "225001", 225001},          {"", true, "225001", 225001},
      {"1000000", false, "1000000", 1000000}, {"-5", false, "3200000", 3200000},
      {"600000", false, "900001", 900001},
  };
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // All cases share one panel, so each starts from the text the previous one left; the records
    // must be cleared every time.
    forget();
    if (c.typed) {
      panel.type(IDC_SAMPLE_RATE_LIST, c.text);
    } else {
      paste(panel, IDC_SAMPLE_RATE_LIST, c.text);
    }
    pumpMessages();
    EXPECT_EQ(panel.text(IDC_SAMPLE_RATE_LIST), c.shown);
    // One rate for one change: the write-back raised no edit update.
    EXPECT_EQ(
        fake::callTexts("rtlsdr_set_sample_rate"),
        std::vector<std::string>{"rtlsdr_set_sample_rate(0, " + std::to_string(c.rate_hz) + ")"});
    EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{100});
    EXPECT_EQ(api().GetHWSR(), static_cast<long>(c.rate_hz));
    // A rate entered as text is reported as -1, not as an index into the rate list.
    EXPECT_EQ(api().ExtIoGetActualSrateIdx(), -1);
  }
}

TEST_F(PanelEventsTest, PickedRateAndBlockSizeNotifyTheHost) {
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  forget();
  panel.selectRow(IDC_SAMPLE_RATE_LIST, 9);
  EXPECT_EQ(fake::callTexts("rtlsdr_set_sample_rate"),
            std::vector<std::string>{"rtlsdr_set_sample_rate(0, 250000)"});
  EXPECT_EQ(panel.text(IDC_SAMPLE_RATE_LIST), "250000");
  // The block size raises the same status as the rate, so the host is told twice although the rate
  // changed once.
  panel.selectRow(IDC_BUFFER_SIZE_LIST, 0);
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{100, 100}));
  EXPECT_EQ(setting(5), "BufferSize=0");
  // The host now gets 1 KiB blocks: 512 I/Q pairs.
  ASSERT_NE(api().StartHW, nullptr);
  // A pair takes two bytes, so 1024 / 2 = 512, and StartHW answers with that count.
  EXPECT_EQ(api().StartHW(100000000), 512);
  api().StopHW();
}

TEST_F(PanelEventsTest, CorrectionTypedPastedOrSteppedReachesTheDriverOnce) {
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  const HWND edit = panel.control(IDC_CORRECTION_EDIT);

  forget();
  panel.type(IDC_CORRECTION_EDIT, "7");
  EXPECT_EQ(fake::device(0)->freq_correction_ppm, 7);
  EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{101});

  forget();
  // Replacing the text with the same number still changes the edit, but since the correction stays
  // 7 the host hears nothing.
  panel.type(IDC_CORRECTION_EDIT, "7");  // the value in force
  EXPECT_EQ(fake::device(0)->freq_correction_ppm, 7);
  EXPECT_TRUE(HostLog::notifications().empty());

  forget();
  // Pasted so that it arrives as one change; typed, it would pass through 5, 50 and 500 and notify
  // for each.
  paste(panel, IDC_CORRECTION_EDIT, "5000");
  // Unlike the sample-rate field, the edit keeps the text as entered. The limit of 999 shows in
  // the driver and in the setting the host reads back.
  EXPECT_EQ(panel.text(IDC_CORRECTION_EDIT), "5000");
  EXPECT_EQ(fake::device(0)->freq_correction_ppm, 999);
  EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{101});
  EXPECT_EQ(setting(3), "FreqCorrection=999");

  // The arrow keys step the up-down, which rewrites the edit's text.
  paste(panel, IDC_CORRECTION_EDIT, "20");
  // Cleared after the paste, so the 20 it sent is not counted among the steps.
  forget();
  panel.pressKey(edit, VK_UP);
  panel.pressKey(edit, VK_UP);
  panel.pressKey(edit, VK_DOWN);
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_CORRECTION_EDIT), "21");
  // From 20, up, up and down give 21, 22 and 21. Each step must reach the driver exactly once,
  // even though the up-down changes the text itself.
  EXPECT_EQ(fake::callTexts("rtlsdr_set_freq_correction"),
            (std::vector<std::string>{"rtlsdr_set_freq_correction(0, 21)",
                                      "rtlsdr_set_freq_correction(0, 22)",
                                      "rtlsdr_set_freq_correction(0, 21)"}));
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{101, 101, 101}));
}

TEST_F(PanelEventsTest, DirectSamplingInputSendsOnlyTheLoChange) {
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  forget();
  panel.selectRow(IDC_DIRECT_SAMPLING_LIST, 1);
  // Compares the complete call list, so turning direct sampling on may send nothing else to the
  // driver, gain calls included.
  EXPECT_EQ(fake::callTexts(), std::vector<std::string>{"rtlsdr_set_direct_sampling(0, 1)"});
  EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{101});
  forget();
  panel.selectRow(IDC_DIRECT_SAMPLING_LIST, 0);
  const std::vector<std::string> calls = fake::callTexts();
  ASSERT_FALSE(calls.empty());
  // Leaving direct sampling has to come first; the tuner's gain mode and six IF gain calls follow
  // it. Among those later calls only the counts are fixed, not the order.
  EXPECT_EQ(calls.front(), "rtlsdr_set_direct_sampling(0, 0)");
  EXPECT_EQ(fake::callCount("rtlsdr_set_tuner_gain_mode"), 1u);
  EXPECT_EQ(fake::callCount("rtlsdr_set_tuner_if_gain"), 6u);
  EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{101});
}

TEST_F(PanelEventsTest, DeviceSwitchReopensAndSelectsTheStoredGain) {
  fake::Dongle first;
  first.gains_tenth_db = std::vector<int>{0, 50, 100};
  fake::Dongle second;
  second.name = "Second dongle";
  second.tuner = RTLSDR_TUNER_R828D;
  second.gains_tenth_db = std::vector<int>{-10, 20, 100, 197, 300};
  fake::setDongles({first, second});
  // Settings have to be stored before initAndOpen, as a host does before InitHW.
  storeSetting(1, "0");    // tuner AGC off
  storeSetting(4, "197");  // no step of the first dongle
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel.items(IDC_DEVICE_LIST),
            (std::vector<std::string>{"0: Generic RTL2832U OEM", "1: Second dongle"}));
  // 197 is none of 0, 50 and 100, so the slider stands at 0 and not at the nearest step. The
  // stored value must survive this, since the second dongle selects it below.
  EXPECT_EQ(panel.sliderPos(IDC_GAIN_SLIDER), 0);
  // Entered while the first dongle is open, to show that the switch carries the correction over to
  // the second.
  paste(panel, IDC_CORRECTION_EDIT, "12");
  forget();

  panel.selectRow(IDC_DEVICE_LIST, 1);
  EXPECT_TRUE(messageBoxTexts().empty());
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{100, 136}));
  // One handle after the switch means the first dongle was closed and not left open beside the
  // second.
  EXPECT_EQ(fake::openHandles(), 1u);
  const auto dongle = fake::device(1);
  ASSERT_TRUE(dongle.has_value());
  EXPECT_TRUE(dongle->open);
  EXPECT_EQ(dongle->sample_rate_hz, 2400000u);
  EXPECT_EQ(dongle->freq_correction_ppm, 12);
  EXPECT_EQ(dongle->tuner_gain_tenth_db, 197);
  EXPECT_EQ(panel.text(IDC_GAIN_CAPTION), "R828D Gain");
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "19.7 dB");
  // Slider positions are negated gains in tenths of a dB: steps from -10 to 300 give a range from
  // -300 to 10, and 19.7 dB stands at -197.
  EXPECT_EQ(panel.sliderMin(IDC_GAIN_SLIDER), -300);
  EXPECT_EQ(panel.sliderMax(IDC_GAIN_SLIDER), 10);
  EXPECT_EQ(panel.sliderPos(IDC_GAIN_SLIDER), -197);
  // 197 is the fourth of the five steps -10, 20, 100, 197, 300, so its index is 3.
  EXPECT_EQ(api().GetActualAttIdx(), 3);
  EXPECT_EQ(setting(8), "Device=1");
}

TEST_F(PanelEventsTest, FailedDeviceSwitchShowsTheMessageAndSendsNothing) {
  fake::setDongleCount(2);
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  forget();
  // Scripted only after the first open has succeeded. It serves a single call: the second pick
  // below opens the dongle without any reset.
  fake::scriptResult("rtlsdr_open", -1);
  panel.selectRow(IDC_DEVICE_LIST, 1);
  // Taken here because TearDown fails the test on any box left unread.
  const std::vector<MessageBoxSeen> boxes = takeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Couldn't open device!");
  EXPECT_FALSE(boxes[0].has_owner);
  EXPECT_TRUE(boxes[0].only_ok_button);
  EXPECT_TRUE(boxes[0].error_icon);
  EXPECT_TRUE(boxes[0].topmost);
  EXPECT_TRUE(boxes[0].foreground);
  EXPECT_TRUE(HostLog::notifications().empty());
  // The first dongle is already closed when the second fails to open, so none is left in use, yet
  // the list keeps the row the user picked.
  EXPECT_EQ(fake::openHandles(), 0u);
  EXPECT_EQ(panel.selectedRow(IDC_DEVICE_LIST), 1);

  // With no dongle a typed rate only changes the text.
  panel.type(IDC_SAMPLE_RATE_LIST, "1");
  EXPECT_EQ(panel.text(IDC_SAMPLE_RATE_LIST), "1");
  EXPECT_TRUE(HostLog::notifications().empty());

  // Picking again retries, with the text clamped.
  panel.selectRow(IDC_DEVICE_LIST, 1);
  EXPECT_EQ(fake::openHandles(), 1u);
  // The "1" left in the field is clamped on reopening just as a typed one is with a dongle open.
  EXPECT_EQ(fake::device(1)->sample_rate_hz, 225001u);
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{100, 136}));
}

TEST_F(PanelEventsTest, CloseBoxHidesAndShowGuiBringsEveryValueBack) {
  fake::setDongleCount(2);
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  api().ShowGUI();
  pumpMessages();
  ASSERT_TRUE(panel.isVisible());
  // Moves the controls away from their starting values, so that a panel made afresh would not pass
  // for the old one.
  panel.selectRow(IDC_DEVICE_LIST, 1);
  panel.selectRow(IDC_SAMPLE_RATE_LIST, 7);
  panel.selectRow(IDC_BUFFER_SIZE_LIST, 3);
  panel.selectRow(IDC_DIRECT_SAMPLING_LIST, 2);
  panel.selectRow(IDC_IF_MODE_LIST, 2);
  panel.click(IDC_RTL_AGC_BOX);
  panel.click(IDC_OFFSET_TUNING_BOX);
  paste(panel, IDC_CORRECTION_EDIT, "44");
  pumpMessages();
  // Serves as the reference for the comparison after the panel is shown again.
  const std::vector<std::string> before = allSettings();
  EXPECT_EQ(before, (std::vector<std::string>{"SampleRate=7", "TunerAGC=1", "RTLAGC=1",
                                              "FreqCorrection=44", "TunerGain=0", "BufferSize=3",
                                              "OffsetTuning=0", "DirectSampling=2", "Device=1",
                                              "E4000IFGain=0", "E4000IFGainMode=2"}));
  forget();

  panel.pressCloseBox();
  pumpMessages();
  EXPECT_FALSE(panel.isVisible());
  // The window must be hidden, not destroyed: the controls hold the values the host reads back.
  // Closing also sends nothing to the driver or the host.
  EXPECT_TRUE(IsWindow(panel.hwnd()));
  EXPECT_TRUE(fake::callTexts().empty());
  EXPECT_TRUE(HostLog::notifications().empty());

  api().ShowGUI();
  pumpMessages();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(allSettings(), before);
  EXPECT_EQ(panel.text(IDC_CORRECTION_EDIT), "44");
}

// What the panel paints the lock indicator with: the brush it answers and
// the text background it sets.
struct Paint {
  COLORREF brush = CLR_INVALID;
  COLORREF background = CLR_INVALID;
};

// Sends the panel the message a static control sends before it paints, so the answer comes at once
// and the panel need not be visible.
Paint paintOf(const PanelWindow& panel, int id) {
  const HWND control = panel.control(id);
  const HDC dc = GetDC(control);
  // A colour the panel does not use, so a handler that sets no background cannot pass by leaving
  // an expected colour behind.
  SetBkColor(dc, RGB(1, 2, 3));
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(panel.hwnd(), WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(control)));
  Paint paint;
  LOGBRUSH logical{};
  // Without a readable brush the field stays CLR_INVALID, which matches neither red nor green. The
  // brush is not this function's to delete.
  if (brush && GetObjectW(brush, sizeof logical, &logical) == sizeof logical)
    paint.brush = logical.lbColor;
  paint.background = GetBkColor(dc);
  ReleaseDC(control, dc);
  return paint;
}

TEST_F(PanelEventsTest, LockIndicatorIsGreenUntilATuningFails) {
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  constexpr COLORREF kRed = RGB(255, 0, 0);
  constexpr COLORREF kGreen = RGB(0, 255, 0);
  Paint paint = paintOf(panel, IDC_LOCK_LABEL);
  EXPECT_EQ(paint.brush, kGreen);
  EXPECT_EQ(paint.background, kGreen);

  // Tuning to 0 Hz fails with -1, and the indicator must change its text and both colours; the
  // next successful tuning turns it back.
  EXPECT_EQ(api().SetHWLO64(0), -1);
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL NOT LOCKED");
  paint = paintOf(panel, IDC_LOCK_LABEL);
  EXPECT_EQ(paint.brush, kRed);
  EXPECT_EQ(paint.background, kRed);

  EXPECT_EQ(api().SetHWLO64(100000000), 0);
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(paintOf(panel, IDC_LOCK_LABEL).brush, kGreen);

  // Other labels keep the system's colours.
  paint = paintOf(panel, IDC_GAIN_LABEL);
  EXPECT_NE(paint.brush, kGreen);
  EXPECT_NE(paint.brush, kRed);
}

TEST_F(PanelEventsTest, StoredSettingsComeBackFromTheControls) {
  // Listed by setting index, in step with names below. The values mix list rows, check boxes, a
  // negative correction and a gain in tenths of a dB.
  const char* const values[] = {"9", "0", "1", "-12", "197", "8", "0", "2", "1", "4", "2"};
  const char* const names[] = {"SampleRate", "TunerAGC",    "RTLAGC",         "FreqCorrection",
                               "TunerGain",  "BufferSize",  "OffsetTuning",   "DirectSampling",
                               "Device",     "E4000IFGain", "E4000IFGainMode"};
  // The stored device is row 1, which exists only with a second dongle.
  fake::setDongleCount(2);
  for (int i = 0; i < 11; ++i) storeSetting(i, values[i]);
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  std::vector<std::string> expected;
  for (int i = 0; i < 11; ++i) expected.push_back(std::string(names[i]) + "=" + values[i]);
  EXPECT_EQ(allSettings(), expected);

  char name[1024];
  char value[1024];
  // One past the last index, a negative index and null buffers are each refused with -1.
  EXPECT_EQ(api().ExtIoGetSetting(11, name, value), -1);
  EXPECT_EQ(api().ExtIoGetSetting(-1, name, value), -1);
  EXPECT_EQ(api().ExtIoGetSetting(0, nullptr, nullptr), -1);
  // Nothing is compared after this call: a null value only has to be survived, and it comes after
  // the settings were checked.
  api().ExtIoSetSetting(0, nullptr);

  // Once the panel is gone every value reads 0.
  api().CloseHW();
  // The call still succeeds and the names stay; only the values fall to 0, because they are read
  // from the controls and not from what was stored.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(setting(i), std::string(names[i]) + "=0");
}

}  // namespace
}  // namespace wine_harness
