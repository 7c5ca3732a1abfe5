# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The driver belongs to the dongle subsystem: its header reaches the dongle's
# own source and nothing else of the plug-in, and the shipped module links
# the driver through here.
function(brastovina_dongle_sees_driver)
  set_source_files_properties(dongle/dongle.cpp PROPERTIES INCLUDE_DIRECTORIES
    "$<TARGET_PROPERTY:rtlsdr_headers,INTERFACE_INCLUDE_DIRECTORIES>")
endfunction()

function(brastovina_link_driver target)
  target_link_libraries(${target} PRIVATE rtlsdr_driver)
endfunction()
