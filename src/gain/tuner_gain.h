// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The rules of the tuner's discrete gain steps: how many the plug-in keeps,
// the caption that names the tuner, how a gain between two steps settles on
// one, and which step a wanted gain selects. Gains are tenths of a dB, steps
// ascending. Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gain {

inline constexpr std::size_t kMaxGainSteps = 32;
using GainList = std::array<int32_t, kMaxGainSteps>;

// Captions of the gain column, indexed by the driver's tuner type.
inline constexpr std::array<const char*, 7> kTunerGainLabels = {
    "Tuner Gain",  "E4000 Gain", "FC0012 Gain", "FC0013 Gain",
    "FC2580 Gain", "R820T Gain", "R828D Gain",
};

// Caption of the gain column for a driver tuner type; "Tuner Gain" for a
// type it does not know.
const char* tunerGainLabel(int tuner_type);

// Where a gain between two steps goes: up to the higher step, down to the
// lower one, or to the nearer one, a tie going up.
enum class Snap { kUp, kDown, kNearer };

// The step that gain g settles on among the first `count` steps of `list`;
// a g on a step, or outside the list, stays.
int32_t snapToStep(const GainList& list, int32_t count, int32_t g, Snap snap);

// The step a wanted gain selects when a list is built: the last of the
// first `count` steps equal to it, or step 0 when none is.
int32_t wantedStepIndex(const GainList& list, int32_t count, int32_t wanted_tenth_db);

}  // namespace gain
