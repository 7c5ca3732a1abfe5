// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The stand-in host's machinery; see harness.h.
#include "harness.h"

#include <commctrl.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "fake_rtlsdr.h"
#include "panel_resource.h"

namespace wine_harness {

namespace {

// The watcher's pause between two passes, so a box can stay on screen about this long before OK is
// pressed.
constexpr DWORD kWatchIntervalMs = 10;

BOOL CALLBACK findPanel(HWND window, LPARAM found) {
  // TRUE lets the enumeration go on and FALSE ends it at the first match; with no match the
  // caller's handle stays null.
  if (!isPanel(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// ---- Host callback ---------------------------------------------------------

std::mutex g_log_mutex;
// Signalled for notifications and blocks alike; waitForBlocks() checks its own condition again
// after each wake-up.
std::condition_variable g_log_changed;
std::vector<int32_t> g_notifications;
std::vector<Block> g_blocks;

// ---- Message boxes ---------------------------------------------------------

// Never freed: the watcher thread uses it until the process ends, after
// the static destructors have run.
struct SeenBoxes {
  // Guards both fields below, which the watcher writes and the test's thread reads.
  std::mutex mutex;
  std::vector<MessageBoxSeen> boxes;
  // The watcher's passes so far: a box it pressed OK on (which lets the
  // shower's call return) is in `boxes` once the pass that found it ends.
  uint64_t passes = 0;
};
SeenBoxes& seenBoxes() {
  static SeenBoxes* seen = new SeenBoxes;
  return *seen;
}

DWORD WINAPI watchMessageBoxes(LPVOID) {
  MessageBoxDismisser dismisser;
  for (;;) {
    // Runs without the lock. Reading a window's text needs an answer from the thread that owns the
    // window; if that thread were waiting for this mutex in takeMessageBoxes(), neither could go
    // on.
    std::vector<MessageBoxSeen> seen = dismisser.dismissNew(windowsOfOurs());
    {
      std::lock_guard<std::mutex> lock(seenBoxes().mutex);
      for (MessageBoxSeen& box : seen) seenBoxes().boxes.push_back(std::move(box));
      // Counted under the same lock as the additions above, so whoever sees the new number also
      // finds that pass's boxes.
      ++seenBoxes().passes;
    }
    Sleep(kWatchIntervalMs);
  }
}

}  // namespace

// ---- Plugin ----------------------------------------------------------------

bool Plugin::load() {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring path = program;
  // Cuts the file name and keeps the separator: in C:\t\a.exe the last one is at index 4, so 5
  // characters, C:\t\, remain. The full path makes Windows load the plug-in beside the test
  // program instead of searching for it.
  path.resize(path.find_last_of(L"\\/") + 1);
  path += kPluginFile;
  module_ = LoadLibraryW(path.c_str());
  if (!module_) return false;
    // Through void*: the entry points' types are not GetProcAddress's.
#define WINE_HARNESS_RESOLVE(result, name, arguments) \
  api.name = reinterpret_cast<decltype(api.name)>(    \
      reinterpret_cast<void*>(GetProcAddress(module_, #name)));
  // Expands to one lookup per listed entry point. A name the module does not export leaves a null
  // pointer and load() still returns true, which is why callers check some pointers first.
  WINE_HARNESS_ENTRY_POINTS(WINE_HARNESS_RESOLVE)
#undef WINE_HARNESS_RESOLVE
  return true;
}

void Plugin::unload() {
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  // Drops the pointers into the module just released; a later load() fills them again, possibly
  // with other addresses.
  api = EntryPoints{};
}

// ---- HostLog ---------------------------------------------------------------

void __cdecl HostLog::callback(int32_t count, int32_t status, float, void*) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // The sign of count tells the two kinds of call apart: (-1, 125) logs notification 125, while a
  // count of 512 logs a block of 512. Zero counts as a block.
  if (count < 0) {
    g_notifications.push_back(status);
  } else {
    // Keeps the calling thread's id, so a test can tell which thread delivered the block.
    g_blocks.push_back({count, GetCurrentThreadId()});
  }
  g_log_changed.notify_all();
}

void HostLog::clear() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_notifications.clear();
  g_blocks.clear();
}

std::vector<int32_t> HostLog::notifications() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // The copy is made before the lock is released, so a callback on another thread cannot change it
  // while the test reads.
  return g_notifications;
}

std::vector<Block> HostLog::blocks() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_blocks;
}

bool HostLog::waitForBlocks(std::size_t count, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_log_mutex);
  // Returns at once if enough blocks are logged already, and false if the time runs out first. The
  // count runs from the last clear(), and waiting releases the mutex so that callback() can add
  // blocks.
  return g_log_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return g_blocks.size() >= count; });
}

