// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network seam on POSIX sockets: a non-blocking TCP socket waited on
// with poll(), beside a pipe that wake() writes to. Sends never raise
// SIGPIPE (a server that went away must not kill the host). Leaves out
// anything Linux-only except SOCK_CLOEXEC, which every supported system has.
#include "connection.h"
#include "name_lookup.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace brastovina::remote {
namespace {

using Clock = std::chrono::steady_clock;

class PosixConnection final : public Connection {
 public:
  PosixConnection(int socket_fd, int wake_read_fd, int wake_write_fd)
      : socket_(socket_fd), wake_read_(wake_read_fd), wake_write_(wake_write_fd) {}

  ~PosixConnection() override {
    ::close(socket_);
    ::close(wake_read_);
    ::close(wake_write_);
  }

  Received receive(uint8_t* buffer, std::size_t capacity, std::size_t* received_bytes,
                   int timeout_ms) override {
    *received_bytes = 0;
    for (;;) {
      pollfd fds[2] = {{wake_read_, POLLIN, 0}, {socket_, POLLIN, 0}};
      // The wake pipe is checked first so a woken reader stops even while
      // data keeps arriving.
      if (::poll(fds, 1, 0) > 0) return Received::kWoken;
      const ssize_t n = ::recv(socket_, buffer, capacity, 0);
      if (n > 0) {
        *received_bytes = static_cast<std::size_t>(n);
        return Received::kData;
      }
      if (n == 0) return Received::kClosed;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno), Received::kFailed;
      if (timeout_ms == 0) return Received::kTimedOut;
      const int ready = ::poll(fds, 2, timeout_ms);
      if (ready == 0) return Received::kTimedOut;
      if (ready < 0 && errno != EINTR) return fail(errno), Received::kFailed;
      // Readable, hung up or in error: the next recv tells which. A timed
      // wait interrupted by a signal starts again in full, which only
      // lengthens it.
    }
  }

  bool sendAll(const uint8_t* data, std::size_t length, int timeout_ms) override {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (length > 0) {
      const ssize_t n = ::send(socket_, data, length, MSG_NOSIGNAL);
      if (n > 0) {
        data += n;
        length -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno), false;
      pollfd fd = {socket_, POLLOUT, 0};
      if (::poll(&fd, 1, millisecondsUntil(deadline)) == 0) return fail(ETIMEDOUT), false;
    }
    return true;
  }

  void wake() override {
    const char byte = 1;
    // A full pipe is woken already.
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &byte, 1);
  }

  void rearm() override {
    char bytes[64];
    while (::read(wake_read_, bytes, sizeof bytes) > 0) {
    }
  }

  std::string lastError() const override { return last_error_; }

 private:
  void fail(int error) { last_error_ = std::strerror(error); }

  const int socket_;
  const int wake_read_;
  const int wake_write_;
  std::string last_error_;  // written by whichever thread failed; read after
};

// One attempt at one address: the socket (non-blocking), or -1 and why in
// `outcome`.
int connectAddress(const addrinfo& address, Clock::time_point deadline, ConnectOutcome& outcome) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                          address.ai_protocol);
  if (fd < 0) {
    outcome.error = std::strerror(errno);
    return -1;
  }
  int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
  if (result < 0 && errno == EINPROGRESS) {
    pollfd pending = {fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&pending, 1, millisecondsUntil(deadline));
    } while (ready < 0 && errno == EINTR);
    int status = 0;
    socklen_t status_size = sizeof status;
    if (ready == 0) {
      errno = ETIMEDOUT;
    } else if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &status_size) == 0) {
      errno = status;
      result = status == 0 ? 0 : -1;
    }
  }
  if (result < 0) {
    outcome.timed_out = errno == ETIMEDOUT;
    outcome.error = outcome.timed_out ? kNoAnswer : std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // Commands are five bytes each; they go out at once.
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

std::string lookupErrorText(int code) { return ::gai_strerror(code); }

void keepLibraryLoaded() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&keepLibraryLoaded), &info) || !info.dli_fname) return;
  // A reference never given back, on a library that is never unmapped.
  ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

ConnectOutcome connectTo(const std::string& host, uint16_t port, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  ConnectOutcome outcome;
  const std::shared_ptr<Resolved> resolved = resolve(host, port, deadline, outcome);
  if (!resolved) return outcome;
  int fd = -1;
  for (const addrinfo* a = resolved->addresses; a && fd < 0 && millisecondsUntil(deadline) > 0;
       a = a->ai_next) {
    fd = connectAddress(*a, deadline, outcome);
    if (fd >= 0) outcome.peer = numericAddress(*a);
  }
  if (fd < 0) {
    if (outcome.error.empty()) outcome = {nullptr, kNoAnswer, true, ""};
    return outcome;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    outcome.error = std::strerror(errno);
    ::close(fd);
    return outcome;
  }
  outcome.connection = std::make_unique<PosixConnection>(fd, wake[0], wake[1]);
  return outcome;
}

std::string libraryDirectory() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&libraryDirectory), &info) || !info.dli_fname) return "";
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

char pathSeparator() { return '/'; }

}  // namespace brastovina::remote
