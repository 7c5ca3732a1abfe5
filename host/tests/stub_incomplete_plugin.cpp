// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A library that looks like an ExtIO plug-in at first sight but lacks most
// entry points: the host must refuse it by name before calling anything.
extern "C" {
bool BRASTOVINA_EXTIO_API InitHW(char*, char*, int*) { return false; }
bool BRASTOVINA_EXTIO_API OpenHW() { return false; }
}
