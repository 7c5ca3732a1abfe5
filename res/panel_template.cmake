# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Reads the panel's dialog template, res/panel.rc, and writes it out as a C
# header, so that the code that models the panel without Windows (the
# headless panel), the copy of the panel's values for other threads and the
# test that checks the DLL's compiled template take their controls from the
# one template instead of copies of it.
#
# Usage: cmake -DRC=res/panel.rc -DOUTPUT=panel_template.h -P panel_template.cmake
#
# Understands what the template uses: object-like #defines, the DIALOGEX
# header statements, and CONTROL statements (continued over several lines).
# Anything else between BEGIN and END stops the build with the line named, so
# a template written another way cannot be half read.

if(NOT RC OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DRC=<panel.rc> -DOUTPUT=<header> -P panel_template.cmake")
endif()

file(READ ${RC} source)
# C comments, which may span lines, and their contents go first.
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" source "${source}")
string(REPLACE ";" "\\;" source "${source}")
string(REPLACE "\n" ";" lines "${source}")

set(macros "")
set(statements "")
set(in_body OFF)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+(.*)$")
    set(macro_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    list(APPEND macros ${CMAKE_MATCH_1})
  elseif(line MATCHES "^#")
    # #include of the Windows headers and of panel_resource.h: the header
    # written here includes panel_resource.h itself.
  elseif(line STREQUAL "BEGIN")
    set(in_body ON)
  elseif(line STREQUAL "END")
    set(in_body OFF)
  elseif(in_body AND NOT line MATCHES "^CONTROL[ \t]")
    # A continuation of the CONTROL statement before it.
    list(POP_BACK statements last)
    list(APPEND statements "${last} ${line}")
  else()
    list(APPEND statements "${line}")
  endif()
endforeach()

# The template's own macros replaced by what they stand for, until none is left.
function(expand text out)
  set(value "${text}")
  foreach(round RANGE 8)
    set(before "${value}")
    foreach(name IN LISTS macros)
      string(REGEX REPLACE "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|$)" "\\1${macro_${name}}\\2"
        value "${value}")
    endforeach()
    if(value STREQUAL before)
      break()
    endif()
  endforeach()
  string(STRIP "${value}" value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(quoted "\"([^\"]*)\"")
set(field "[ \t]*([^,]+)[ \t]*")
set(number "[ \t]*(-?[0-9]+)[ \t]*")
set(rows "")
foreach(statement IN LISTS statements)
  if(statement MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+DIALOGEX${number},${number},${number},${number}$")
    set(dialog_id ${CMAKE_MATCH_1})
    set(dialog_width ${CMAKE_MATCH_4})
    set(dialog_height ${CMAKE_MATCH_5})
  elseif(statement MATCHES "^STYLE[ \t]+(.*)$")
    expand("${CMAKE_MATCH_1}" dialog_style)
  elseif(statement MATCHES "^EXSTYLE[ \t]+(.*)$")
    expand("${CMAKE_MATCH_1}" dialog_ex_style)
  elseif(statement MATCHES "^CAPTION[ \t]+${quoted}$")
    set(dialog_caption "${CMAKE_MATCH_1}")
  elseif(statement MATCHES "^FONT${number},[ \t]*${quoted}[ \t]*,${number},${number},${number}$")
    set(font_points ${CMAKE_MATCH_1})
    set(font_face "${CMAKE_MATCH_2}")
    set(font_weight ${CMAKE_MATCH_3})
    set(font_italic ${CMAKE_MATCH_4})
  elseif(statement MATCHES "^CONTROL[ \t]+${quoted}[ \t]*,${field},[ \t]*${quoted}[ \t]*,(.*)$")
    # CONTROL "text", id, "class", style, x, y, width, height[, ex_style]
    set(text "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" id)
    set(class_name "${CMAKE_MATCH_3}")
    string(REPLACE "," ";" fields "${CMAKE_MATCH_4}")
    list(LENGTH fields count)
    if(count LESS 5 OR count GREATER 6)
      message(FATAL_ERROR "${RC}: cannot read the control statement: ${statement}")
    endif()
    list(GET fields 0 style)
    expand("${style}" style)
    set(geometry "")
    foreach(index RANGE 1 4)
      list(GET fields ${index} value)
      string(STRIP "${value}" value)
      if(NOT value MATCHES "^-?[0-9]+$")
        message(FATAL_ERROR "${RC}: cannot read the control statement: ${statement}")
      endif()
      list(APPEND geometry ${value})
    endforeach()
    string(REPLACE ";" ", " geometry "${geometry}")
    set(ex_style 0)
    if(count EQUAL 6)
      list(GET fields 5 ex_style)
      expand("${ex_style}" ex_style)
    endif()
    string(APPEND rows "  X(${id}, \"${class_name}\", \"${text}\", ${geometry}, ${style}, ${ex_style}) \\\n")
  else()
    message(FATAL_ERROR "${RC}: cannot read the template statement: ${statement}")
  endif()
endforeach()

foreach(part dialog_id dialog_width dialog_height dialog_style dialog_caption font_face rows)
  if(NOT DEFINED ${part} OR "${${part}}" STREQUAL "")
    message(FATAL_ERROR "${RC}: the template has no ${part}")
  endif()
endforeach()
if(NOT DEFINED dialog_ex_style)
  set(dialog_ex_style 0)
endif()

set(header "// Written at build time by res/panel_template.cmake from res/panel.rc, the
// panel's one template: change the template, not this file.
//
// Styles stand as the template writes them, its own macros expanded, so they
// are Windows names: Windows code evaluates them, code without the Windows
// headers only stringifies them (#style). Controls written with CONTROL are
// visible children besides (the resource compiler adds WS_CHILD and
// WS_VISIBLE).
#pragma once

#include \"panel_resource.h\"

#define PANEL_TEMPLATE_ID ${dialog_id}
#define PANEL_TEMPLATE_WIDTH ${dialog_width}
#define PANEL_TEMPLATE_HEIGHT ${dialog_height}
#define PANEL_TEMPLATE_STYLE (${dialog_style})
#define PANEL_TEMPLATE_EX_STYLE (${dialog_ex_style})
#define PANEL_TEMPLATE_CAPTION \"${dialog_caption}\"
#define PANEL_TEMPLATE_FONT_POINTS ${font_points}
#define PANEL_TEMPLATE_FONT_FACE \"${font_face}\"
#define PANEL_TEMPLATE_FONT_WEIGHT ${font_weight}
#define PANEL_TEMPLATE_FONT_ITALIC ${font_italic}

// Every control in template order, as
// X(id, class_name, text, x, y, width, height, style, ex_style); labels
// without an id have -1.
#define PANEL_TEMPLATE_CONTROLS(X) \\
${rows}
")
file(WRITE ${OUTPUT} "${header}")
