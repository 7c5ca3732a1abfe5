// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's dialog template as the DLL carries it (resource 100, read
// back field by field from the extended template) against the template it
// was compiled from, res/panel.rc, as the build read it; the rules the
// template must keep whatever its layout (ids and classes, tab stops, the
// window's frame); and the dialog the platform builds from it.
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"
#include "panel_template.h"

namespace wine_harness {
namespace {

struct TemplateControl {
  int id;
  std::wstring class_name;
  std::wstring text;
  short x, y, cx, cy;
  DWORD style;
  DWORD ex_style;
};

// A control of res/panel.rc as the resource compiler stores it: a CONTROL
// statement makes a visible child, and "no id" (-1) is kept as 0xFFFF.
TemplateControl compiled(int id, const wchar_t* class_name, const wchar_t* text, short x, short y,
                         short cx, short cy, DWORD style, DWORD ex_style) {
  return {id & 0xFFFF, class_name, text, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style, ex_style};
}

const std::vector<TemplateControl>& writtenControls() {
#define PANEL_CONTROL(id, class_name, text, x, y, cx, cy, style, ex_style) \
  compiled(id, L"" class_name, L"" text, x, y, cx, cy, style, ex_style),
  static const std::vector<TemplateControl> controls = {PANEL_TEMPLATE_CONTROLS(PANEL_CONTROL)};
#undef PANEL_CONTROL
  return controls;
}

const TemplateControl& writtenControl(int id) {
  for (const TemplateControl& c : writtenControls()) {
    if (c.id == id) return c;
  }
  static const TemplateControl kNone{};
  ADD_FAILURE() << "no control " << id << " in the template";
  return kNone;
}

// ---- Reading an extended dialog template -------------------------------------

class TemplateReader {
 public:
  explicit TemplateReader(const BYTE* data) : at_(data) {}

  WORD word() { return take<WORD>(); }
  DWORD dword() { return take<DWORD>(); }
  short coordinate() { return take<short>(); }
  BYTE byte() { return take<BYTE>(); }
  // A string, or an ordinal (0xFFFF then its number) shown as "#n".
  std::wstring nameOrOrdinal() {
    if (peekWord() == 0xFFFF) {
      word();
      return L"#" + std::to_wstring(word());
    }
    std::wstring text;
    for (WORD c; (c = word()) != 0;) text += static_cast<wchar_t>(c);
    return text;
  }
  void alignToDword() {
    while (reinterpret_cast<uintptr_t>(at_) % 4) ++at_;
  }

