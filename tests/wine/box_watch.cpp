// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// brastovina_box_watch: runs a program and stands in for its user. Every
// message box the program shows is printed and dismissed with OK; a program
// that has not ended after the time limit is stopped. Prints one line per
// box, then the program's exit status, and exits with that status (124
// after the time limit, 125 when the program does not start).
//
//   box: CAPTION | TEXT | owner=0|1 ok-only=0|1 topmost=0|1 foreground=0|1
//   exit: STATUS
//
// The box's icon is not told: its handle belongs to the program's process.
//
// Usage: brastovina_box_watch SECONDS PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "message_boxes.h"

namespace {

constexpr DWORD kWatchIntervalMs = 10;
constexpr int kTimedOut = 124;
constexpr int kNotStarted = 125;

// One argument of a command line as the C runtime splits it again.
std::wstring quoted(const std::wstring& argument) {
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

void print(const wine_harness::MessageBoxSeen& box) {
  std::printf("box: %s | %s | owner=%d ok-only=%d topmost=%d foreground=%d\n", box.caption.c_str(),
              box.text.c_str(), box.has_owner, box.only_ok_button, box.topmost, box.foreground);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: brastovina_box_watch SECONDS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const DWORD limit_ms = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10)) * 1000;
  std::wstring command_line;
  for (int i = 2; i < argc; ++i) command_line += (i > 2 ? L" " : L"") + quoted(argv[i]);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "brastovina_box_watch: cannot start the program (error %lu)\n",
                 GetLastError());
    return kNotStarted;
  }
  CloseHandle(process.hThread);

  wine_harness::MessageBoxDismisser dismisser;
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  int status = kTimedOut;
  for (;;) {
    for (const auto& box : dismisser.dismissNew(wine_harness::topLevelWindows(process.dwProcessId)))
      print(box);
    if (WaitForSingleObject(process.hProcess, kWatchIntervalMs) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      status = static_cast<int>(code);
      break;
    }
    if (GetTickCount64() >= deadline) {
      std::printf("timeout: still running after %lu s, stopped\n", limit_ms / 1000);
      TerminateProcess(process.hProcess, kTimedOut);
      WaitForSingleObject(process.hProcess, INFINITE);
      break;
    }
  }
  CloseHandle(process.hProcess);
  std::printf("exit: %d\n", status);
  return status;
}
