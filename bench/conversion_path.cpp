// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Names the path of the 16-bit conversion that this build takes on this
// machine, and the paths it has: built beside each Windows DLL from the same
// conversion library and run under wine by `make bench`, it answers for the
// DLL, whose choice is made by the same code while it loads.
#include <cstdio>

#include "stream/conversion.h"

int main() {
  std::printf("The %d-bit DLL takes the %s path on this machine (it has:",
              static_cast<int>(8 * sizeof(void*)),
              stream::conversionPathName(stream::conversionPath()));
  for (stream::ConversionPath path : stream::kConversionPaths) {
    if (stream::conversionKernel(path)) std::printf(" %s", stream::conversionPathName(path));
  }
  std::printf(")\n");
  return 0;
}