// ---- Message boxes ---------------------------------------------------------

void startMessageBoxWatcher() {
  // Creates the record before the thread that uses it starts.
  seenBoxes();
  const HANDLE thread = CreateThread(nullptr, 0, watchMessageBoxes, nullptr, 0, nullptr);
  // Closing the handle does not end the thread, which loops until the process exits.
  if (thread) CloseHandle(thread);
}

std::vector<MessageBoxSeen> takeMessageBoxes() {
  std::lock_guard<std::mutex> lock(seenBoxes().mutex);
  std::vector<MessageBoxSeen> boxes;
  // The swap empties the log, so each box is handed out once: what a test takes here, TearDown()
  // no longer reports.
  boxes.swap(seenBoxes().boxes);
  return boxes;
}

std::vector<HWND> windowsOfOurs() {
  std::vector<HWND> ours = topLevelWindows(GetCurrentProcessId());
  const std::wstring caption = widen(kProductName);
  // Keeps exact caption matches only. The watcher gets its windows from here too, so a box with
  // another caption is neither dismissed nor logged.
  ours.erase(std::remove_if(ours.begin(), ours.end(),
                            [&](HWND window) { return windowText(window) != caption; }),
             ours.end());
  return ours;
}

void pumpMessages() {
  MSG message;
  // Never waits: the loop ends as soon as the queue is empty, including messages posted by the
  // handlers it runs.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// ---- PanelWindow -----------------------------------------------------------

PanelWindow PanelWindow::find() {
  HWND found = nullptr;
  // Sees only windows of the calling thread, so call it on the thread that created the panel.
  EnumThreadWindows(GetCurrentThreadId(), findPanel, reinterpret_cast<LPARAM>(&found));
  return PanelWindow(found);
}

LRESULT PanelWindow::send(int id, UINT message, WPARAM wparam, LPARAM lparam) const {
  return SendDlgItemMessageW(dialog_, id, message, wparam, lparam);
}

std::vector<std::string> PanelWindow::items(int id) const {
  std::vector<std::string> rows;
  const int count = static_cast<int>(send(id, CB_GETCOUNT));
  for (int row = 0; row < count; ++row) {
    // The reported length leaves out the terminating null, which the control writes too. "Default"
    // gives 7, so 8 characters are reserved and the next line cuts the string back to the 7
    // copied.
    std::wstring text(static_cast<std::size_t>(send(id, CB_GETLBTEXTLEN, row)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        send(id, CB_GETLBTEXT, row, reinterpret_cast<LPARAM>(text.data()))));
    rows.push_back(narrow(text));
  }
  return rows;
}

int PanelWindow::selectedRow(int id) const { return static_cast<int>(send(id, CB_GETCURSEL)); }

std::string PanelWindow::text(int id) const { return narrow(windowText(control(id))); }

bool PanelWindow::isChecked(int id) const { return send(id, BM_GETCHECK) == BST_CHECKED; }

bool PanelWindow::isEnabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }

bool PanelWindow::isVisible() const { return IsWindowVisible(dialog_) != FALSE; }

bool PanelWindow::isForeground() const { return GetForegroundWindow() == dialog_; }

// The raw position, not a gain: the gain trackbar runs negative so that more gain is higher up,
// and -14 stands for 1.4 dB.
int PanelWindow::sliderPos(int id) const { return static_cast<int>(send(id, TBM_GETPOS)); }

int PanelWindow::sliderMin(int id) const { return static_cast<int>(send(id, TBM_GETRANGEMIN)); }

int PanelWindow::sliderMax(int id) const { return static_cast<int>(send(id, TBM_GETRANGEMAX)); }

namespace {
// Messages sent straight to a window reach it even when it is disabled;
// a user's clicks and keys do not.
bool workable(HWND control) { return control && IsWindowEnabled(control); }
}  // namespace

bool PanelWindow::selectRow(int id, int row) {
  // False means the control is missing or disabled and nothing was sent.
  if (!workable(control(id))) return false;
  send(id, CB_SETCURSEL, static_cast<WPARAM>(row));
  // CB_SETCURSEL changes the row without telling the parent, so the notification a user's choice
  // would cause is sent by hand.
  SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(control(id)));
  return true;
}

bool PanelWindow::click(int id) {
  if (!workable(control(id))) return false;
  send(id, BM_CLICK);
  return true;
}

