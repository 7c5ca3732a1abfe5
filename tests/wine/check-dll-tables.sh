#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Checks the export and import tables of the shipped plug-in DLL:
#  - it exports, under plain undecorated names, exactly the entry points of
#    the interface that the plug-in's objects define (all of them once every
#    entry point is written), and nothing else;
#  - it imports only from Windows system DLLs and from rtlsdr.dll, the
#    driver functions by name and only those the driver exports.
# Usage: check-dll-tables.sh OBJDUMP NM DLL RTLSDR_DEF "ENTRY POINTS" "OBJECT;OBJECT;..."
set -euo pipefail
objdump=$1 nm=$2 dll=$3 rtlsdr_def=$4 entry_points=$5
IFS=';' read -ra objects <<<"$6"

source "$(dirname "$0")/../../scripts/pe-tables.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tables=$("$objdump" -p "$dll")

exports=$(pe_exports "$tables")
# Entry points the objects define: "InitHW" on x64, "_InitHW@12" on i686.
defined=$("$nm" --defined-only "${objects[@]}" | awk '$2 == "T" { print $3 }' | sed -E 's/^_//; s/@[0-9]+$//' | sort -u)
expected=$(comm -12 <(tr ' ' '\n' <<<"$entry_points" | sort) <(echo "$defined"))

[ -n "$exports" ] || fail "no exports found"
while read -r name; do
  [ -z "$name" ] && continue
  [[ "$name" =~ ^[A-Za-z][A-Za-z0-9]*$ ]] || fail "decorated or unexpected export name: $name"
done <<<"$exports"
if [ "$exports" != "$expected" ]; then
  fail "exports differ from the defined entry points"
  diff <(echo "$expected") <(echo "$exports") | sed 's/^/  /' || true
fi
missing=$(comm -23 <(tr ' ' '\n' <<<"$entry_points" | sort) <(echo "$exports"))
[ -z "$missing" ] || echo "note: entry points not built yet: $(echo $missing)"

# Imports: every "DLL Name:" must be a system DLL or the driver.
allowed="^($pe_system_dlls|rtlsdr)\\.dll\$"
imports=$(pe_imported_dlls "$tables")
while read -r name; do
  [[ "$name" =~ $allowed ]] || fail "imports from $name"
done <<<"$imports"
grep -qx 'rtlsdr.dll' <<<"$imports" || fail "does not import the driver from rtlsdr.dll"

# The driver's functions, taken from the "DLL Name: rtlsdr.dll" block: by
# name (a hint and a name; an ordinal-only import has no name) and known to
# the driver.
driver_names=$(pe_import_names "$tables" rtlsdr.dll)
[ -n "$driver_names" ] || fail "no driver function imported by name"
while read -r line; do
  [ -z "$line" ] && continue
  read -ra fields <<<"$line"
  [ ${#fields[@]} -ge 3 ] || fail "driver import without a name: $line"
done <<<"$(pe_import_lines "$tables" rtlsdr.dll)"
while read -r name; do
  [ -z "$name" ] && continue
  grep -qxE "\s*$name" "$rtlsdr_def" || fail "imports $name, which rtlsdr.dll does not export"
done <<<"$driver_names"

echo "exports ($(wc -l <<<"$exports")): $(echo $exports)"
echo "imports: $(echo $imports)"
echo "driver functions ($(wc -l <<<"$driver_names")): $(echo $driver_names)"
[ $failures -eq 0 ] && echo "PASS" || exit 1
