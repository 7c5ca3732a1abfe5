// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What the host's entry points ask for, each one operation on the dongle,
// the stream and the panel together: the panel holds the live values, so
// every one of them reads or writes it (or its stand-in when there is none).
// Arguments are checked by the entry points; results are theirs too.
// Any thread, at once too (panel/any_thread_panel.h, stream/streaming.h).
#pragma once

#include <cstdint>

namespace app {

// Opens the stored dongle (a stored index naming none becomes 0), sets the
// stored sample rate and creates the panel hidden, whose start-up applies
// the other stored settings. An open dongle or panel is given back first.
// False after "Couldn't open device!" was shown.
bool openDongle();

// Stops a running stream (the driver's close would wait for its loop),
// closes the dongle and destroys the panel.
void closeDongle();

// Tunes to 1..4294967295 Hz (anything else is refused without asking the
// driver), shows the lock state and tells the host (101) when the driver
// settled elsewhere. 0 when the driver tuned, -1 otherwise.
int tune(int64_t frequency_hz);

// The frequency in force: the driver's read-back while a dongle is open,
// else the last one it confirmed.
int64_t tunedFrequency();

// Sets the row's rate on the dongle (its answer is not looked at), selects
// the row and tells the host (100). The row must name a rate.
void selectSampleRate(int row);

// Starts the stream, tunes beside the starting read loop and locks the
// device and block-size lists; the number of I/Q pairs per block, or -1.
// After a loss the dongle is reopened first (the host hears 100); when it is
// not back, "Couldn't open device!" is shown and the answer is -1. While
// streaming, a hiccup is mended by a reopen; a loss shows "DEVICE LOST" on
// the lock label and asks the host to stop (108), once.
int startStreaming(int64_t frequency_hz);

// Stops the stream and unlocks the lists. Idempotent.
void stopStreaming();

}  // namespace app
