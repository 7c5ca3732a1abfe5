// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Reads the simulation's key=value configuration. Every value is checked on
// its own; a bad one is named on the diagnostics stream with the default that
// replaces it, so one typo never costs the rest of the file. Leaves out
// reloading: the configuration is read once per process.
#include "config.h"

#include "known_devices.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

namespace brastovina::sim {
namespace {

const ConfigSource kSimulatedDongleSource{"BRASTOVINA_SIM_", "BRASTOVINA_SIM_CONFIG",
                                          "brastovina-sim"};

constexpr std::size_t kMaxSerialChars = 32;

struct TunerEntry {
  rtlsdr_tuner tuner;
  const char* name;
};

constexpr std::array<TunerEntry, 7> kTunerNames{{
    {RTLSDR_TUNER_UNKNOWN, "unknown"},
    {RTLSDR_TUNER_E4000, "E4000"},
    {RTLSDR_TUNER_FC0012, "FC0012"},
    {RTLSDR_TUNER_FC0013, "FC0013"},
    {RTLSDR_TUNER_FC2580, "FC2580"},
    {RTLSDR_TUNER_R820T, "R820T"},
    {RTLSDR_TUNER_R828D, "R828D"},
}};

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string uppercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::optional<rtlsdr_tuner> parseTuner(const std::string& text) {
  for (const TunerEntry& entry : kTunerNames) {
    if (lowercase(text) == lowercase(entry.name)) return entry.tuner;
  }
  return std::nullopt;
}

bool isSerial(const std::string& text) {
  if (text.empty() || text.size() > kMaxSerialChars) return false;
  for (char c : text) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

// The whole text must be the value, as for parseInteger.
std::optional<double> parseNumber(const std::string& text, double min, double max) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

// on/off, 1/0, true/false, yes/no.
std::optional<bool> parseSwitch(const std::string& text) {
  const std::string word = lowercase(text);
  if (word == "on" || word == "1" || word == "true" || word == "yes") return true;
  if (word == "off" || word == "0" || word == "false" || word == "no") return false;
  return std::nullopt;
}

// "frequency_hz:level_db, ..." ; an empty list means no carriers.
std::optional<std::vector<Carrier>> parseCarriers(const std::string& text) {
  std::vector<Carrier> carriers;
  if (trim(text).empty()) return carriers;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    item = trim(item);
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const auto frequency_hz = parseNumber(trim(item.substr(0, colon)), 0.0, 4294967295.0);
    const auto level_db = parseNumber(trim(item.substr(colon + 1)), -200.0, 40.0);
    if (!frequency_hz || !level_db) return std::nullopt;
    carriers.push_back({*frequency_hz, *level_db});
  }
  if (carriers.size() > kMaxCarriers) return std::nullopt;
  return carriers;
}

}  // namespace

std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < min || value > max) return std::nullopt;
  return value;
}

std::vector<std::string> configKeys() {
  std::vector<std::string> keys = {"dongles",       "carriers",       "noise_db",
                                   "open_error",    "reset_error",    "unplug_after_ms",
                                   "unplug_for_ms", "stall_after_ms", "short_every",
                                   "short_bytes",   "sequence",       "pacing"};
  for (std::size_t i = 0; i < kMaxDongles; ++i) {
    for (const char* field : {"name", "tuner", "serial"}) {
      keys.push_back("dongle" + std::to_string(i) + "_" + field);
    }
  }
  return keys;
}

