#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The main job on the Windows build, under wine: the Windows host loads the
# real DLL, which runs on the simulated dongle's rtlsdr.dll (or, with other
# stand-in options, on the real rtlsdr.dll over the emulated libusb), for
# two seconds at 2.4 MS/s. Passes when the host exits 0 and the capture
# holds whole 64 KiB blocks adding up to about two seconds of 8-bit I/Q.
# Usage: run-on-simulated-dongle.sh run-in-wine.sh win64|win32 brastovina-host.exe capture.cu8
#          [stand-in options, default --simulate]
set -euo pipefail
runner=$1 arch=$2 host=$3 capture=$4
shift 4
[ $# -gt 0 ] || set -- --simulate
rm -f "$capture"
"$runner" "$arch" "$host" "$@" --rate 2400000 --duration 2 --output "$capture"
bytes=$(stat -c %s "$capture")
echo "capture: $bytes bytes"
# 2 s at 2.4 MS/s is 9.6 MB of 8-bit I/Q; allow for the start and the stop.
if [ $((bytes % 65536)) -ne 0 ] || [ "$bytes" -lt 8000000 ] || [ "$bytes" -gt 11000000 ]; then
  echo "unexpected capture size" >&2
  exit 1
fi
