// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The spectrum picture of builds without cairo (the Windows host): none.
#include "../power_average.h"

namespace spectrum {

bool pictureAvailable() { return false; }

bool writePng(const std::string& path, const Spectrum&, const Picture&, std::string* error) {
  *error =
      "cannot draw " + path + ": the spectrum picture is not available in this build (no cairo)";
  return false;
}

}  // namespace spectrum
