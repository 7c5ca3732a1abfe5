# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The helpers that test folders share. The scripts the tests run are in
# scripts/ (run-in-wine.sh, with-rtl-tcp.sh, pe-tables.sh,
# run_tool_check.sh, run-on-simulated-dongle.sh).

# Test sources are listed by hand, so a file that goes missing stops the
# configure step; this catches the other way round, a test file that was
# added (or merged in) but never listed and so would never run.
function(brastovina_require_listed target folder)
  get_target_property(listed ${target} SOURCES)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  foreach(file ${present})
    get_filename_component(name ${file} NAME)
    if(NOT file IN_LIST listed AND NOT name IN_LIST listed)
      message(FATAL_ERROR "${file} is not listed in ${target}'s sources")
    endif()
  endforeach()
endfunction()

# Debian's own rtl-sdr tools on an edition of the driver library: the tool
# checks <name>_tool_<check>, with LD_LIBRARY_PATH at library_dir and the
# configuration variables under variable_prefix (the E4000 check gets an
# E4000). The simulated dongle and the dongle emulated at the USB level run
# them.
function(brastovina_tool_checks name library_dir variable_prefix)
  foreach(check rtl_test_e4000 rtl_sdr_capture rtl_power_carriers)
    add_test(NAME ${name}_tool_${check}
      COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run_tool_check.sh ${check}
        ${CMAKE_CURRENT_BINARY_DIR}/tool_checks/${check})
    set_tests_properties(${name}_tool_${check} PROPERTIES
      ENVIRONMENT "LD_LIBRARY_PATH=${library_dir};${variable_prefix}CONFIG="
      TIMEOUT 60)
  endforeach()
  set_property(TEST ${name}_tool_rtl_test_e4000 APPEND PROPERTY ENVIRONMENT
    "${variable_prefix}DONGLE0_TUNER=E4000")
endfunction()
