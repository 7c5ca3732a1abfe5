// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// UTF-8 <-> UTF-16 for the Win32 seams: the portable code speaks UTF-8, the
// wide Windows API UTF-16. Malformed input becomes U+FFFD rather than an
// error, since every text here is only shown or read back.
#pragma once

#include <string>
#include <string_view>

namespace core::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace core::win32
