// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Destinations for received samples: raw interleaved files (.cu8, .cs16) and
// WAV. A sink takes bytes exactly as the plug-in delivered them (unsigned
// 8-bit or native signed 16-bit I/Q) in whole I/Q pairs. Sinks are used by
// one thread, the host's writer; they neither convert the sample width nor
// rename files (OutputFile does that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // False on a write error; error() then says what happened. After a
  // failure the sink takes no more data.
  virtual bool write(const uint8_t* data, std::size_t bytes) = 0;
  // Flushes and closes; false on an error (a full disk often shows only
  // here).
  virtual bool close() = 0;
  virtual const std::string& error() const = 0;
};

struct SinkFormat {
  int sample_bits = 16;  // 8: unsigned bytes; 16: signed native-endian
  uint32_t sample_rate_hz = 0;
};

// Raw interleaved samples; nullptr with *error when the file cannot be
// opened.
std::unique_ptr<SampleSink> openRawSink(const std::string& path, std::string* error);

// Two-channel (I, Q) WAV at the sample rate, 8-bit unsigned or 16-bit PCM,
// at most kMaxWavDataBytes of samples (the RIFF sizes are 32-bit). Builds
// without libsndfile answer nullptr with an explanation.
inline constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 4096;
std::unique_ptr<SampleSink> openWavSink(const std::string& path, const SinkFormat& format,
                                        std::string* error);
bool wavAvailable();

}  // namespace host
