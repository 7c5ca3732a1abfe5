// The panel's part of the plug-in's record: the panel itself, its gain list
// and the gains and lock status it shows. For the panel's own code and the
// record itself. Host's thread only: the worker touches none of it.
#pragma once

#include <cstdint>
#include <memory>

#include "gain/tuner_gain.h"
#include "panel_controls.h"

namespace panel {

struct PanelState {
  // The panel once its creation has returned; none before OpenHW, during the
  // panel's own start-up and after its destruction.
  PanelControls* panel = nullptr;

  std::unique_ptr<gain::GainList> gain_list;  // from the panel's start-up to its destruction
  int32_t gain_count = 0;                     // valid entries of gain_list, 0 without one
  int32_t current_gain_tenth_db = 0;          // kept when the panel goes
  int32_t current_if_level = 0;  // IfLevelTable value in force, 0 until first set; kept when the panel goes
  int32_t pll_state = 0;         // status of the last tuning; 0 is locked

  // The headless panel's: makes its next creation fail. The Win32 panel
  // never reads it.
  bool fail_next_creation = false;
};

PanelState& state();

}  // namespace panel
