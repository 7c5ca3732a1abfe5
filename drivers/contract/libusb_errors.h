// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The libusb error codes the driver passes on as its own results, for an
// edition of the driver library to answer with the same numbers. Only the
// numbers: libusb itself is not needed. An edition's code that answers with
// many of them says `using namespace driver_abi::libusb_errors;`.
#pragma once

namespace driver_abi {
inline namespace libusb_errors {

constexpr int kLibusbErrorIo = -1;
constexpr int kLibusbErrorInvalidParam = -2;
constexpr int kLibusbErrorAccess = -3;
constexpr int kLibusbErrorNoDevice = -4;
constexpr int kLibusbErrorNotFound = -5;
constexpr int kLibusbErrorBusy = -6;
constexpr int kLibusbErrorTimeout = -7;
constexpr int kLibusbErrorOverflow = -8;
constexpr int kLibusbErrorNoMemory = -11;

}  // namespace libusb_errors
}  // namespace driver_abi
