// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// One run of the stand-in host: find and load the plug-in (and, with
// --simulate, the simulated driver before it), call the entry points in the
// order real hosts use, receive for the asked duration, read the settings
// back, close, and report. The summary goes to `out`, progress and errors
// to `err`. It leaves option parsing to options.h and the platform to
// platform.h.
#pragma once

#include <ostream>

#include "options.h"

namespace host {

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitPluginUnusable = 2,  // not found, not loadable, entry points missing
  kExitNoDongle = 3,        // InitHW false
  kExitOpenFailed = 4,      // OpenHW false
  kExitTuningFailed = 5,    // SetHWLO64 or SetAttenuator refused
  kExitStartFailed = 6,     // StartHW not positive
  kExitIncomplete = 7,      // stream stopped, blocks dropped or nothing received
  kExitOutputFailed = 8,    // an output file could not be written
};

// Runs everything; the result is the process's exit status.
int runHost(const Options& options, std::ostream& out, std::ostream& err);

// Where the build put the plug-in and the simulated driver's folder; empty
// when the build tree had none. Only defaults: the program's own folder
// comes first.
std::string buildTreePluginPath();
std::string buildTreeSimulatedDriverDirectory();
std::string buildTreeEmulatedUsbDirectory();

}  // namespace host
