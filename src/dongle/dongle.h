// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The one owner of the dongle: the driver's handle and every call into the
// driver, in the plug-in's own terms. Nothing else includes the driver's
// header. No operation here touches the panel or the host; callers decide
// what a result means for them.
//
// With no dongle open the operations still go to the driver with the empty
// handle, which answers for itself (a failure, or 0 for the queries), so
// callers need not ask first; only the IF stages and the cancel are skipped.
//
// Every setter also writes what it was asked into the dongle's record of
// wanted values, under the same lock and whether or not a dongle is open at
// that moment; a reopen applies that record under the lock, so nothing
// asked for while the dongle was away or coming back is lost or undone.
//
// Threads: every operation may be called from any thread. The driver's
// control calls write the tuner's and the demodulator's registers in several
// USB transfers, and two at once on one handle interleave them, so they are
// serialised by one lock, held only for the driver calls of one operation:
// never while the host is called, never while waiting for the worker, never
// while taking another of the plug-in's locks (the table of locks is in
// extio/plugin_state.cpp). The read loop runs on the worker outside it, and
// so do cancelReadLoop, markLost and isLost, which must not wait behind a
// control call that hangs in the driver.
#pragma once

#include <cstdint>
#include <string>

struct rtlsdr_dev;

namespace dongle {

// The enumeration keeps at most this many dongles.
inline constexpr uint32_t kMaxDevices = 16;

// Enumeration. countDevices asks the driver, keeps at most kMaxDevices and
// remembers the answer for deviceCount; deviceName is "" for a row the
// driver has no name for.
uint32_t countDevices();
uint32_t deviceCount();
std::string deviceName(uint32_t row);

// Opens row `row` of the enumeration; false when the driver fails or gives
// no handle (then no dongle is open). The caller closes an open one first.
// A new dongle starts with an empty record: nothing has been asked of it.
bool open(uint32_t row);
// Closes the open dongle (the driver first waits for an active read loop to
// end); nothing when none is open.
void close();
bool isOpen();

// After a loss, in one hold of the lock: closes the handle, opens the same
// dongle again, found by its serial when the driver reported one (other
// dongles' rows move up while it is away), else by the row it had, and
// applies the record in the order of a device switch (rate, correction,
// direct sampling, gain mode, RTL AGC, offset tuning, gain, IF stages, then
// the frequency); `tune_status` gets the tuning's status (0 locked, 1 when
// no frequency was ever asked). False when it is not back; then none is
// open and the dongle is marked lost.
bool reopen(int* tune_status);
// The dongle went away: it stays lost until an open succeeds (open,
// reopen), so the next start knows to reopen it first. Never waits.
void markLost();
bool isLost();
// The row the open dongle (or the one last opened) came from.
uint32_t openedRow();

// Tuning. tune answers the driver's status (0 locked). readBackFrequency is
// the frequency the driver reports, or the last one it confirmed when it
// reports 0 (after a failed tuning, before any); lastKnownFrequency answers
// the latter without asking the driver.
int tune(uint32_t frequency_hz);
int64_t readBackFrequency();
int64_t lastKnownFrequency();

// Sample rate: set answers the driver's status, the query the rate the
// driver's resampler is set to (0 without a dongle). wantedSampleRate is the
// rate last asked for (0 before any) and never waits for a control call.
int setSampleRate(uint32_t sample_rate_hz);
uint32_t sampleRate();
uint32_t wantedSampleRate();

// Crystal correction: 0 when the driver took a new value, -2 when it was
// already in force, -1 without a dongle.
int setCorrection(int32_t ppm);

// The tuner: its driver type (0 unknown, 1 E4000 ... 6 R828D) and gain
// steps. readGainSteps writes the lowest `capacity` steps (tenths of a dB,
// ascending) into `steps` and answers how many it wrote: 0 when the driver
// has none to give.
int tunerType();
int32_t readGainSteps(int32_t* steps, int32_t capacity);

// Gains and modes; the driver's answers are not reported, as no caller acts
// on them.
void setTunerGain(int32_t gain_tenth_db);
void setTunerAgc(bool tuner_agc);
void setRtlAgc(bool rtl_agc);
void setDirectSampling(int mode);  // 0 off, 1 I input, 2 Q input
void setOffsetTuning(bool offset_tuning);
// Stage gains in tenths of a dB for stages 1..count (at most kMaxIfStages),
// in that order; only tuners with per-stage IF gain act on them, the driver
// ignores the others.
inline constexpr int kMaxIfStages = 6;
void setIfStageGains(const int8_t* gains_tenth_db, int count);

// Streaming. resetBuffer answers the driver's status. runReadLoop blocks on
// the worker until the loop is cancelled or the dongle is lost, handing
// every completed transfer of `block_bytes` to `handler` with `context`;
// the loop's result is of no use (a cancel and a lost dongle look alike).
// cancelReadLoop asks the loop to end; the driver forgets a cancel that
// comes before its loop runs, so callers repeat it until the worker ends.
// It never waits for a control call, only for a handle's close to finish.
using BlockHandler = void (*)(unsigned char* data, uint32_t length, void* context);
inline constexpr int kTransferBuffers = 15;
int resetBuffer();
void runReadLoop(BlockHandler handler, void* context, uint32_t block_bytes);
void cancelReadLoop();

}  // namespace dongle
