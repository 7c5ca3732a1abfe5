# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The part of the mingw-w64 cross builds both architectures share; the
# toolchain file of each sets BRASTOVINA_MINGW_ARCH first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${BRASTOVINA_MINGW_ARCH})
set(BRASTOVINA_TOOL_PREFIX ${BRASTOVINA_MINGW_ARCH}-w64-mingw32-)
set(CMAKE_C_COMPILER ${BRASTOVINA_TOOL_PREFIX}gcc-posix)
set(CMAKE_CXX_COMPILER ${BRASTOVINA_TOOL_PREFIX}g++-posix)
set(CMAKE_RC_COMPILER ${BRASTOVINA_TOOL_PREFIX}windres)
set(CMAKE_FIND_ROOT_PATH /usr/${BRASTOVINA_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Everything we ship needs only Windows system DLLs (and rtlsdr.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
