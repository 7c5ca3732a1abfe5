#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Writes the .def of the fake driver's rtlsdr.dll: the driver functions
# (rtlsdr_*) and the fake's own test API (namespace fake), as the object
# defines them, and nothing of the static C++ runtime linked into the DLL,
# which the test program has its own copy of.
# Usage: fake-driver-def.sh NM OUTPUT.def OBJECT...
set -euo pipefail
nm=$1 out=$2
shift 2
{
  echo "LIBRARY rtlsdr.dll"
  echo "EXPORTS"
  # i686 prefixes every symbol with an underscore, which a .def leaves out.
  "$nm" --defined-only --extern-only "$@" | awk '$2 == "T" { print $3 }' |
    sed -E 's/^_(rtlsdr_|_Z)/\1/' | grep -E '^(rtlsdr_|_ZN4fake|_ZNK4fake)' | sort -u | sed 's/^/    /'
} >"$out.tmp"
mv "$out.tmp" "$out"
