# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Cross build of the Windows DLLs with Debian's mingw-w64 (x86_64, posix threads).
set(BRASTOVINA_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
