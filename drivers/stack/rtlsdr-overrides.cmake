# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Read by rtl-sdr's build right after its project(): mingw would name the
# library librtlsdr.dll, but programs on Windows (the plug-in among them)
# load rtlsdr.dll. And the DLL gets our version resource
# (BRASTOVINA_VERSION_RC, with the version_info.h in
# BRASTOVINA_VERSION_INFO_DIR), added once the library target exists, at
# the end of the release's top folder.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

enable_language(RC)
function(brastovina_add_version_resource)
  target_sources(rtlsdr PRIVATE ${BRASTOVINA_VERSION_RC})
  target_include_directories(rtlsdr PRIVATE ${BRASTOVINA_VERSION_INFO_DIR})
endfunction()
cmake_language(DEFER CALL brastovina_add_version_resource)