bool PanelWindow::type(int id, const std::string& text) {
  if (!workable(control(id))) return false;
  // The editable list takes keys in its edit child.
  HWND edit = control(id);
  if (className(edit) == L"ComboBox") edit = FindWindowExW(edit, nullptr, L"Edit", nullptr);
  // Selects the whole text, so the first character typed replaces it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  if (text.empty()) {
    // With no characters to type, the old text would stay; a backspace deletes the selection.
    SendMessageW(edit, WM_CHAR, VK_BACK, 1);
    return true;
  }
  for (wchar_t c : widen(text)) SendMessageW(edit, WM_CHAR, c, 1);
  return true;
}

bool PanelWindow::pressKey(HWND target, UINT virtual_key) {
  if (!workable(target)) return false;
  constexpr LPARAM kRepeatOnce = 1;
  constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
  constexpr LPARAM kKeyReleased = static_cast<LPARAM>(1u << 31);
  SendMessageW(target, WM_KEYDOWN, virtual_key, kRepeatOnce);
  // A real key release carries both flags: bit 30, the key was down before, and bit 31, it is
  // going up.
  SendMessageW(target, WM_KEYUP, virtual_key, kRepeatOnce | kKeyWasDown | kKeyReleased);
  return true;
}

// Takes the route of the title bar's close box, where default handling turns SC_CLOSE into
// WM_CLOSE.
void PanelWindow::pressCloseBox() { SendMessageW(dialog_, WM_SYSCOMMAND, SC_CLOSE, 0); }

// ---- HostWindow ------------------------------------------------------------

HostWindow::HostWindow() {
  static constexpr wchar_t kClass[] = L"BrastovinaTestHost";
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClass;
  // Fails for a second HostWindow in the same process, as the class exists by then; the window is
  // still created from the first registration.
  RegisterClassW(&window_class);
  window_ = CreateWindowExW(0, kClass, L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(window_);
  pumpMessages();
}

HostWindow::~HostWindow() { DestroyWindow(window_); }

// ---- WineTest --------------------------------------------------------------

void WineTest::SetUp() {
  fake::reset();
  HostLog::clear();
  // Throws away boxes logged since the last test, so they are not blamed on this one.
  takeMessageBoxes();
  ASSERT_TRUE(plugin_.load()) << "LoadLibrary failed with error " << GetLastError();
  ASSERT_NE(api().SetCallback, nullptr);
  api().SetCallback(&HostLog::callback);
}

void WineTest::TearDown() {
  // The flag holds the last OpenHW result and is not reset when a test calls CloseHW itself, so
  // CloseHW then runs a second time here.
  if (opened_) api().CloseHW();
  // Must come before unload(): messages still queued for the plug-in's windows need its code in
  // memory.
  pumpMessages();
  plugin_.unload();
  EXPECT_EQ(GetModuleHandleW(kPluginFile), nullptr)
      << "the plug-in stayed loaded after FreeLibrary";
  EXPECT_TRUE(windowsOfOurs().empty()) << "a window of the plug-in outlived it";
  // Whatever the test did not collect counts as a failure, so a test that expects a box has to
  // call messageBoxTexts() or takeMessageBoxes().
  for (const MessageBoxSeen& box : takeMessageBoxes())
    ADD_FAILURE() << "unexpected message box: " << box.text;
  // Two control calls at once interleave their register writes in the real driver.
  EXPECT_EQ(fake::controlCallOverlapCount(), 0u)
      << "driver control calls overlapped, first: "
      << ::testing::PrintToString(fake::controlCallOverlaps());
}

bool WineTest::openHW() {
  opened_ = api().OpenHW();
  return opened_;
}

PanelWindow WineTest::initAndOpen() {
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  // These checks don't stop the test, as a function returning a value cannot use ASSERT. After a
  // failure the result may be an empty PanelWindow, so callers test it.
  EXPECT_TRUE(api().InitHW(name, model, &type));
  EXPECT_TRUE(openHW());
  pumpMessages();
  return PanelWindow::find();
}

void WineTest::storeSetting(int index, const std::string& value) {
  ASSERT_NE(api().ExtIoSetSetting, nullptr);
  api().ExtIoSetSetting(index, value.c_str());
}

// A box dismissed before this call may still be in the watcher's hands; the
// end of the pass under way brings it in. The watcher reads our windows'
// texts with messages sent to this thread, which the wait takes in (and
// only those: nothing posted is dispatched here).
std::vector<std::string> WineTest::messageBoxTexts() {
  const auto passes = [] {
    std::lock_guard<std::mutex> lock(seenBoxes().mutex);
    return seenBoxes().passes;
  };
  // Read before waiting: at 7 the wait ends once the count is 8, when the pass under way has
  // stored its boxes.
  const uint64_t now = passes();
  waitUntil([&] {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    return passes() > now;
  });
  std::vector<std::string> texts;
  for (const MessageBoxSeen& box : takeMessageBoxes()) texts.push_back(box.text);
  return texts;
}

}  // namespace wine_harness
