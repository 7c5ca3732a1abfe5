// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
/* Identifiers of the control panel's dialog template, shared by the
 * resource script and the code that drives the controls. Plain macros,
 * because the resource compiler reads this file too. */
#ifndef BRASTOVINA_PANEL_RESOURCE_H
#define BRASTOVINA_PANEL_RESOURCE_H

#define IDD_PANEL 100

#define IDC_DEVICE_LIST 1001
#define IDC_DIRECT_SAMPLING_LIST 1002
#define IDC_SAMPLE_RATE_LIST 1003
#define IDC_BUFFER_SIZE_LIST 1004
#define IDC_CORRECTION_EDIT 1005
#define IDC_CORRECTION_UPDOWN 1006
#define IDC_LOCK_LABEL 1007
#define IDC_GAIN_CAPTION 1008
#define IDC_GAIN_LABEL 1009
#define IDC_GAIN_SLIDER 1010
#define IDC_TUNER_AGC_BOX 1011
#define IDC_RTL_AGC_BOX 1012
#define IDC_OFFSET_TUNING_BOX 1013
#define IDC_IF_LEVEL_LABEL 1015
#define IDC_IF_SLIDER 1016
#define IDC_IF_MODE_LIST 1017

#endif
