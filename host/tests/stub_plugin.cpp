// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A tiny ExtIO plug-in for testing the stand-in host apart from the real
// one: it exports the entry points the host uses, keeps the eleven
// settings, and streams known blocks from a thread of its own, paced in real
// time, through the host's callback. It logs every call to $STUB_LOG so a
// test can check the order and the arguments. There is no dongle, driver or
// panel behind it.
//
// Environment:
//   STUB_LOG=PATH          append one line per call
//   STUB_FAIL=WHAT         init | open | tune | start | start-zero | attenuator
//   STUB_PATTERN=tone|ramp tone (default): a complex tone at STUB_TONE_HZ
//                          (default 300000) from the centre; ramp: component
//                          n of the stream has the unsigned value n % 251
//   STUB_SHORT_EVERY=K     every K-th block announces half its size
//   STUB_STOP_AFTER=N      deliver N blocks, then stop (a lost dongle)
//   STUB_NOTIFY=1          send 100, 125 and 136 from the worker after the
//                          first block
// A non-zero FreqCorrection makes OpenHW send 101, as the real plug-in does.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Callback = void(BRASTOVINA_EXTIO_CALLBACK*)(int, int, float, void*);

constexpr uint32_t kRatesHz[] = {3200000, 2880000, 2560000, 2400000, 1800000,
                                 1440000, 1280000, 1024000, 960000,  250000};
constexpr const char* kSettingNames[] = {
    "SampleRate",   "TunerAGC",       "RTLAGC", "FreqCorrection", "TunerGain",      "BufferSize",
    "OffsetTuning", "DirectSampling", "Device", "E4000IFGain",    "E4000IFGainMode"};
constexpr int kGainSteps = 29;
constexpr double kPi = 3.14159265358979323846;

struct Stub {
  int settings[11] = {3, 1, 0, 0, 0, 6, 1, 0, 0, 0, 0};
  bool u8 = false;
  bool init_done = false;
  bool open = false;
  Callback callback = nullptr;
  int64_t lo_hz = 100000000;
  int gain_index = 0;
  std::thread worker;
  std::atomic<bool> stop{false};
  std::mutex log_mutex;
};

