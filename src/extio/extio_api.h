// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The ExtIO entry points the plug-in exports, with the interface's own names
// and argument lists. C linkage; on 32-bit Windows the entry points are
// __stdcall (EXTIO_CALL) and the host callback __cdecl.
//
// Where the interface says `long`, these take int32_t: `long` is 32 bits on
// Windows, and the native build keeps the same ABI so that its tests see what
// a Windows host sees.
//
// Results: 0 for success and -1 for failure unless noted; InitHW and OpenHW
// answer a boolean. Nothing is thrown across this boundary. Every entry point
// may be called from any thread, also from inside the host's callback (the
// README's "Threads" section says what each thread may do).
#pragma once

#include <cstdint>

#include "core/host_callback.h"

#ifndef EXTIO_CALL
#define EXTIO_CALL
#endif
#ifndef EXTIO_EXPORT
#define EXTIO_EXPORT
#endif

extern "C" {

// Lifecycle.
EXTIO_EXPORT bool EXTIO_CALL InitHW(char* name, char* model, int* type);
EXTIO_EXPORT bool EXTIO_CALL OpenHW();
EXTIO_EXPORT void EXTIO_CALL CloseHW();
EXTIO_EXPORT int EXTIO_CALL GetStatus();
EXTIO_EXPORT void EXTIO_CALL SetCallback(core::HostCallback callback);
EXTIO_EXPORT void EXTIO_CALL ExtIoSDRInfo(int info, int value, void* ptr);
EXTIO_EXPORT void EXTIO_CALL ShowGUI();
EXTIO_EXPORT void EXTIO_CALL HideGUI();
EXTIO_EXPORT void EXTIO_CALL SwitchGUI();

// Tuning and sample rate.
EXTIO_EXPORT int32_t EXTIO_CALL SetHWLO(int32_t freq_hz);
EXTIO_EXPORT int64_t EXTIO_CALL SetHWLO64(int64_t freq_hz);
EXTIO_EXPORT int32_t EXTIO_CALL GetHWLO();
EXTIO_EXPORT int64_t EXTIO_CALL GetHWLO64();
EXTIO_EXPORT int32_t EXTIO_CALL GetHWSR();
EXTIO_EXPORT int EXTIO_CALL ExtIoGetSrates(int index, double* rate_hz);
EXTIO_EXPORT int EXTIO_CALL ExtIoGetActualSrateIdx();
EXTIO_EXPORT int EXTIO_CALL ExtIoSetSrate(int index);

// Settings.
EXTIO_EXPORT int EXTIO_CALL ExtIoGetSetting(int index, char* name, char* value);
EXTIO_EXPORT void EXTIO_CALL ExtIoSetSetting(int index, const char* value);

// Streaming. StartHW answers the number of I/Q pairs in one block.
EXTIO_EXPORT int EXTIO_CALL StartHW(int32_t freq_hz);
EXTIO_EXPORT int EXTIO_CALL StartHW64(int64_t freq_hz);
EXTIO_EXPORT void EXTIO_CALL StopHW();

// Tuner gain, as the host's attenuator list (dB).
EXTIO_EXPORT int EXTIO_CALL GetAttenuators(int index, float* attenuation_db);
EXTIO_EXPORT int EXTIO_CALL GetActualAttIdx();
EXTIO_EXPORT int EXTIO_CALL SetAttenuator(int index);

// IF gain levels, as the host's manual-gain list (dB).
EXTIO_EXPORT int EXTIO_CALL ExtIoGetMGCs(int index, float* gain_db);
EXTIO_EXPORT int EXTIO_CALL ExtIoGetActualMgcIdx();
EXTIO_EXPORT int EXTIO_CALL ExtIoSetMGC(int index);

}  // extern "C"
