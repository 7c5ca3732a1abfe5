// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// brastovina-host: a stand-in ExtIO host for trying the plug-in from the
// command line, on the real driver or the simulated dongle. This file only
// turns the command line into options and the run into an exit status.
#include <iostream>
#include <string>
#include <vector>

#include "options.h"
#include "sample_sink.h"
#include "session.h"
#include "spectrum/power_average.h"

int main(int argc, char** argv) {
  const host::Features features{host::wavAvailable(), spectrum::analysisAvailable(),
                                spectrum::pictureAvailable()};
  const host::ParseResult parsed =
      host::parseOptions(std::vector<std::string>(argv + 1, argv + argc), features);
  if (!parsed.error.empty()) {
    std::cerr << "brastovina-host: " << parsed.error << '\n';
    return host::kExitUsage;
  }
  if (parsed.options.help) {
    std::cout << host::usageText(features);
    return host::kExitOk;
  }
  return host::runHost(parsed.options, std::cout, std::cerr);
}
