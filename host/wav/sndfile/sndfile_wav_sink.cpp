// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The WAV sink on libsndfile: a plain RIFF WAVE with a PCM format chunk,
// which every WAV reader takes (RF64 and the extensible format are not).
// Its 32-bit sizes limit the data to 4 GiB; a write past that fails with a
// clear error rather than leaving a file whose header lies. 8-bit samples
// are already in WAV's unsigned 8-bit form and are written raw; 16-bit ones
// go through sf_write_short, which writes them little-endian.
#include <sndfile.h>

#include "../../sample_sink.h"

namespace host {
namespace {

class SndfileWavSink final : public SampleSink {
 public:
  SndfileWavSink(SNDFILE* file, int sample_bits, std::string path)
      : file_(file), sample_bits_(sample_bits), path_(std::move(path)) {}
  ~SndfileWavSink() override {
    if (file_ != nullptr) sf_close(file_);
  }

  bool write(const uint8_t* data, std::size_t bytes) override {
    if (file_ == nullptr || !error_.empty()) return false;
    if (bytes > kMaxWavDataBytes - data_bytes_) {
      error_ = "cannot write " + path_ + ": a WAV file holds at most 4 GiB of samples";
      return false;
    }
    data_bytes_ += bytes;
    bool written;
    if (sample_bits_ == 8) {
      written = sf_write_raw(file_, data, static_cast<sf_count_t>(bytes)) ==
                static_cast<sf_count_t>(bytes);
    } else {
      const auto items = static_cast<sf_count_t>(bytes / sizeof(short));
      written = sf_write_short(file_, reinterpret_cast<const short*>(data), items) == items;
    }
    if (!written) error_ = "cannot write " + path_ + ": " + sf_strerror(file_);
    return written;
  }

  bool close() override {
    if (file_ == nullptr) return error_.empty();
    const int result = sf_close(file_);
    file_ = nullptr;
    if (result != 0 && error_.empty()) {
      error_ = "cannot finish " + path_ + ": " + sf_error_number(result);
    }
    return error_.empty();
  }

  const std::string& error() const override { return error_; }

 private:
  SNDFILE* file_;
  int sample_bits_;
  uint64_t data_bytes_ = 0;
  std::string path_;
  std::string error_;
};

}  // namespace

bool wavAvailable() { return true; }

std::unique_ptr<SampleSink> openWavSink(const std::string& path, const SinkFormat& format,
                                        std::string* error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(format.sample_rate_hz);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | (format.sample_bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    *error = "cannot open " + path + " for writing: " + sf_strerror(nullptr);
    return nullptr;
  }
  return std::make_unique<SndfileWavSink>(file, format.sample_bits, path);
}

}  // namespace host
