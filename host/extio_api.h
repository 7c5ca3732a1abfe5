// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The ExtIO plug-in interface as this host sees it: the entry points it
// calls, their types, the callback's form and the notification codes, and
// the table of entry points resolved from a loaded plug-in. It declares only
// what the host uses; it says nothing about how a plug-in works inside.
//
// Calling conventions come from CMake: BRASTOVINA_EXTIO_API is __stdcall on
// 32-bit Windows and empty elsewhere, BRASTOVINA_EXTIO_CALLBACK is __cdecl
// on Windows. The interface's `long` is 32 bits on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

namespace extio {

// count, status, I/Q offset, data. A data block: count = block length in
// sample components (bytes for 8-bit samples), status 0. A notification:
// count -1, status = a NotificationCode, no data.
using Callback = void(BRASTOVINA_EXTIO_CALLBACK*)(int count, int status, float iq_offset,
                                                  void* data);

enum NotificationCode : int {
  kSampleRateChanged = 100,  // read GetHWSR again
  kLoChanged = 101,          // read GetHWLO64 again
  kGainChanged = 125,        // read GetActualAttIdx again
  kGainListChanged = 136,    // enumerate GetAttenuators / ExtIoGetMGCs again
  kStopRequested = 108,      // the plug-in lost its dongle and wants the host to stop
};

// Hardware types InitHW reports.
inline constexpr int kTypeSigned16 = 3;
inline constexpr int kTypeUnsigned8 = 9;

// ExtIoSDRInfo code: the host accepts unsigned 8-bit samples.
inline constexpr int kInfoAcceptsUnsigned8 = 7;

// Settings indices of this plug-in (ExtIoSetSetting / ExtIoGetSetting).
enum SettingIndex : int {
  kSettingSampleRate = 0,
  kSettingTunerAgc = 1,
  kSettingFreqCorrection = 3,
  kSettingBufferSize = 5,
};

// Rates selectable with the SampleRate setting, by row.
inline constexpr uint32_t kSampleRatesHz[] = {3200000, 2880000, 2560000, 2400000, 1800000,
                                              1440000, 1280000, 1024000, 960000,  250000};
inline constexpr int kSampleRateRows = 10;
// Block sizes selectable with the BufferSize setting, by row, in KiB.
inline constexpr int kBufferSizesKib[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
inline constexpr int kBufferSizeRows = 9;
// The longest block the plug-in can deliver, in sample components.
inline constexpr int kMaxBlockComponents = 256 * 1024;

// The entry points resolved from a plug-in. Required ones are never null
// after a successful resolve(); optional ones may be, and the host checks
// before using them. Where the interface has a 32- and a 64-bit form the
// host prefers the 64-bit one and keeps the other as its fallback.
struct Api {
  bool(BRASTOVINA_EXTIO_API* InitHW)(char* name, char* model, int* type) = nullptr;
  bool(BRASTOVINA_EXTIO_API* OpenHW)() = nullptr;
  void(BRASTOVINA_EXTIO_API* CloseHW)() = nullptr;
  int(BRASTOVINA_EXTIO_API* StartHW)(int32_t frequency_hz) = nullptr;
  int(BRASTOVINA_EXTIO_API* StartHW64)(int64_t frequency_hz) = nullptr;
  void(BRASTOVINA_EXTIO_API* StopHW)() = nullptr;
  void(BRASTOVINA_EXTIO_API* SetCallback)(Callback callback) = nullptr;
  int32_t(BRASTOVINA_EXTIO_API* SetHWLO)(int32_t frequency_hz) = nullptr;
  int64_t(BRASTOVINA_EXTIO_API* SetHWLO64)(int64_t frequency_hz) = nullptr;
  int32_t(BRASTOVINA_EXTIO_API* GetHWLO)() = nullptr;
  int64_t(BRASTOVINA_EXTIO_API* GetHWLO64)() = nullptr;
  int32_t(BRASTOVINA_EXTIO_API* GetHWSR)() = nullptr;
  void(BRASTOVINA_EXTIO_API* ExtIoSDRInfo)(int info, int value, void* ptr) = nullptr;
  int(BRASTOVINA_EXTIO_API* ExtIoGetSetting)(int index, char* name, char* value) = nullptr;
  void(BRASTOVINA_EXTIO_API* ExtIoSetSetting)(int index, const char* value) = nullptr;
  int(BRASTOVINA_EXTIO_API* GetAttenuators)(int index, float* attenuation_db) = nullptr;
  int(BRASTOVINA_EXTIO_API* GetActualAttIdx)() = nullptr;
  int(BRASTOVINA_EXTIO_API* SetAttenuator)(int index) = nullptr;
  int(BRASTOVINA_EXTIO_API* ExtIoGetMGCs)(int index, float* gain_db) = nullptr;

  // Entry points through their preferred form, whichever the plug-in has.
  int startHw(int64_t frequency_hz) const;
  int64_t setHwLo(int64_t frequency_hz) const;
  int64_t hwLo() const;
};

// Fills api from the module. Returns the names of the required entry points
// the module lacks ("StartHW64/StartHW" where either would do); empty means
// the plug-in is usable.
std::vector<std::string> resolve(platform::Module& module, Api* api);

}  // namespace extio
