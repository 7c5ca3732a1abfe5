#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Checks the tables of the network edition's rtlsdr.dll: it exports exactly
# the driver's functions of rtlsdr.def under their plain names, and imports
# only from Windows system DLLs (Winsock among them), so it needs nothing
# beside it. Usage: check-remote-dll.sh OBJDUMP DLL RTLSDR_DEF
set -euo pipefail
objdump=$1 dll=$2 def=$3

source "$(dirname "$0")/../../../scripts/pe-tables.sh"
tables=$("$objdump" -p "$dll")
exports=$(pe_exports "$tables")
expected=$(sed -n 's/^\s*\(rtlsdr_[a-z0-9_]*\)\s*$/\1/p' "$def" | sort)
status=0
if [ "$exports" != "$expected" ]; then
  echo "FAIL: exports differ from $def"
  diff <(echo "$expected") <(echo "$exports") | sed 's/^/  /' || true
  status=1
fi
imports=$(pe_imported_dlls "$tables")
while read -r name; do
  [[ "$name" =~ ^(KERNEL32|msvcrt|WS2_32)\.dll$ ]] || { echo "FAIL: imports from $name"; status=1; }
done <<<"$imports"
echo "exports: $(wc -l <<<"$exports") driver functions; imports: $(echo $imports)"
exit $status
