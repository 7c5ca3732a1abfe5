// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "connection.h"

namespace brastovina::remote {

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  // A negative timeout would make poll() wait without limit.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace brastovina::remote
