// The plug-in's one process-wide record: the settings the host stored and the
// run-time state of the open dongle, the panel, the gains and the stream.
// It lives as long as the loaded module and starts fresh on every load.
//
// Threads: the host's thread reads and writes everything. While a stream
// runs, the worker thread reads block_bytes, u8_mode, conversion_buffer and
// host_callback; none of them changes then (StartHW disables the controls
// that could change them and InitHW froze the sample format).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host_callback.h"

struct rtlsdr_dev;

namespace panel {
class PanelControls;
}
namespace stream {
struct ThreadHandle;
}

namespace core {

// Written by ExtIoSetSetting, read when the device is opened and when the
// panel starts up. Once the panel exists the live values are its controls.
struct StoredSettings {
  int32_t sample_rate_index = 3;  // 2400000 Hz
  int32_t tuner_agc = 1;
  int32_t rtl_agc = 0;
  int32_t correction_ppm = 0;
  int32_t tuner_gain_tenth_db = 0;
  int32_t buffer_size_index = 6;  // 64 KiB
  int32_t offset_tuning = 1;
  int32_t direct_sampling = 0;  // 0 off, 1 I input, 2 Q input
  int32_t device_index = 0;
  int32_t if_level_index = 0;
  int32_t if_mode = 0;  // 0 Default, 1 Linearity, 2 Sensitivity
};

inline constexpr std::size_t kMaxGainSteps = 32;
using GainList = std::array<int32_t, kMaxGainSteps>;

struct PluginState {
  StoredSettings stored;

  // The panel once its creation has returned; none before OpenHW, during the
  // panel's own start-up and after its destruction.
  panel::PanelControls* panel = nullptr;
  rtlsdr_dev* device = nullptr;
  HostCallback host_callback = nullptr;
  uint32_t device_count = 0;  // at most kMaxDevices
  bool u8_mode = false;       // the host takes unsigned 8-bit samples
  bool init_done = false;     // InitHW succeeded: u8_mode is frozen

  uint32_t block_bytes = 0;  // written by the panel, read by the worker
  std::unique_ptr<int16_t[]>
      conversion_buffer;                   // block_bytes samples while streaming in 16-bit mode
  stream::ThreadHandle* worker = nullptr;  // held from StartHW until StopHW

  int64_t last_known_lo_hz = 100000000;  // last non-zero frequency the driver reported
  int32_t pll_state = 0;                 // status of the last SetHWLO64; 0 is locked

  std::unique_ptr<GainList> gain_list;  // owned by the panel: from its start-up to its destruction
  int32_t gain_count = 0;               // valid entries of gain_list, 0 without one
  int32_t current_gain_tenth_db = 0;
  int32_t current_if_level = 0;  // IfLevelTable value in force, 0 until first set
};

inline constexpr uint32_t kMaxDevices = 16;

PluginState& state();

// Back to the state of a freshly loaded module; for tests, which load the
// module once and need every case to start from the same state.
void resetState();

}  // namespace core
