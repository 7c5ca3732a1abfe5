// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The command line of brastovina-host: what the user asked for, checked
// against the plug-in's fixed tables and against the features this build
// has, plus the help text. It does not look at the file system or the
// plug-in; paths are taken as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class OutputFormat { kNone, kRawUnsigned8, kRawSigned16, kWav };

// What this build can write; --help lists it and parsing refuses the rest.
struct Features {
  bool wav = false;           // libsndfile
  bool spectrum = false;      // FFTW: averaged spectrum and its peaks
  bool spectrum_png = false;  // cairo: the picture
};

struct Options {
  std::string plugin_path;  // empty: look beside the program, then in the build tree
  bool simulate = false;
  // The real driver on the dongle emulated at the USB level: the emulated
  // libusb is loaded first.
  bool simulate_usb = false;
  std::string sim_lib_path;  // the simulated driver (or emulated libusb) library or its folder;
                             // empty: look for it
  int64_t frequency_hz = 100000000;
  int sample_rate_index = 3;  // 2400000 Hz
  std::optional<int> gain_step;
  std::optional<int> correction_ppm;
  std::optional<int> buffer_size_index;
  int sample_bits = 16;  // 8 or 16
  double duration_s = 2.0;
  std::string output_path;
  OutputFormat output_format = OutputFormat::kNone;  // --format, else from the extension
  std::string spectrum_path;
  bool verbose = false;
  bool help = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success
};

// args excludes the program name. Accepts "--name value" and "--name=value".
ParseResult parseOptions(const std::vector<std::string>& args, const Features& features);

std::string usageText(const Features& features);

// "100e6", "100M", "2.4M", "433920000", "1.5k" → Hz; nullopt for anything
// that is not a positive whole number of Hz.
std::optional<int64_t> parseFrequencyHz(const std::string& text);

}  // namespace host
