// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Counts the C++ heap allocations of the whole program: linking
// allocation_counter.cpp replaces the global operator new, which then counts
// each call before it takes the memory from malloc. For measuring that a hot
// path allocates nothing; it leaves C's malloc and the libraries' own
// allocators uncounted.
#pragma once

#include <cstdint>

namespace bench {

// Allocations so far, on every thread.
uint64_t allocationCount();

}  // namespace bench
