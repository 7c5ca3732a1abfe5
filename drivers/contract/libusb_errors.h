// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The libusb error codes the driver passes on as its own results, for an
// edition of the driver library to answer with the same numbers. Only the
// numbers: libusb itself is not needed.
#pragma once

namespace driver_abi {

constexpr int kLibusbErrorIo = -1;
constexpr int kLibusbErrorInvalidParam = -2;
constexpr int kLibusbErrorAccess = -3;
constexpr int kLibusbErrorNoDevice = -4;
constexpr int kLibusbErrorNotFound = -5;
constexpr int kLibusbErrorBusy = -6;
constexpr int kLibusbErrorTimeout = -7;
constexpr int kLibusbErrorOverflow = -8;
constexpr int kLibusbErrorNoMemory = -11;

}  // namespace driver_abi
