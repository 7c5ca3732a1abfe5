// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Configuration of the simulated dongles: how many, what they are, what they
// receive and which faults they show. Read once per process from a key=value
// file named by BRASTOVINA_SIM_CONFIG and from BRASTOVINA_SIM_<KEY> variables.
// The set of configured dongles is fixed for the life of the process; an
// unplugged one may stay off the bus for a while (unplug_for_ms) and then
// come back under the same identity.
#pragma once

#include <rtl-sdr.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace brastovina::sim {

constexpr std::size_t kMaxDongles = 8;
constexpr std::size_t kMaxCarriers = 16;

struct DongleConfig {
  const char* name;  // a name from the known-device table, as the driver reports it
  uint16_t vendor_id;
  uint16_t product_id;
  rtlsdr_tuner tuner;
  std::string serial;
};

struct Carrier {
  double frequency_hz;
  double level_db;  // amplitude relative to full scale, at the tuner's automatic gain
};

struct SceneConfig {
  std::vector<Carrier> carriers;
  double noise_db;  // RMS of the complex noise relative to full scale, same reference
};

struct FaultConfig {
  int open_error = 0;            // 0, or the negative libusb code rtlsdr_open fails with
  int reset_error = 0;           // 0, or the code rtlsdr_reset_buffer returns
  uint32_t unplug_after_ms = 0;  // 0: never; else time after the first read on a handle
  uint32_t unplug_for_ms = 0;    // how long an unplugged dongle stays off the bus; 0: back at once
  uint32_t stall_after_ms =
      0;  // 0: never; else transfers stop completing this long after the first read
  uint32_t short_every = 0;  // 0: never; else every K-th transfer is short
  uint32_t short_bytes = 0;  // length of a short transfer; 0: half the transfer
  bool sequence = false;     // first 4 bytes of each transfer carry its number (LE)
  bool pacing = true;        // deliver in real time at the sample rate
};

struct Config {
  std::vector<DongleConfig> dongles;
  SceneConfig scene;
  FaultConfig faults;
};

struct KnownDevice;

// A value as a configuration line would give it: the default a bad value
// leaves in place, named in the report.
template <typename T>
std::enable_if_t<std::is_integral_v<T>, std::string> configText(T value) {
  return std::to_string(value);
}
std::string configText(bool value);  // on, off
std::string configText(double value);
std::string configText(const std::string& value);
std::string configText(rtlsdr_tuner tuner);
std::string configText(const KnownDevice* device);
std::string configText(const std::vector<Carrier>& carriers);

// Looks up a variable; returns nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Where a configuration is looked for: the variables' prefix (the key in
// upper case follows it), the variable naming the file, and the name that
// starts every diagnostic line.
struct ConfigSource {
  std::string variable_prefix;
  std::string file_variable;
  std::string tag;
};

// The key=value lines of a file's text and the source's variables for a
// fixed set of keys, the variables overriding the file key by key. Lines
// that are no key=value or name an unknown key are reported at once.
class ConfigReader {
 public:
  ConfigReader(std::string_view file_text, const EnvironmentLookup& environment,
               std::ostream& diagnostics, const ConfigSource& source,
               const std::vector<std::string>& keys);

  // Applies `parse` (text -> optional value) to the key's value if it is
  // set; reports a bad value and leaves `target` at its default, which the
  // report names as `format` (value -> text) writes it, configText() unless
  // given.
  template <typename T, typename Parse, typename Format>
  void read(const std::string& key, T& target, const std::string& expected, Parse parse,
            Format format) {
    const auto found = values_.find(key);
    if (found == values_.end()) return;
    if (auto value = parse(found->second.text)) {
      target = *value;
      return;
    }
    reportBadValue(key, expected, format(target));
  }
  template <typename T, typename Parse>
  void read(const std::string& key, T& target, const std::string& expected, Parse parse) {
    read(key, target, expected, parse, [](const T& value) { return configText(value); });
  }

 private:
  // A raw value and where it came from, for the messages.
  struct RawValue {
    std::string text;
    std::string origin;
  };
  void reportBadValue(const std::string& key, const std::string& expected,
                      const std::string& default_text) const;

  ConfigSource source_;
  std::ostream& diagnostics_;
  std::map<std::string, RawValue> values_;
};

// A value parser for ConfigReader::read: the whole text must be the value.
std::optional<long long> parseInteger(const std::string& text, long long min, long long max);

// The text of the file the source's file variable names; empty when it is
// not set, and reported when it cannot be read.
std::string readConfigFile(const ConfigSource& source, std::ostream& diagnostics);

// The keys of the simulated dongles' configuration, and the configuration
// read from them (the defaults where a key is unset or bad).
std::vector<std::string> configKeys();
Config readConfig(ConfigReader& reader);

// The configuration with nothing set: one R820T dongle "Generic RTL2832U OEM",
// serial 00000001, three carriers around 100 MHz.
Config defaultConfig();

// Builds the configuration from a file's text (may be empty) and the
// environment, which overrides the file key by key. Every bad line or value
// is reported on `diagnostics` and replaced by its default.
Config parseConfig(std::string_view file_text, const EnvironmentLookup& environment,
                   std::ostream& diagnostics);

// parseConfig over the file named by BRASTOVINA_SIM_CONFIG (if set) and the
// process environment, diagnostics on stderr.
Config loadConfig();

const char* tunerName(rtlsdr_tuner tuner);

}  // namespace brastovina::sim
