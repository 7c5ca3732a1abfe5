// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace brastovina::remote::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Bounds the polling in waitForClient() and commands(), so a client that never connects or sends
// too little ends the wait instead of hanging the test.
constexpr auto kWaitLimit = std::chrono::seconds(5);

// Most significant byte first, whatever the machine's own order: 29 becomes 00 00 00 1D.
void putBigEndian(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

}  // namespace

FakeServer::FakeServer(Greet greet, uint32_t tuner_type, uint32_t gain_count) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays zero from the initialisation, so the system picks a free one at bind;
  // getsockname then reads it back for server().
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 4);
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the listener at once. The arguments are captured by
  // value, since they end with the constructor while the thread runs on.
  thread_ = std::thread([=] { serve(greet, tuner_type, gain_count); });
}

FakeServer::~FakeServer() {
  stopping_ = true;
  // Joined before the descriptors are closed, as serve() may still be polling them. Its 20 ms
  // polls let it notice the flag soon.
  thread_.join();
  if (client_ >= 0) ::close(client_);
  ::close(listener_);
}

Server FakeServer::server() const {
  Server server;
  parseServer("127.0.0.1:" + std::to_string(port_), server);
  return server;
}

void FakeServer::serve(Greet greet, uint32_t tuner_type, uint32_t gain_count) {
  pollfd listening = {listener_, POLLIN, 0};
  while (!stopping_ && ::poll(&listening, 1, 20) <= 0) {
  }
  if (stopping_) return;
  const int client = ::accept(listener_, nullptr, nullptr);
  if (greet != Greet::kNothing) {
    uint8_t greeting[kGreetingBytes];
    std::memcpy(greeting, greet == Greet::kRtl0 ? "RTL0" : "HTTP", 4);
    putBigEndian(greeting + 4, tuner_type);
    putBigEndian(greeting + 8, gain_count);
    ::send(client, greeting, sizeof greeting, MSG_NOSIGNAL);
  }
  // Published only after the greeting has gone out: send() waits for this value, so its bytes
  // cannot get ahead of the greeting.
  client_ = client;
  uint8_t bytes[256];
  while (!stopping_) {
    pollfd fd = {client, POLLIN, 0};
    if (::poll(&fd, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), bytes, bytes + n);
  }
}

bool FakeServer::waitForClient() {
  const auto deadline = Clock::now() + kWaitLimit;
  while (client_ < 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return client_ >= 0;
}

bool FakeServer::send(const std::vector<uint8_t>& bytes) {
  if (!waitForClient()) return false;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void FakeServer::dropClient() {
  // Closed for good in the destructor, once the thread no longer reads it.
  if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
}

// The count is a minimum to wait for, not a limit: asking for 2 when 3 have arrived returns 3, and
// after the time limit there may be fewer. An incomplete command at the end is left out, and
// nothing is removed, so a later call returns the same ones again.
std::vector<std::array<uint8_t, kCommandBytes>> FakeServer::commands(std::size_t count) {
  const auto deadline = Clock::now() + kWaitLimit;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (received_.size() >= count * kCommandBytes || Clock::now() >= deadline) {
        std::vector<std::array<uint8_t, kCommandBytes>> commands(received_.size() / kCommandBytes);
        for (std::size_t i = 0; i < commands.size(); ++i) {
          std::memcpy(commands[i].data(), received_.data() + i * kCommandBytes, kCommandBytes);
        }
        return commands;
      }
    }
    // Sleeps with the mutex released, so that serve() can append meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FakeServer::clearCommands() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

}  // namespace brastovina::remote::testing
