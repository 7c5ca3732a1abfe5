// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The host's platform seam on Windows. The plug-in is loaded with
// LOAD_WITH_ALTERED_SEARCH_PATH, so the DLLs it imports (rtlsdr.dll,
// libusb-1.0.dll) are found beside it, as real hosts arrange. Its panel is a
// modeless dialog on the thread that calls OpenHW and needs the trackbar
// and up-down classes registered by the host; that thread pumps messages
// while streaming. Paths are UTF-8 in the portable code and wide here.
// <windows.h> must come before the headers built on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <iterator>

#include "../platform.h"

namespace platform {
namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length) - 1);
  return wide;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length) - 1);
  return utf8;
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length != 0 ? narrow(std::wstring(buffer, length)) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  char code_text[32];
  std::snprintf(code_text, sizeof code_text, "error 0x%lx", static_cast<unsigned long>(code));
  return text.empty() ? code_text : text + " (" + code_text + ")";
}

class Win32Module final : public Module {
 public:
  explicit Win32Module(HMODULE handle) : handle_(handle) {}
  ~Win32Module() override { FreeLibrary(handle_); }
  void* symbol(const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(handle_, name));
  }

 private:
  HMODULE handle_;
};

}  // namespace

std::unique_ptr<Module> loadModule(const std::string& path, SymbolScope, std::string* error) {
  // The altered search path needs an absolute path; the portable code
  // passes one. The scope needs nothing here: a DLL already loaded under a
  // name satisfies every later import of that name in the process.
  HMODULE handle = LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (handle == nullptr) {
    *error = systemMessage(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32Module>(handle);
}

std::string programDirectory() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (length == 0 || length >= std::size(path)) return "";
  std::wstring text(path, length);
  const std::size_t separator = text.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::string() : narrow(text.substr(0, separator));
}

const char* pluginFileName() { return "ExtIO_Brastovinaradio.dll"; }
const char* simulatedDriverFileName() { return "rtlsdr.dll"; }

const char* emulatedUsbFileName() { return "libusb-1.0.dll"; }

void prepareHostThread() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
}

void serveHostThread(std::chrono::milliseconds duration) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(duration.count());
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Keyboard navigation inside the plug-in's modeless dialog.
      HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      if (root != nullptr && IsDialogMessageW(root, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void reportOutputFailuresAsErrors() {}

}  // namespace platform
