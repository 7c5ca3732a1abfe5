#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Checks the tables of the driver stack that ships beside the plug-in:
#  - libusb-1.0.dll and rtlsdr.dll carry those names in their export
#    directories (mingw would call the driver librtlsdr.dll);
#  - libusb-1.0.dll imports only from Windows system DLLs;
#  - rtlsdr.dll imports only from them and from libusb-1.0.dll, each libusb
#    function by name and one that libusb-1.0.dll exports;
#  - rtlsdr.dll exports, undecorated, every driver function the plug-in
#    imports (RTLSDR_DEF, the list its import library is made from).
# Usage: check-driver-tables.sh OBJDUMP RTLSDR_DLL LIBUSB_DLL RTLSDR_DEF
set -euo pipefail
objdump=$1 rtlsdr_dll=$2 libusb_dll=$3 rtlsdr_def=$4

source "$(dirname "$0")/../../scripts/pe-tables.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rtlsdr_tables=$("$objdump" -p "$rtlsdr_dll")
libusb_tables=$("$objdump" -p "$libusb_dll")

[ "$(pe_export_name "$rtlsdr_tables")" = rtlsdr.dll ] ||
  fail "the driver calls itself $(pe_export_name "$rtlsdr_tables"), not rtlsdr.dll"
[ "$(pe_export_name "$libusb_tables")" = libusb-1.0.dll ] ||
  fail "libusb calls itself $(pe_export_name "$libusb_tables"), not libusb-1.0.dll"

system="^($pe_system_dlls)\\.dll\$"
while read -r name; do
  [[ "$name" =~ $system ]] || fail "libusb-1.0.dll imports from $name"
done <<<"$(pe_imported_dlls "$libusb_tables")"
rtlsdr_imports=$(pe_imported_dlls "$rtlsdr_tables")
while read -r name; do
  [[ "$name" =~ $system || "$name" = libusb-1.0.dll ]] || fail "rtlsdr.dll imports from $name"
done <<<"$rtlsdr_imports"
grep -qx 'libusb-1.0.dll' <<<"$rtlsdr_imports" || fail "rtlsdr.dll does not import libusb-1.0.dll"

libusb_exports=$(pe_exports "$libusb_tables")
usb_functions=$(pe_import_names "$rtlsdr_tables" libusb-1.0.dll)
[ "$(pe_import_lines "$rtlsdr_tables" libusb-1.0.dll | wc -l)" -eq "$(grep -c . <<<"$usb_functions")" ] ||
  fail "rtlsdr.dll imports from libusb-1.0.dll by ordinal"
while read -r name; do
  [ -z "$name" ] && continue
  grep -qxF "$name" <<<"$libusb_exports" || fail "rtlsdr.dll imports $name, which libusb-1.0.dll does not export"
done <<<"$usb_functions"

rtlsdr_exports=$(pe_exports "$rtlsdr_tables")
driver_functions=$(sed -n 's/^\s*\(rtlsdr_[a-z0-9_]*\)\s*$/\1/p' "$rtlsdr_def")
[ -n "$driver_functions" ] || fail "no driver functions in $rtlsdr_def"
while read -r name; do
  grep -qxF "$name" <<<"$rtlsdr_exports" || fail "rtlsdr.dll does not export $name"
done <<<"$driver_functions"

echo "libusb-1.0.dll: imports $(echo $(pe_imported_dlls "$libusb_tables")), $(wc -l <<<"$libusb_exports") exports"
echo "rtlsdr.dll: imports $(echo $rtlsdr_imports), $(wc -l <<<"$usb_functions") libusb functions," \
  "$(wc -l <<<"$rtlsdr_exports") exports, the plug-in's $(wc -l <<<"$driver_functions") among them"
[ $failures -eq 0 ] && echo "PASS" || exit 1
