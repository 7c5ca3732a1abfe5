// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network seam on Winsock 2: a non-blocking socket whose read and close
// events signal an event object (WSAEventSelect), waited on together with a
// manual-reset event that wake() sets. Winsock is started on the first
// connect and left running for the life of the process: stopping it from
// the library's unload would be a call out of DllMain. Leaves out
// overlapped I/O, which a five-byte command and a reader on the caller's
// thread do not need.
#include "connection.h"
#include "name_lookup.h"

// Winsock 2 must come before windows.h, which would pull in the old Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <mutex>
#include <string>

namespace brastovina::remote {
namespace {

using Clock = std::chrono::steady_clock;

std::string errorText(int code) {
  char text[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "Winsock error " + std::to_string(code);
  return message;
}

bool startWinsock(std::string& error) {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (result != 0) error = errorText(result);
  return result == 0;
}

class Win32Connection final : public Connection {
 public:
  Win32Connection(SOCKET socket, WSAEVENT socket_event, HANDLE wake_event)
      : socket_(socket), socket_event_(socket_event), wake_event_(wake_event) {}

  ~Win32Connection() override {
    closesocket(socket_);
    WSACloseEvent(socket_event_);
    CloseHandle(wake_event_);
  }

  Received receive(uint8_t* buffer, std::size_t capacity, std::size_t* received_bytes,
                   int timeout_ms) override {
    *received_bytes = 0;
    const int length = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
    for (;;) {
      if (WaitForSingleObject(wake_event_, 0) == WAIT_OBJECT_0) return Received::kWoken;
      const int n = recv(socket_, reinterpret_cast<char*>(buffer), length, 0);
      if (n > 0) {
        *received_bytes = static_cast<std::size_t>(n);
        return Received::kData;
      }
      if (n == 0) return Received::kClosed;
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return fail(error), Received::kFailed;
      if (timeout_ms == 0) return Received::kTimedOut;
      // Resets the socket's event; data that came since the recv above is
      // reported here and read at once instead of waited for.
      WSANETWORKEVENTS events{};
      if (WSAEnumNetworkEvents(socket_, socket_event_, &events) != 0) {
        return fail(WSAGetLastError()), Received::kFailed;
      }
      if (events.lNetworkEvents & (FD_READ | FD_CLOSE)) continue;
      const HANDLE handles[2] = {wake_event_, socket_event_};
      const DWORD waited = WaitForMultipleObjects(
          2, handles, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
      if (waited == WAIT_TIMEOUT) return Received::kTimedOut;
      if (waited == WAIT_FAILED) return fail(static_cast<int>(GetLastError())), Received::kFailed;
    }
  }

  bool sendAll(const uint8_t* data, std::size_t length, int timeout_ms) override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (length > 0) {
      const int chunk = length > 0x40000000 ? 0x40000000 : static_cast<int>(length);
      const int n = send(socket_, reinterpret_cast<const char*>(data), chunk, 0);
      if (n > 0) {
        data += n;
        length -= static_cast<std::size_t>(n);
        continue;
      }
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK) return fail(error), false;
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(socket_, &writable);
      const int left_ms = millisecondsUntil(deadline);
      timeval limit = {left_ms / 1000, (left_ms % 1000) * 1000};
      if (select(0, nullptr, &writable, nullptr, &limit) == 0) return fail(WSAETIMEDOUT), false;
    }
    return true;
  }

  void wake() override { SetEvent(wake_event_); }
  void rearm() override { ResetEvent(wake_event_); }

  std::string lastError() const override { return last_error_; }

 private:
  void fail(int error) { last_error_ = errorText(error); }

  const SOCKET socket_;
  const WSAEVENT socket_event_;
  const HANDLE wake_event_;
  std::string last_error_;  // written by whichever thread failed; read after
};

// One attempt at one address: the connected socket, still blocking-free, or
// INVALID_SOCKET and why in `outcome`.
SOCKET connectAddress(const addrinfo& address, Clock::time_point deadline,
                      ConnectOutcome& outcome) {
  const SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (s == INVALID_SOCKET) {
    outcome.error = errorText(WSAGetLastError());
    return INVALID_SOCKET;
  }
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  int code = 0;
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      const int left_ms = millisecondsUntil(deadline);
      timeval limit = {left_ms / 1000, (left_ms % 1000) * 1000};
      const int ready = select(0, nullptr, &writable, &failed, &limit);
      if (ready == 0) {
        code = WSAETIMEDOUT;
      } else if (ready < 0) {
        code = WSAGetLastError();
      } else {
        int status = 0;
        int status_size = sizeof status;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&status), &status_size);
        code = FD_ISSET(s, &failed) && status == 0 ? WSAECONNREFUSED : status;
      }
    }
  }
  if (code != 0) {
    outcome.timed_out = code == WSAETIMEDOUT;
    outcome.error = outcome.timed_out ? kNoAnswer : errorText(code);
    closesocket(s);
    return INVALID_SOCKET;
  }
  // Commands are five bytes each; they go out at once.
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return s;
}

}  // namespace

std::string lookupErrorText(int code) { return errorText(code); }

void keepLibraryLoaded() {
  HMODULE module = nullptr;
  // Pinned: no FreeLibrary unloads it any more.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&keepLibraryLoaded), &module);
}

ConnectOutcome connectTo(const std::string& host, uint16_t port, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  ConnectOutcome outcome;
  if (!startWinsock(outcome.error)) return outcome;
  const std::shared_ptr<Resolved> resolved = resolve(host, port, deadline, outcome);
  if (!resolved) return outcome;

  SOCKET s = INVALID_SOCKET;
  for (const addrinfo* a = resolved->addresses;
       a && s == INVALID_SOCKET && millisecondsUntil(deadline) > 0; a = a->ai_next) {
    s = connectAddress(*a, deadline, outcome);
    if (s != INVALID_SOCKET) outcome.peer = numericAddress(*a);
  }
  if (s == INVALID_SOCKET) {
    if (outcome.error.empty()) outcome = {nullptr, kNoAnswer, true, ""};
    return outcome;
  }
  const WSAEVENT socket_event = WSACreateEvent();
  const HANDLE wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (socket_event == WSA_INVALID_EVENT || !wake_event ||
      WSAEventSelect(s, socket_event, FD_READ | FD_CLOSE) != 0) {
    outcome.error = errorText(WSAGetLastError());
    if (socket_event != WSA_INVALID_EVENT) WSACloseEvent(socket_event);
    if (wake_event) CloseHandle(wake_event);
    closesocket(s);
    return outcome;
  }
  outcome.connection = std::make_unique<Win32Connection>(s, socket_event, wake_event);
  return outcome;
}

std::string libraryDirectory() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&libraryDirectory), &module)) {
    return "";
  }
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return "";
  // The folder in the code page the C runtime opens files with.
  std::wstring folder(path, length);
  const std::size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return "";
  std::string narrow(static_cast<std::size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

char pathSeparator() { return '\\'; }

}  // namespace brastovina::remote
