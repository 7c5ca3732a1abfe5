// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Resolving a plug-in's entry points by their undecorated names, and the
// choice between the 32- and 64-bit forms of tuning and start. It does not
// call any entry point that changes the plug-in's state.
#include "extio_api.h"

namespace extio {
namespace {

// Fills the table of entry points from a loaded module and hides which width of the tuning and
// start calls it exports. The lookup stores each symbol in a typed slot; afterwards the required
// slots are checked and the absent ones reported by name. The wrappers choose the form at each
// call and test only the 64-bit pointer, so they depend on a resolve that returned an empty list.
template <typename Function>
void find(platform::Module& module, const char* name, Function* slot) {
  *slot = reinterpret_cast<Function>(module.symbol(name));
}

}  // namespace

int Api::startHw(int64_t frequency_hz) const {
  if (StartHW64 != nullptr) return StartHW64(frequency_hz);
  // int32_t ends at 2147483647 Hz, so on this path the frequency has to stay within that.
  return StartHW(static_cast<int32_t>(frequency_hz));
}

int64_t Api::setHwLo(int64_t frequency_hz) const {
  if (SetHWLO64 != nullptr) return SetHWLO64(frequency_hz);
  return SetHWLO(static_cast<int32_t>(frequency_hz));
}

int64_t Api::hwLo() const {
  if (GetHWLO64 != nullptr) return GetHWLO64();
  return GetHWLO();
}

std::vector<std::string> resolve(platform::Module& module, Api* api) {
  // The cast takes its type from the slot, so the compiler cannot notice a name paired with the
  // wrong member.
  find(module, "InitHW", &api->InitHW);
  find(module, "OpenHW", &api->OpenHW);
  find(module, "CloseHW", &api->CloseHW);
  find(module, "StartHW", &api->StartHW);
  find(module, "StartHW64", &api->StartHW64);
  find(module, "StopHW", &api->StopHW);
  find(module, "SetCallback", &api->SetCallback);
  find(module, "SetHWLO", &api->SetHWLO);
  find(module, "SetHWLO64", &api->SetHWLO64);
  find(module, "GetHWLO", &api->GetHWLO);
  find(module, "GetHWLO64", &api->GetHWLO64);
  find(module, "GetHWSR", &api->GetHWSR);
  find(module, "ExtIoSDRInfo", &api->ExtIoSDRInfo);
  find(module, "ExtIoGetSetting", &api->ExtIoGetSetting);
  find(module, "ExtIoSetSetting", &api->ExtIoSetSetting);
  find(module, "GetAttenuators", &api->GetAttenuators);
  find(module, "GetActualAttIdx", &api->GetActualAttIdx);
  find(module, "SetAttenuator", &api->SetAttenuator);
  find(module, "ExtIoGetMGCs", &api->ExtIoGetMGCs);

  std::vector<std::string> missing;
  // Collects every absent name instead of stopping at the first; the table stays filled with
  // whatever was found.
  auto require = [&missing](bool present, const char* name) {
    if (!present) missing.emplace_back(name);
  };
  require(api->InitHW != nullptr, "InitHW");
  require(api->OpenHW != nullptr, "OpenHW");
  require(api->CloseHW != nullptr, "CloseHW");
  // One form is enough: with StartHW alone nothing is reported and startHw falls back to it.
  require(api->StartHW64 != nullptr || api->StartHW != nullptr, "StartHW64/StartHW");
  require(api->StopHW != nullptr, "StopHW");
  require(api->SetCallback != nullptr, "SetCallback");
  require(api->SetHWLO64 != nullptr || api->SetHWLO != nullptr, "SetHWLO64/SetHWLO");
  require(api->GetHWLO64 != nullptr || api->GetHWLO != nullptr, "GetHWLO64/GetHWLO");
  require(api->GetHWSR != nullptr, "GetHWSR");
  require(api->ExtIoSetSetting != nullptr, "ExtIoSetSetting");
  return missing;
}

}  // namespace extio