ConfigReader::ConfigReader(std::string_view file_text, const EnvironmentLookup& environment,
                           std::ostream& diagnostics, const ConfigSource& source,
                           const std::vector<std::string>& keys)
    : source_(source), diagnostics_(diagnostics) {
  std::stringstream lines{std::string(file_text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string origin = source.file_variable + " line " + std::to_string(number);
    const std::string content = trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    const std::size_t equals = content.find('=');
    const std::string key =
        equals == std::string::npos ? std::string() : lowercase(trim(content.substr(0, equals)));
    if (key.empty()) {
      diagnostics << source.tag << ": " << origin << ": expected key=value, got '" << content
                  << "'; line ignored\n";
      continue;
    }
    bool known = false;
    for (const std::string& candidate : keys) known = known || candidate == key;
    if (!known) {
      diagnostics << source.tag << ": " << origin << ": unknown key '" << key
                  << "'; line ignored\n";
      continue;
    }
    values_[key] = {trim(content.substr(equals + 1)), origin};
  }
  for (const std::string& key : keys) {
    const std::string variable = source.variable_prefix + uppercase(key);
    if (const char* value = environment(variable.c_str())) values_[key] = {trim(value), variable};
  }
}

void ConfigReader::reportBadValue(const std::string& key, const std::string& expected,
                                  const std::string& default_text) const {
  const RawValue& value = values_.at(key);
  diagnostics_ << source_.tag << ": " << value.origin << ": bad value '" << value.text << "' for "
               << key << " (expected " << expected << "); using the default, " << key << " = "
               << default_text << "\n";
}

std::string configText(bool value) { return value ? "on" : "off"; }

std::string configText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string configText(const std::string& value) { return value; }

std::string configText(rtlsdr_tuner tuner) { return tunerName(tuner); }

std::string configText(const KnownDevice* device) { return device->name; }

std::string configText(const std::vector<Carrier>& carriers) {
  std::ostringstream text;
  for (std::size_t i = 0; i < carriers.size(); ++i) {
    text << (i ? ", " : "") << carriers[i].frequency_hz << ":" << carriers[i].level_db;
  }
  return text.str();
}

const char* tunerName(rtlsdr_tuner tuner) {
  for (const TunerEntry& entry : kTunerNames) {
    if (entry.tuner == tuner) return entry.name;
  }
  return "unknown";
}

Config defaultConfig() {
  Config config;
  const KnownDevice& device = defaultKnownDevice();
  config.dongles.push_back(
      {device.name, device.vendor_id, device.product_id, RTLSDR_TUNER_R820T, "00000001"});
  config.scene.carriers = {{100.0e6, -10.0}, {100.3e6, -30.0}, {99.6e6, -20.0}};
  config.scene.noise_db = -35.0;
  return config;
}

Config readConfig(ConfigReader& reader) {
  Config config = defaultConfig();

  long long dongle_count = 1;
  reader.read("dongles", dongle_count, "0 to " + std::to_string(kMaxDongles),
              [](const std::string& text) { return parseInteger(text, 0, kMaxDongles); });
  const DongleConfig model = config.dongles.front();
  config.dongles.clear();
  for (long long i = 0; i < dongle_count; ++i) {
    DongleConfig dongle = model;
    char serial[24];
    std::snprintf(serial, sizeof serial, "%08lld", i + 1);
    dongle.serial = serial;
    const std::string prefix = "dongle" + std::to_string(i) + "_";
    const KnownDevice* device = &defaultKnownDevice();
    reader.read(prefix + "name", device, "a name from the known-device table or vvvv:pppp",
                [](const std::string& text) -> std::optional<const KnownDevice*> {
                  if (const KnownDevice* found = findKnownDevice(text)) return found;
                  return std::nullopt;
                });
    dongle.name = device->name;
    dongle.vendor_id = device->vendor_id;
    dongle.product_id = device->product_id;
    reader.read(prefix + "tuner", dongle.tuner,
                "E4000, FC0012, FC0013, FC2580, R820T, R828D or unknown", parseTuner);
    reader.read(prefix + "serial", dongle.serial,
                "1 to " + std::to_string(kMaxSerialChars) + " printable characters, no spaces",
                [](const std::string& text) -> std::optional<std::string> {
                  if (isSerial(text)) return text;
                  return std::nullopt;
                });
    config.dongles.push_back(dongle);
  }

  reader.read("carriers", config.scene.carriers,
              "up to " + std::to_string(kMaxCarriers) +
                  " entries frequency_hz:level_db separated by commas",
              parseCarriers);
  reader.read("noise_db", config.scene.noise_db, "a level in dB from -200 to 40",
              [](const std::string& text) { return parseNumber(text, -200.0, 40.0); });

  FaultConfig& faults = config.faults;
  reader.read("open_error", faults.open_error, "0 or a negative libusb error code",
              [](const std::string& text) -> std::optional<int> {
                if (auto value = parseInteger(text, -99, 0)) return static_cast<int>(*value);
                return std::nullopt;
              });
  reader.read("reset_error", faults.reset_error, "0 or a negative code",
              [](const std::string& text) -> std::optional<int> {
                if (auto value = parseInteger(text, -1000, 0)) return static_cast<int>(*value);
                return std::nullopt;
              });
  const auto parseCount = [](const std::string& text) -> std::optional<uint32_t> {
    if (auto value = parseInteger(text, 0, UINT32_MAX)) return static_cast<uint32_t>(*value);
    return std::nullopt;
  };
  reader.read("unplug_after_ms", faults.unplug_after_ms, "milliseconds, 0 for never", parseCount);
  reader.read("unplug_for_ms", faults.unplug_for_ms, "milliseconds, 0 for back at once",
              parseCount);
  reader.read("stall_after_ms", faults.stall_after_ms, "milliseconds, 0 for never", parseCount);
  reader.read("short_every", faults.short_every, "a transfer count, 0 for never", parseCount);
  reader.read("short_bytes", faults.short_bytes, "an even byte count, 0 for half a transfer",
              [&](const std::string& text) -> std::optional<uint32_t> {
                auto value = parseCount(text);
                if (value && *value % 2 == 0) return value;
                return std::nullopt;
              });
  reader.read("sequence", faults.sequence, "on or off", parseSwitch);
  reader.read("pacing", faults.pacing, "on or off", parseSwitch);
  return config;
}

Config parseConfig(std::string_view file_text, const EnvironmentLookup& environment,
                   std::ostream& diagnostics) {
  ConfigReader reader(file_text, environment, diagnostics, kSimulatedDongleSource, configKeys());
  return readConfig(reader);
}

std::string readConfigFile(const ConfigSource& source, std::ostream& diagnostics) {
  std::string text;
  const char* path = std::getenv(source.file_variable.c_str());
  if (path && *path) {
    std::ifstream file(path, std::ios::binary);
    if (file) {
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
      diagnostics << source.tag << ": cannot read " << source.file_variable << " file '" << path
                  << "'; using the defaults and the environment\n";
    }
  }
  return text;
}

Config loadConfig() {
  std::ostringstream diagnostics;
  const std::string text = readConfigFile(kSimulatedDongleSource, diagnostics);
  Config config = parseConfig(
      text, [](const char* name) { return std::getenv(name); }, diagnostics);
  std::fputs(diagnostics.str().c_str(), stderr);
  return config;
}

}  // namespace brastovina::sim
