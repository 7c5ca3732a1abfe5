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

# For code that goes into a shared library with an export list of its own
# (the plug-in, an edition of the driver library): none of its symbols is
# exported unless the list names it, and it can be linked into a shared
# library.
function(brastovina_hidden_symbols target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
endfunction()
