// The panel's dialog template as the DLL carries it (resource 100, read
// back field by field from the extended template) and as the platform
// builds it: every control in order with its id, class, text, position and
// styles, the tab stops, the caption, the font and the window's frame.
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kCentredLabel = kChild | SS_CENTER;
constexpr DWORD kDropDownList = kChild | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
constexpr DWORD kCheckBox = kChild | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFTTEXT | BS_CENTER;
constexpr DWORD kSlider = kChild | WS_TABSTOP | TBS_VERT | TBS_BOTH;
constexpr int kNoId = 0xFFFF;

struct TemplateControl {
  int id;
  std::wstring class_name;
  std::wstring text;
  short x, y, cx, cy;
  DWORD style;
  DWORD ex_style;
};

const std::vector<TemplateControl>& expectedControls() {
  static const std::vector<TemplateControl> controls = {
      {kNoId, L"Static", L"Device", 8, 6, 80, 8, kLabel, 0},
      {IDC_DEVICE_LIST, L"ComboBox", L"", 8, 16, 140, 300, kDropDownList, 0},
      {kNoId, L"Static", L"Direct Sampling", 8, 34, 80, 8, kLabel, 0},
      {IDC_DIRECT_SAMPLING_LIST, L"ComboBox", L"", 8, 44, 54, 90, kDropDownList, 0},
      {kNoId, L"Static", L"Sample Rate", 8, 62, 80, 8, kLabel, 0},
      {IDC_SAMPLE_RATE_LIST, L"ComboBox", L"", 8, 72, 54, 300, kChild | CBS_DROPDOWN | CBS_HASSTRINGS, WS_EX_RIGHT},
      {kNoId, L"Static", L"Hz", 66, 74, 20, 14, kLabel, 0},
      {kNoId, L"Static", L"Buffer Size", 8, 90, 80, 8, kLabel, 0},
      {IDC_BUFFER_SIZE_LIST, L"ComboBox", L"", 8, 100, 54, 300, kDropDownList, WS_EX_RIGHT},
      {kNoId, L"Static", L"kB", 66, 102, 20, 14, kLabel, 0},
      {kNoId, L"Static", L"Frequency Correction", 8, 118, 80, 8, kLabel, 0},
      {IDC_CORRECTION_EDIT, L"Edit", L"", 8, 128, 54, 14,
       kChild | WS_TABSTOP | WS_BORDER | ES_RIGHT | ES_NUMBER | ES_AUTOHSCROLL, 0},
      {IDC_CORRECTION_UPDOWN, L"msctls_updown32", L"", 51, 128, 11, 14,
       kChild | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0},
      {kNoId, L"Static", L"ppm", 66, 130, 20, 14, kLabel, 0},
      {IDC_LOCK_LABEL, L"Static", L"PLL LOCKED", 8, 148, 70, 14, kCentredLabel | SS_CENTERIMAGE, 0},
      {IDC_GAIN_CAPTION, L"Static", L"Tuner Gain", 88, 34, 60, 10, kCentredLabel, 0},
      {IDC_GAIN_LABEL, L"Static", L"AGC", 88, 44, 60, 10, kCentredLabel, 0},
      {IDC_GAIN_SLIDER, L"msctls_trackbar32", L"", 104, 56, 30, 66, kSlider, 0},
      {IDC_TUNER_AGC_BOX, L"Button", L"Tuner AGC", 88, 126, 60, 8, kCheckBox, WS_EX_TRANSPARENT},
      {IDC_RTL_AGC_BOX, L"Button", L"RTL AGC", 88, 140, 60, 8, kCheckBox, WS_EX_TRANSPARENT},
      {IDC_OFFSET_TUNING_BOX, L"Button", L"Offset Tuning", 88, 154, 60, 8, kCheckBox, WS_EX_TRANSPARENT},
      {kNoId, L"Static", L"E4000 IF Gain", 176, 34, 60, 10, kCentredLabel, 0},
      {IDC_IF_LEVEL_LABEL, L"Static", L"Default", 176, 44, 60, 10, kCentredLabel, 0},
      {IDC_IF_SLIDER, L"msctls_trackbar32", L"", 192, 56, 30, 66, kSlider, 0},
      {kNoId, L"Static", L"IF Gain Mode", 178, 126, 57, 8, kCentredLabel, 0},
      {IDC_IF_MODE_LIST, L"ComboBox", L"", 178, 136, 54, 90, kDropDownList, 0},
  };
  return controls;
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

constexpr std::size_t kCorrectionEditRow = 11;

std::string describe(const TemplateControl& c) {
  return "control " + std::to_string(c.id) + " \"" + narrow(c.text) + "\"";
}

using PanelTemplateTest = WineTest;

TEST_F(PanelTemplateTest, ResourceHoldsTheExtendedTemplateExactly) {
  const DialogTemplate dialog = readTemplate(plugin_.module());
  ASSERT_EQ(dialog.signature, 0xFFFF) << "not an extended template";
  EXPECT_EQ(dialog.version, 1);
  EXPECT_EQ(dialog.style, static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP |
                                             WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
  EXPECT_EQ(dialog.ex_style, static_cast<DWORD>(WS_EX_TOPMOST));
  EXPECT_EQ(dialog.cx, 244);
  EXPECT_EQ(dialog.cy, 170);
  EXPECT_EQ(dialog.menu, L"");
  EXPECT_EQ(dialog.window_class, L"");
  EXPECT_EQ(dialog.title, L"Brastovinaradio");
  EXPECT_EQ(dialog.point_size, 8);
  EXPECT_EQ(dialog.weight, FW_NORMAL);
  EXPECT_EQ(dialog.italic, 0);
  EXPECT_EQ(dialog.typeface, L"Ms Shell Dlg");

  const std::vector<TemplateControl>& expected = expectedControls();
  ASSERT_EQ(dialog.controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TemplateControl& want = expected[i];
    const TemplateControl& got = dialog.controls[i];
    SCOPED_TRACE(describe(want) + " at template position " + std::to_string(i));
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(_wcsicmp(got.class_name.c_str(), want.class_name.c_str()), 0) << narrow(got.class_name);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
              (std::vector<short>{want.x, want.y, want.cx, want.cy}));
    EXPECT_EQ(got.style, want.style) << std::hex << "got 0x" << got.style << ", want 0x" << want.style;
    EXPECT_EQ(got.ex_style, want.ex_style);
  }
}

// The dialog as the platform made it from the template, with the common
// controls registered.
TEST_F(PanelTemplateTest, PlatformBuildsEveryControlWhereTheTemplatePutsIt) {
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  const HWND dialog = panel.hwnd();
  wchar_t caption[64] = {};
  GetWindowTextW(dialog, caption, 64);
  EXPECT_STREQ(caption, L"Brastovinaradio");
  const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0) << "only a close box, no sizing";
  EXPECT_NE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  RECT client{};
  GetClientRect(dialog, &client);
  const RECT size = pixels(dialog, TemplateControl{0, L"", L"", 0, 0, 244, 170, 0, 0});
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  HWND child = GetWindow(dialog, GW_CHILD);
  for (const TemplateControl& want : expectedControls()) {
    SCOPED_TRACE(describe(want));
    ASSERT_NE(child, nullptr) << "missing";
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    EXPECT_EQ(_wcsicmp(name, want.class_name.c_str()), 0) << narrow(name);
    EXPECT_EQ(GetDlgCtrlID(child) & 0xFFFF, want.id);
    EXPECT_EQ((GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) != 0, (want.style & WS_TABSTOP) != 0);

    const RECT expected = pixels(dialog, want);
    const RECT actual = placement(child);
    if (want.id == IDC_CORRECTION_UPDOWN) {
      // UDS_ALIGNRIGHT: the up-down places itself at its buddy's right end
      // (within the buddy's border) and shrinks the buddy by its width.
      const RECT edit = pixels(dialog, expectedControls()[kCorrectionEditRow]);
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
  EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageW(dialog, IDC_CORRECTION_UPDOWN, UDM_GETBUDDY, 0, 0)),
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
  EXPECT_EQ(order, (std::vector<int>{IDC_CORRECTION_EDIT, IDC_GAIN_SLIDER, IDC_TUNER_AGC_BOX, IDC_RTL_AGC_BOX,
                                     IDC_OFFSET_TUNING_BOX, IDC_IF_SLIDER, IDC_CORRECTION_EDIT}));
}

}  // namespace
}  // namespace wine_harness
