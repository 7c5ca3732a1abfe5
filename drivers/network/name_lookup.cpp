// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "name_lookup.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <atomic>

namespace brastovina::remote {
namespace {

// Turns a host and port into socket addresses in two steps: a numeric parse on the caller's
// thread, then, if the host is not a number, a lookup handed to finishesWithin with the deadline.
// Both steps write into a shared Resolved, whose destructor frees the address list. The lookup
// function is read from an atomic, where null means getaddrinfo.
std::atomic<NameLookup> replacement{nullptr};

int systemLookup(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  return ::getaddrinfo(host, service, hints, result);
}

}  // namespace

Resolved::~Resolved() {
  if (addresses) ::freeaddrinfo(addresses);
}

void setNameLookup(NameLookup lookup) { replacement = lookup; }

std::string numericAddress(const addrinfo& address) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  ::getnameinfo(address.ai_addr, static_cast<socklen_t>(address.ai_addrlen), host, sizeof host,
                service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  return std::string(host) + " " + service;
}

std::shared_ptr<Resolved> resolve(const std::string& host, uint16_t port,
                                  std::chrono::steady_clock::time_point deadline,
                                  ConnectOutcome& outcome) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // AI_NUMERICHOST keeps this first call from asking a name server, so it can run on the caller's
  // thread without a time limit.
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
  const std::string service = std::to_string(port);
  auto resolved = std::make_shared<Resolved>();
  resolved->code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &resolved->addresses);
  if (resolved->code == EAI_NONAME) {
    // Not a number: a name, for the resolver, which may take far longer.
    hints.ai_flags = AI_NUMERICSERV;
    const NameLookup lookup = replacement.load() ? replacement.load() : systemLookup;
    resolved = std::make_shared<Resolved>();
    // Captured by value because the thread may outlive this call; whichever side drops resolved
    // last frees the addresses.
    const bool answered = finishesWithin(
        [resolved, host, service, hints, lookup] {
          resolved->code = lookup(host.c_str(), service.c_str(), &hints, &resolved->addresses);
        },
        deadline);
    if (!answered) {
      // The thread may still be writing to resolved, so only outcome is touched here.
      outcome = {nullptr, std::string("cannot resolve: ") + kNoAnswer, true, ""};
      return nullptr;
    }
  }
  if (resolved->code != 0) {
    outcome = {nullptr, "cannot resolve: " + lookupErrorText(resolved->code), false, ""};
    return nullptr;
  }
  return resolved;
}

}  // namespace brastovina::remote