 private:
  template <typename T>
  T take() {
    T value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  WORD peekWord() const {
    WORD value;
    std::memcpy(&value, at_, sizeof value);
    return value;
  }

  const BYTE* at_;
};

// The predefined classes a template may name by number; class names are
// compared without case, as the window manager does.
std::wstring className(const std::wstring& name) {
  if (name == L"#128") return L"Button";
  if (name == L"#129") return L"Edit";
  if (name == L"#130") return L"Static";
  if (name == L"#133") return L"ComboBox";
  return name;
}

struct DialogTemplate {
  WORD version = 0, signature = 0;
  DWORD ex_style = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::wstring menu, window_class, title, typeface;
  WORD point_size = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::vector<TemplateControl> controls;
};

DialogTemplate readTemplate(HMODULE module) {
  DialogTemplate dialog;
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDD_PANEL), RT_DIALOG);
  if (!resource) return dialog;
  TemplateReader in(static_cast<const BYTE*>(LockResource(LoadResource(module, resource))));
  dialog.version = in.word();
  dialog.signature = in.word();
  in.dword();  // help id
  dialog.ex_style = in.dword();
  dialog.style = in.dword();
  const WORD count = in.word();
  dialog.x = in.coordinate();
  dialog.y = in.coordinate();
  dialog.cx = in.coordinate();
  dialog.cy = in.coordinate();
  dialog.menu = in.nameOrOrdinal();
  dialog.window_class = in.nameOrOrdinal();
  dialog.title = in.nameOrOrdinal();
  if (dialog.style & DS_SETFONT) {
    dialog.point_size = in.word();
    dialog.weight = in.word();
    dialog.italic = in.byte();
    dialog.charset = in.byte();
    dialog.typeface = in.nameOrOrdinal();
  }
  for (WORD i = 0; i < count; ++i) {
    in.alignToDword();
    TemplateControl c{};
    in.dword();  // help id
    c.ex_style = in.dword();
    c.style = in.dword();
    c.x = in.coordinate();
    c.y = in.coordinate();
    c.cx = in.coordinate();
    c.cy = in.coordinate();
    c.id = static_cast<int>(in.dword() & 0xFFFF);
    c.class_name = className(in.nameOrOrdinal());
    c.text = in.nameOrOrdinal();
    const WORD extra = in.word();
    for (WORD b = 0; b < extra; ++b) in.byte();
    dialog.controls.push_back(c);
  }
  return dialog;
}

// Where the dialog manager puts a control: position and size each converted
// from dialog units on their own.
RECT pixels(HWND dialog, const TemplateControl& c) {
  RECT units{c.x, c.y, c.cx, c.cy};
  MapDialogRect(dialog, &units);
  return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

// A control's rectangle in its dialog's client coordinates.
RECT placement(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::string describe(const TemplateControl& c) {
  return "control " + std::to_string(c.id) + " \"" + narrow(c.text) + "\"";
}

using PanelTemplateTest = WineTest;

TEST_F(PanelTemplateTest, ResourceHoldsTheWrittenTemplateExactly) {
  const DialogTemplate dialog = readTemplate(plugin_.module());
  ASSERT_EQ(dialog.signature, 0xFFFF) << "not an extended template";
  EXPECT_EQ(dialog.version, 1);
  EXPECT_EQ(dialog.style, static_cast<DWORD>(PANEL_TEMPLATE_STYLE));
  EXPECT_EQ(dialog.ex_style, static_cast<DWORD>(PANEL_TEMPLATE_EX_STYLE));
  EXPECT_EQ(dialog.cx, PANEL_TEMPLATE_WIDTH);
  EXPECT_EQ(dialog.cy, PANEL_TEMPLATE_HEIGHT);
  EXPECT_EQ(dialog.menu, L"");
  EXPECT_EQ(dialog.window_class, L"");
  EXPECT_EQ(dialog.title, L"" PANEL_TEMPLATE_CAPTION);
  EXPECT_EQ(dialog.point_size, PANEL_TEMPLATE_FONT_POINTS);
  EXPECT_EQ(dialog.weight, PANEL_TEMPLATE_FONT_WEIGHT);
  EXPECT_EQ(dialog.italic, PANEL_TEMPLATE_FONT_ITALIC);
  EXPECT_EQ(dialog.typeface, L"" PANEL_TEMPLATE_FONT_FACE);

  const std::vector<TemplateControl>& written = writtenControls();
  ASSERT_EQ(dialog.controls.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const TemplateControl& want = written[i];
    const TemplateControl& got = dialog.controls[i];
    SCOPED_TRACE(describe(want) + " at template position " + std::to_string(i));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(_wcsicmp(got.class_name.c_str(), want.class_name.c_str()), 0)
        << narrow(got.class_name);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
              (std::vector<short>{want.x, want.y, want.cx, want.cy}));
    EXPECT_EQ(got.style, want.style)
        << std::hex << "got 0x" << got.style << ", want 0x" << want.style;
    EXPECT_EQ(got.ex_style, want.ex_style);
  }
}

// What the panel's code relies on, whatever the layout: the window's frame,
// which control has which id and class, in which order, the tab stops, and
// the styles the logic depends on.
TEST_F(PanelTemplateTest, CompiledTemplateKeepsThePanelsRules) {
  const DialogTemplate dialog = readTemplate(plugin_.module());
  constexpr DWORD kFrame = DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP |
                           WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  EXPECT_EQ(dialog.style & kFrame, kFrame);
  EXPECT_EQ(dialog.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u)
      << "close box only";
  EXPECT_EQ(dialog.ex_style & WS_EX_TOPMOST, static_cast<DWORD>(WS_EX_TOPMOST));

  const struct {
    int id;
    const wchar_t* class_name;
  } kIdentified[] = {
      {IDC_DEVICE_LIST, L"ComboBox"},        {IDC_DIRECT_SAMPLING_LIST, L"ComboBox"},
      {IDC_SAMPLE_RATE_LIST, L"ComboBox"},   {IDC_BUFFER_SIZE_LIST, L"ComboBox"},
      {IDC_CORRECTION_EDIT, L"Edit"},        {IDC_CORRECTION_UPDOWN, L"msctls_updown32"},
      {IDC_LOCK_LABEL, L"Static"},           {IDC_GAIN_CAPTION, L"Static"},
      {IDC_GAIN_LABEL, L"Static"},           {IDC_GAIN_SLIDER, L"msctls_trackbar32"},
      {IDC_TUNER_AGC_BOX, L"Button"},        {IDC_RTL_AGC_BOX, L"Button"},
      {IDC_OFFSET_TUNING_BOX, L"Button"},    {IDC_IF_LEVEL_LABEL, L"Static"},
      {IDC_IF_SLIDER, L"msctls_trackbar32"}, {IDC_IF_MODE_LIST, L"ComboBox"}};
  const std::vector<int> kTabStops = {IDC_CORRECTION_EDIT, IDC_GAIN_SLIDER,       IDC_TUNER_AGC_BOX,
                                      IDC_RTL_AGC_BOX,     IDC_OFFSET_TUNING_BOX, IDC_IF_SLIDER};
  std::size_t next = 0;
  std::vector<int> tab_stops;
  for (const TemplateControl& c : dialog.controls) {
    SCOPED_TRACE(describe(c));
    EXPECT_EQ(c.style & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    if (c.style & WS_TABSTOP) tab_stops.push_back(c.id);
    if (c.id == 0xFFFF) {
      EXPECT_EQ(_wcsicmp(c.class_name.c_str(), L"Static"), 0) << "only labels go without an id";
      continue;
    }
    ASSERT_LT(next, std::size(kIdentified)) << "a control the panel does not know";
    EXPECT_EQ(c.id, kIdentified[next].id) << "out of order";
    EXPECT_EQ(_wcsicmp(c.class_name.c_str(), kIdentified[next].class_name), 0)
        << narrow(c.class_name);
    ++next;
    if (_wcsicmp(c.class_name.c_str(), L"ComboBox") == 0) {
      // Lists of strings without a scroll bar; only the sample rate can be typed.
      const DWORD kind = c.id == IDC_SAMPLE_RATE_LIST ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
      EXPECT_EQ(c.style & (CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST), kind);
      EXPECT_NE(c.style & CBS_HASSTRINGS, 0u);
      EXPECT_EQ(c.style & WS_VSCROLL, 0u);
    }
  }
  EXPECT_EQ(next, std::size(kIdentified)) << "controls missing";
  EXPECT_EQ(tab_stops, kTabStops);
  const DWORD updown = writtenControl(IDC_CORRECTION_UPDOWN).style;
  EXPECT_EQ(updown & (UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS),
            static_cast<DWORD>(UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS));
  EXPECT_NE(writtenControl(IDC_CORRECTION_EDIT).style & ES_NUMBER, 0u) << "digits only";
}

// The dialog as the platform made it from the template, with the common
// controls registered.
TEST_F(PanelTemplateTest, PlatformBuildsEveryControlWhereTheTemplatePutsIt) {
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  const HWND dialog = panel.hwnd();
  wchar_t caption[64] = {};
  GetWindowTextW(dialog, caption, 64);
  EXPECT_STREQ(caption, L"" PANEL_TEMPLATE_CAPTION);
  const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0)
      << "only a close box, no sizing";
  EXPECT_NE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT client{};
  GetClientRect(dialog, &client);
  const RECT size = pixels(dialog, TemplateControl{0, L"", L"", 0, 0, PANEL_TEMPLATE_WIDTH,
                                                   PANEL_TEMPLATE_HEIGHT, 0, 0});
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  HWND child = GetWindow(dialog, GW_CHILD);
  for (const TemplateControl& want : writtenControls()) {
    SCOPED_TRACE(describe(want));
    ASSERT_NE(child, nullptr) << "missing";
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    EXPECT_EQ(_wcsicmp(name, want.class_name.c_str()), 0) << narrow(name);
    EXPECT_EQ(GetDlgCtrlID(child) & 0xFFFF, want.id);
    EXPECT_EQ((GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) != 0,
              (want.style & WS_TABSTOP) != 0);

    const RECT expected = pixels(dialog, want);
    const RECT actual = placement(child);
    if (want.id == IDC_CORRECTION_UPDOWN) {
      // UDS_ALIGNRIGHT: the up-down places itself at its buddy's right end
      // (within the buddy's border) and shrinks the buddy by its width.
      const RECT edit = pixels(dialog, writtenControl(IDC_CORRECTION_EDIT));
      EXPECT_NEAR(actual.right, edit.right, 2);
      EXPECT_EQ(actual.top, edit.top);
      EXPECT_EQ(actual.bottom, edit.bottom);
      EXPECT_NEAR(placement(panel.control(IDC_CORRECTION_EDIT)).right, actual.left, 2);
    } else {
      EXPECT_EQ(actual.left, expected.left);
      EXPECT_EQ(actual.top, expected.top);
      if (want.id != IDC_CORRECTION_EDIT) {
        EXPECT_EQ(actual.right, expected.right);
      }
      // A closed combo is as high as its field; the template's height is
      // that of the open list.
      if (want.class_name != L"ComboBox") {
        EXPECT_EQ(actual.bottom, expected.bottom);
      }
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "more controls than the template has";

  // The up-down took the edit before it as its buddy.
  EXPECT_EQ(reinterpret_cast<HWND>(
                SendDlgItemMessageW(dialog, IDC_CORRECTION_UPDOWN, UDM_GETBUDDY, 0, 0)),
            panel.control(IDC_CORRECTION_EDIT));
}

// The dialog manager skips disabled controls, so both sliders are enabled
// here: tuner AGC off, an IF mode other than Default.
TEST_F(PanelTemplateTest, TabStopsAreTheSixOfTheTemplateInItsOrder) {
  storeSetting(1, "0");
  storeSetting(10, "1");
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  api().ShowGUI();
  pumpMessages();
  // The dialog manager gave the focus to the first tab stop.
  EXPECT_EQ(GetFocus(), panel.control(IDC_CORRECTION_EDIT));
  std::vector<int> order;
  HWND at = panel.control(IDC_CORRECTION_EDIT);
  for (int i = 0; i < 7; ++i) {
    order.push_back(GetDlgCtrlID(at));
    at = GetNextDlgTabItem(panel.hwnd(), at, FALSE);
  }
  EXPECT_EQ(order, (std::vector<int>{IDC_CORRECTION_EDIT, IDC_GAIN_SLIDER, IDC_TUNER_AGC_BOX,
                                     IDC_RTL_AGC_BOX, IDC_OFFSET_TUNING_BOX, IDC_IF_SLIDER,
                                     IDC_CORRECTION_EDIT}));
}

}  // namespace
}  // namespace wine_harness
