// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace brastovina::remote::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWaitLimit = std::chrono::seconds(5);

// Most significant byte first, as the greeting's fields go on the wire: 29 becomes 0, 0, 0, 29
// whatever the host's byte order.
void putBigEndian(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A listener on 127.0.0.1 at a free port, with an accept queue of `backlog`.
int listenOnLoopback(int backlog, uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 has the kernel pick a free port; getsockname below reads back which one, in network
  // byte order.
  sockaddr_in address = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

Server loopbackServer(uint16_t port) {
  Server server;
  parseServer("127.0.0.1:" + std::to_string(port), server);
  return server;
}

// Digits only, as strtoull by itself would also take leading blanks and a sign. With at most
// twelve of them the largest value is 999999999999, so the conversion cannot overflow.
bool parseNumber(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

// Splits at the slashes; `count` ends as the index of the last field. "1/1000" stops with 1 and
// "1/1000/500" with 2. A lone number stops at 0 and a fourth field runs the loop out to 3, both
// refused; parseNumber refuses an empty field, as in "1/1000/".
std::optional<Feed> Feed::parse(const std::string& text) {
  uint64_t fields[3] = {0, 0, 0};
  std::size_t count = 0, from = 0;
  for (; count < 3; ++count) {
    const std::size_t slash = text.find('/', from);
    // At the last field `slash` is npos, and the huge length this gives makes substr take the rest
    // of the text.
    if (!parseNumber(text.substr(from, slash - from), fields[count])) return std::nullopt;
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  if (count == 0 || count == 3 || fields[1] > 3600000) return std::nullopt;
  return Feed{static_cast<std::size_t>(fields[0]), static_cast<int>(fields[1]), fields[2]};
}

FakeServer::FakeServer(Greet greet, uint32_t tuner_type, uint32_t gain_count,
                       std::vector<Feed> feeds)
    : greet_(greet), tuner_type_(tuner_type), gain_count_(gain_count), feeds_(std::move(feeds)) {
  // Before the thread starts, since serve() polls the listener at once.
  listener_ = listenOnLoopback(4, port_);
  thread_ = std::thread([this] { serve(); });
}

FakeServer::FakeServer(std::vector<Feed> feeds)
    : FakeServer(Greet::kRtl0, 5, 29, std::move(feeds)) {}

FakeServer::~FakeServer() {
  // The serving thread's polls last 20 ms at most, so it soon sees the flag and the join returns.
  // The listener is closed only after that, so the thread never polls a closed descriptor.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

Server FakeServer::server() const { return loopbackServer(port_); }

void FakeServer::serve() {
  std::size_t accepted = 0;
  while (!stopping_) {
    pollfd listening = {listener_, POLLIN, 0};
    if (::poll(&listening, 1, 20) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Counted before the greeting, which is what lets the client's open
    // return: a test that asks right after the open finds this client.
    ++clients_;
    if (greet_ != Greet::kNothing) {
      uint8_t greeting[kGreetingBytes];
      std::memcpy(greeting, greet_ == Greet::kRtl0 ? "RTL0" : "HTTP", 4);
      putBigEndian(greeting + 4, tuner_type_);
      putBigEndian(greeting + 8, gain_count_);
      ::send(client, greeting, sizeof greeting, MSG_NOSIGNAL);
    }
    // Set only after the greeting, so that bytes a test passes to send() cannot get in front of
    // it.
    client_ = client;
    // With two feeds, the first client gets the first and every later one the second. Without
    // feeds, a default Feed sends nothing and reads commands.
    const Feed feed = feeds_.empty() ? Feed{} : feeds_[std::min(accepted, feeds_.size() - 1)];
    ++accepted;
    serveClient(client, feed);
    // Keeps the descriptor from being closed while send() or dropClient() uses it; once client_ is
    // -1 they leave it alone.
    std::lock_guard lock(client_mutex_);
    client_ = -1;
    ::close(client);
  }
}

void FakeServer::serveClient(int client, const Feed& feed) {
  std::vector<uint8_t> chunk(feed.chunk_bytes);
  std::size_t unsent = 0;
  uint64_t fed = 0;
  auto next_chunk = Clock::now();
  uint8_t bytes[256];
  if (!feed.reads_commands) {
    // The least room the system allows, for the client to fill soon.
    const int smallest = 1;
    ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
  }
  while (!stopping_) {
    int wait_ms = 20;
    // The rest of a chunk is retried after 5 ms at the latest. Otherwise the wait lasts until the
    // next chunk is due, cut to 20 ms so that stopping_ is noticed even when the interval is a
    // second.
    if (unsent > 0) {
      wait_ms = 5;
    } else if (!chunk.empty()) {
      const auto until =
          std::chrono::duration_cast<std::chrono::milliseconds>(next_chunk - Clock::now());
      wait_ms = static_cast<int>(std::clamp<int64_t>(until.count(), 0, 20));
    }
    // With no events asked for, poll still reports POLLHUP and POLLERR, so a broken connection is
    // noticed while the commands stay unread.
    pollfd fd = {client, static_cast<short>(feed.reads_commands ? POLLIN : 0), 0};
    if (::poll(&fd, 1, wait_ms) > 0) {
      if (!feed.reads_commands) {
        if (fd.revents & (POLLHUP | POLLERR)) return;
      } else {
        const ssize_t n = ::recv(client, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        if (n > 0) {
          std::lock_guard lock(mutex_);
          received_.insert(received_.end(), bytes, bytes + n);
        }
      }
    }
    if (!chunk.empty() && unsent == 0 && Clock::now() >= next_chunk) {
      // Each byte is its position in the feed modulo 256. A chunk is made only once the last one
      // has gone out whole, so the count runs on without a gap: with chunks of 100, the third
      // starts at 200 and reaches 0 again at its 57th byte.
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(fed + i);
      unsent = chunk.size();
      // Counted from when this chunk was due, not from now, so delays do not add up. An interval
      // of 0 keeps a chunk always due: the feed runs as fast as the socket takes it.
      next_chunk += std::chrono::milliseconds(feed.interval_ms);
    }
    if (unsent > 0) {
      // What is unsent is the chunk's tail: with 300 of 1000 left, sending resumes at byte 700.
      // MSG_NOSIGNAL makes a lost client an error here instead of a SIGPIPE that would end the
      // process.
      const ssize_t n =
          ::send(client, chunk.data() + chunk.size() - unsent, unsent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n > 0) {
        unsent -= static_cast<std::size_t>(n);
        fed += static_cast<uint64_t>(n);
      }
    }
    // Looked at between sends, so the limit can be passed by part of a chunk: 300-byte chunks with
    // a limit of 1000 may let 1200 through.
    if (feed.drop_after_bytes > 0 && fed >= feed.drop_after_bytes) return;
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
  std::lock_guard lock(client_mutex_);
  std::size_t sent = 0;
  // The client may have gone between the wait and the lock, so client_ is checked again here.
  while (client_ >= 0 && sent < bytes.size()) {
    const ssize_t n = ::send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return sent == bytes.size();
}

void FakeServer::dropClient() {
  // Closed by the serving thread, once it no longer reads it.
  std::lock_guard lock(client_mutex_);
  // The serving thread then sees the end of the connection, leaves serveClient() and closes the
  // descriptor itself.
  if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
}

std::vector<std::array<uint8_t, kCommandBytes>> FakeServer::commands(std::size_t count) {
  const auto deadline = Clock::now() + kWaitLimit;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // At the deadline whatever has come is returned, so a missing command shows as a short list.
      // Extra commands are returned too, and an incomplete one is left out: 12 bytes give 2
      // commands. The bytes stay in received_ until clearCommands().
      if (received_.size() >= count * kCommandBytes || Clock::now() >= deadline) {
        std::vector<std::array<uint8_t, kCommandBytes>> commands(received_.size() / kCommandBytes);
        for (std::size_t i = 0; i < commands.size(); ++i) {
          std::memcpy(commands[i].data(), received_.data() + i * kCommandBytes, kCommandBytes);
        }
        return commands;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void FakeServer::clearCommands() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

FullListener::FullListener() {
  listener_ = listenOnLoopback(0, port_);
  // Connections the listener never accepts fill its queue; one that does
  // not complete at once found it full.
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in address = loopback(port_);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A non-blocking connect shows its outcome by becoming writable, and SO_ERROR then tells
    // success from failure.
    pollfd pending = {fd, POLLOUT, 0};
    int status = -1;
    socklen_t size = sizeof status;
    if (::poll(&pending, 1, 200) > 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) == 0 && status == 0) {
      queued_.push_back(fd);
      continue;
    }
    ::close(fd);
    break;
  }
}

FullListener::~FullListener() {
  for (const int fd : queued_) ::close(fd);
  ::close(listener_);
}

Server FullListener::server() const { return loopbackServer(port_); }

}  // namespace brastovina::remote::testing
