// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The radio scene a simulated dongle receives: carriers at fixed absolute
// frequencies plus Gaussian noise, seen through the tuned window and
// quantised to the unsigned 8-bit I/Q pairs an RTL2832U delivers. Cheap
// enough for real time at the highest rate (one complex multiply-add per
// visible carrier per sample, noise from a table). Leaves out filtering, DC
// offset and I/Q imbalance: carriers inside the window appear at full level.
#pragma once

#include "config.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brastovina::sim {

class Scene {
 public:
  // How the receiver looks at the scene for one transfer.
  struct View {
    double center_hz = 0.0;
    double sample_rate_hz = 0.0;
    double gain_db = 0.0;           // relative to the gain the scene levels are given at
    bool carriers_visible = false;  // false while the tuner has not locked

    bool operator==(const View& other) const;
  };

  explicit Scene(SceneConfig config);

  // Writes bytes/2 I/Q pairs (bytes must be even). The phase of every carrier
  // runs on across calls and across changes of view.
  void fill(uint8_t* out, std::size_t bytes, const View& view);

 private:
  static constexpr std::size_t kChunkPairs = 256;
  static constexpr std::size_t kNoiseStreams = 4;

  // A carrier: a rotator that advances once per chunk, times a table of the
  // rotation within a chunk, so the per-sample work is an independent
  // complex multiply-add the compiler vectorises.
  struct Tone {
    double phase_re = 1.0;
    double phase_im = 0.0;
    double amplitude = 0.0;         // in quantisation steps
    std::vector<double> within_re;  // step^k, k <= kChunkPairs
    std::vector<double> within_im;
    std::vector<float> within_re_f;  // the same for the sample loop, k < kChunkPairs
    std::vector<float> within_im_f;
    bool visible = false;
  };

  void look(const View& view);

  SceneConfig config_;
  std::vector<Tone> tones_;   // one per configured carrier
  float noise_sigma_ = 0.0f;  // per component, in quantisation steps
  uint32_t noise_state_[kNoiseStreams] = {0x9e3779b9u, 0x7f4a7c15u, 0x2545f491u, 0x6c078965u};
  View view_;
  bool looked_ = false;
};

// What the stream's faults make of one transfer of `bytes`, the ordinal-th
// since the stream's start (from 1): the length it completes with, shorter
// for every short_every-th.
uint32_t transferLength(const FaultConfig& faults, uint32_t ordinal, uint32_t bytes);

// Writes one transfer's `bytes`: test mode's byte counter (`test_counter`
// runs on across transfers), else the scene as `view` sees it; with
// `sequence`, the first 4 bytes then carry `number` little-endian.
void fillTransfer(uint8_t* out, std::size_t bytes, bool test_mode, uint8_t& test_counter,
                  Scene& scene, const Scene::View& view, bool sequence, uint32_t number);

}  // namespace brastovina::sim
