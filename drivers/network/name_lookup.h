// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Host names to addresses within a connect's time limit, on both
// platforms: numbers are read at once, a name is looked up by the system's
// resolver on a thread of its own (finishesWithin), or by a test's
// stand-in that never answers.
#pragma once

#include "connection.h"

#include <chrono>
#include <memory>
#include <string>

struct addrinfo;

namespace brastovina::remote {

// The answer of one lookup, freed with it; shared with its thread, which
// may outlive the wait.
struct Resolved {
  int code = 0;  // getaddrinfo's
  addrinfo* addresses = nullptr;
  ~Resolved();
};

// The addresses of `host` at `port` for a TCP connection, or null and why
// in `outcome` (timed_out when the resolver did not answer by `deadline`).
std::shared_ptr<Resolved> resolve(const std::string& host, uint16_t port,
                                  std::chrono::steady_clock::time_point deadline,
                                  ConnectOutcome& outcome);

// A lookup with getaddrinfo's arguments, for tests; null puts the system's
// back. Set it while no connect runs.
using NameLookup = int (*)(const char* host, const char* service, const addrinfo* hints,
                           addrinfo** result);
void setNameLookup(NameLookup lookup);

// "address port" in numbers, telling two names of one server apart from
// two servers.
std::string numericAddress(const addrinfo& address);

// The platform's text for a getaddrinfo error.
std::string lookupErrorText(int code);

}  // namespace brastovina::remote
