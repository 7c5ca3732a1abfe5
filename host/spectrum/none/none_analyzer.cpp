// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Spectrum analysis of builds without FFTW (the Windows host): none. The
// summary then lists no peaks and the picture is refused on the command
// line.
#include "../power_average.h"

namespace spectrum {

bool analysisAvailable() { return false; }

std::unique_ptr<Analyzer> makeAnalyzer(int, std::size_t, std::size_t) { return nullptr; }

}  // namespace spectrum