Stub& stub() {
  static Stub instance;
  return instance;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

long envNumber(const char* name, long fallback) {
  const std::string text = env(name);
  return text.empty() ? fallback : std::strtol(text.c_str(), nullptr, 10);
}

void log(const std::string& line) {
  const std::string path = env("STUB_LOG");
  if (path.empty()) return;
  std::lock_guard<std::mutex> lock(stub().log_mutex);
  if (std::FILE* file = std::fopen(path.c_str(), "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

bool failing(const char* what) { return env("STUB_FAIL") == what; }

uint32_t rateHz() { return kRatesHz[stub().settings[0]]; }
int blockBytes() { return (1 << stub().settings[5]) * 1024; }

void notify(int code) {
  log("notify " + std::to_string(code));
  if (stub().callback != nullptr) stub().callback(-1, code, 0.0f, nullptr);
}

// Uniform noise of +-4 steps from a fixed-seed generator, so every run
// streams the same samples.
double noise() {
  static uint32_t state = 12345;
  state = state * 1664525u + 1013904223u;
  return (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 8;
}

// The stream: blocks of B unsigned bytes, converted to B signed 16-bit
// values (byte - 128) when the host did not ask for 8-bit samples.
void streamBlocks() {
  Stub& s = stub();
  const int bytes = blockBytes();
  const bool ramp = env("STUB_PATTERN") == "ramp";
  const double tone_hz = static_cast<double>(envNumber("STUB_TONE_HZ", 300000));
  const long short_every = envNumber("STUB_SHORT_EVERY", 0);
  const long stop_after = envNumber("STUB_STOP_AFTER", -1);
  const bool send_notifications = env("STUB_NOTIFY") == "1";
  const double rate_hz = rateHz();
  std::vector<uint8_t> block(bytes);
  std::vector<int16_t> converted(bytes);
  uint64_t component = 0;
  const auto started = std::chrono::steady_clock::now();
  for (long n = 0; !s.stop.load(); ++n) {
    if (stop_after >= 0 && n >= stop_after) {
      // A dongle pulled out: the real plug-in then asks the host to stop.
      if (env("STUB_LOST") == "1") notify(108);
      return;
    }
    for (int i = 0; i < bytes; i += 2, component += 2) {
      if (ramp) {
        block[i] = static_cast<uint8_t>(component % 251);
        block[i + 1] = static_cast<uint8_t>((component + 1) % 251);
      } else {
        // A tone with a little noise, as a dongle would show it.
        const double phase = 2 * kPi * tone_hz * static_cast<double>(component / 2) / rate_hz;
        block[i] = static_cast<uint8_t>(std::lround(128 + 90 * std::cos(phase) + noise()));
        block[i + 1] = static_cast<uint8_t>(std::lround(128 + 90 * std::sin(phase) + noise()));
      }
    }
    // Real-time pacing: this block is due when its last pair would have been
    // sampled.
    std::this_thread::sleep_until(started + std::chrono::duration<double>(component / 2 / rate_hz));
    const int count = (short_every > 0 && (n + 1) % short_every == 0) ? bytes / 2 : bytes;
    void* data = block.data();
    if (!s.u8) {
      for (int i = 0; i < bytes; ++i) converted[i] = static_cast<int16_t>(block[i] - 128);
      data = converted.data();
    }
    s.callback(count, 0, 0.0f, data);
    if (n == 0 && send_notifications) {
      notify(100);
      notify(125);
      notify(136);
    }
  }
}

int64_t setLo(int64_t frequency_hz) {
  log("SetHWLO64 " + std::to_string(frequency_hz));
  if (failing("tune") || frequency_hz <= 0) return -1;
  stub().lo_hz = frequency_hz;
  return 0;
}

}  // namespace

extern "C" {

void BRASTOVINA_EXTIO_API ExtIoSDRInfo(int info, int value, void*) {
  log("ExtIoSDRInfo " + std::to_string(info) + " " + std::to_string(value));
  if (!stub().init_done && info == 7) stub().u8 = true;
}

void BRASTOVINA_EXTIO_API SetCallback(Callback callback) {
  log("SetCallback");
  stub().callback = callback;
}

bool BRASTOVINA_EXTIO_API InitHW(char* name, char* model, int* type) {
  log("InitHW");
  if (failing("init")) return false;
  std::snprintf(name, 16, "%s", "StubPlugin");
  std::snprintf(model, 16, "%s", "USB");
  *type = stub().u8 ? 9 : 3;
  stub().init_done = true;
  return true;
}

bool BRASTOVINA_EXTIO_API OpenHW() {
  log("OpenHW");
  if (failing("open")) return false;
  stub().open = true;
  if (stub().settings[3] != 0) notify(101);
  log("OpenHW done");
  return true;
}

void BRASTOVINA_EXTIO_API CloseHW() {
  log("CloseHW");
  stub().open = false;
}

int BRASTOVINA_EXTIO_API StartHW64(int64_t frequency_hz) {
  log("StartHW64 " + std::to_string(frequency_hz));
  if (failing("start") || !stub().open || stub().worker.joinable()) return -1;
  if (failing("start-zero")) return 0;
  stub().stop.store(false);
  stub().worker = std::thread(streamBlocks);
  setLo(frequency_hz);
  return blockBytes() / 2;
}

int BRASTOVINA_EXTIO_API StartHW(int32_t frequency_hz) {
  return StartHW64(static_cast<int64_t>(static_cast<uint32_t>(frequency_hz)));
}

void BRASTOVINA_EXTIO_API StopHW() {
  log("StopHW");
  stub().stop.store(true);
  if (stub().worker.joinable()) stub().worker.join();
}

int BRASTOVINA_EXTIO_API GetStatus() { return 0; }

int64_t BRASTOVINA_EXTIO_API SetHWLO64(int64_t frequency_hz) { return setLo(frequency_hz); }
int32_t BRASTOVINA_EXTIO_API SetHWLO(int32_t frequency_hz) {
  return static_cast<int32_t>(setLo(static_cast<int64_t>(static_cast<uint32_t>(frequency_hz))));
}

int64_t BRASTOVINA_EXTIO_API GetHWLO64() {
  log("GetHWLO64");
  return stub().lo_hz;
}
int32_t BRASTOVINA_EXTIO_API GetHWLO() { return static_cast<int32_t>(stub().lo_hz & 0x7fffffff); }

int32_t BRASTOVINA_EXTIO_API GetHWSR() {
  log("GetHWSR");
  return stub().open ? static_cast<int32_t>(rateHz()) : 0;
}

int BRASTOVINA_EXTIO_API ExtIoGetSetting(int index, char* name, char* value) {
  log("ExtIoGetSetting " + std::to_string(index));
  if (index < 0 || index > 10) return -1;
  std::snprintf(name, 1024, "%s", kSettingNames[index]);
  std::snprintf(value, 1024, "%d", stub().settings[index]);
  return 0;
}

void BRASTOVINA_EXTIO_API ExtIoSetSetting(int index, const char* value) {
  log("ExtIoSetSetting " + std::to_string(index) + " " + value);
  if (index >= 0 && index <= 10) stub().settings[index] = std::atoi(value);
}

int BRASTOVINA_EXTIO_API GetAttenuators(int index, float* attenuation_db) {
  if (index < 0 || index >= kGainSteps) return -1;
  *attenuation_db = static_cast<float>(index);
  return 0;
}

int BRASTOVINA_EXTIO_API GetActualAttIdx() {
  log("GetActualAttIdx");
  return stub().gain_index;
}

int BRASTOVINA_EXTIO_API SetAttenuator(int index) {
  log("SetAttenuator " + std::to_string(index));
  if (failing("attenuator") || index < 0 || index >= kGainSteps) return -1;
  stub().gain_index = index;
  return 0;
}

int BRASTOVINA_EXTIO_API ExtIoGetMGCs(int, float*) { return -1; }

void BRASTOVINA_EXTIO_API ShowGUI() {}
void BRASTOVINA_EXTIO_API HideGUI() {}
void BRASTOVINA_EXTIO_API SwitchGUI() {}

}  // extern "C"
