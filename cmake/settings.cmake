# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# One set of compiler settings for every target of the project, on both
# toolchains: the same standard, the same warnings, warnings as errors.
# BRASTOVINA_SANITIZE (e.g. "address,undefined" or "thread") instruments
# every target of ours for the sanitizer builds of the tests.
function(brastovina_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # Every processor a supported 32-bit Windows runs on has SSE2, and the
  # sample conversion's fast path needs it; the compiler's default is a 586.
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(${target} PRIVATE -msse2)
  endif()
  if(BRASTOVINA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${BRASTOVINA_SANITIZE} -fno-omit-frame-pointer
      -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${BRASTOVINA_SANITIZE})
  endif()
endfunction()

# The wine prefix architecture that runs this build's Windows programs, and
# the platform the bundle's name carries.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(BRASTOVINA_WINE_ARCH win32)
else()
  set(BRASTOVINA_WINE_ARCH win64)
endif()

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
