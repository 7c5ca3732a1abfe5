// The error message box on Windows: modal, no owner window, one OK button,
// the product's name as caption and the error icon. Owner-less on purpose:
// the panel may be hidden or not exist yet, and a host window is not ours.
#include <windows.h>

#include "core/message_box.h"
#include "core/tables.h"
#include "win32_text.h"

namespace core {

void showErrorBox(std::string_view text) {
  MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(kProductName).c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace core
