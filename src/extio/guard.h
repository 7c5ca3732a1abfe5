// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Keeps C++ exceptions on our side of the C boundary: an entry point whose
// body throws (only an allocation can) answers its failure value instead.
#pragma once

namespace extio {

template <typename Result, typename Body>
Result guard(Result failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void guard(Body body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace extio
