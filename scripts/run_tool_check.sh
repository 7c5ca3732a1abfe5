#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Runs one of Debian's rtl-sdr tools on the simulated library, or on the real
# driver over the dongle emulated at the USB level, and checks what it
# printed or wrote; both must answer alike. ctest sets LD_LIBRARY_PATH to the
# simulated librtlsdr.so.0's folder or to the emulated libusb-1.0.so.0's. Usage: run_tool_check.sh rtl_test_e4000|rtl_sdr_capture|rtl_power_carriers WORK_DIR
# Checks results exactly and wall time only loosely (printed, never tight).
set -euo pipefail

check=$1
work_dir=$2
mkdir -p "$work_dir"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need_tool() {
  command -v "$1" >/dev/null || fail "$1 is not installed (scripts/install-deps.sh installs rtl-sdr)"
}

[ -e "${LD_LIBRARY_PATH%%:*}/librtlsdr.so.0" ] || [ -e "${LD_LIBRARY_PATH%%:*}/libusb-1.0.so.0" ] ||
  fail "LD_LIBRARY_PATH points at neither the simulated librtlsdr.so.0 nor the emulated libusb-1.0.so.0"

now() { date +%s.%N; }

case $check in
rtl_test_e4000)
  need_tool rtl_test
  log=$work_dir/rtl_test.log
  status=0
  timeout 30 rtl_test -t >"$log" 2>&1 || status=$?
  cat "$log"
  [ "$status" -eq 0 ] || fail "rtl_test -t exited with $status"
  grep -qx 'Found Elonics E4000 tuner' "$log" || fail "no E4000 tuner found"
  grep -qx 'Supported gain values (14): -1.0 1.5 4.0 6.5 9.0 11.5 14.0 16.5 19.0 21.5 24.0 29.0 34.0 42.0 *' "$log" ||
    fail "E4000 gain list missing or wrong"
  grep -qx 'E4K range: 52 to 2210 MHz' "$log" || fail "E4000 PLL range missing"
  ;;
rtl_sdr_capture)
  need_tool rtl_sdr
  file=$work_dir/capture.cu8
  rm -f "$file"
  start=$(now)
  status=0
  timeout 30 rtl_sdr -f 100e6 -s 2400000 -n 2400000 "$file" || status=$?
  end=$(now)
  [ "$status" -eq 0 ] || fail "rtl_sdr exited with $status"
  size=$(stat -c %s "$file")
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  echo "rtl_sdr wrote $size bytes in $seconds s of wall time"
  [ "$size" -eq 4800000 ] || fail "expected 4800000 bytes, got $size"
  awk -v s="$seconds" 'BEGIN { exit !(s >= 0.5 && s <= 10) }' ||
    fail "2400000 samples at 2.4 MS/s took $seconds s, not about one second"
  ;;
rtl_power_carriers)
  need_tool rtl_power
  csv=$work_dir/power.csv
  rm -f "$csv"
  status=0
  timeout 30 rtl_power -f 99.5M:100.5M:10k -i 1 -1 "$csv" || status=$?
  [ "$status" -eq 0 ] || fail "rtl_power exited with $status"
  # The default scene puts carriers at 99.6 MHz (-20 dB) and 100.3 MHz
  # (-30 dB); the one at 100.0 MHz sits on the tuned centre, where rtl_power
  # removes DC. Each must be a peak within 1.5 bins of its frequency, at
  # least 15 dB above the median bin, the stronger one the strongest.
  awk -F', *' '
    NR == 1 {
      low = $3; step = $5; n = NF - 6
      for (i = 0; i < n; i++) { db[i] = $(i + 7); sorted[i] = db[i] }
    }
    END {
      if (n < 10) { print "rtl_power wrote no bins"; exit 1 }
      # insertion sort is fine for a few hundred bins
      for (i = 1; i < n; i++) { v = sorted[i]; for (j = i - 1; j >= 0 && sorted[j] > v; j--) sorted[j + 1] = sorted[j]; sorted[j + 1] = v }
      median = sorted[int(n / 2)]
      top = 0
      for (i = 1; i < n; i++) if (db[i] > db[top]) top = i
      split("99600000 100300000", carriers, " ")
      for (c = 1; c <= 2; c++) {
        best = -1
        for (i = 0; i < n; i++) {
          f = low + step * i
          if (f - carriers[c] <= 1.5 * step && carriers[c] - f <= 1.5 * step && (best < 0 || db[i] > db[best])) best = i
        }
        printf "carrier %d Hz: bin %d (%.0f Hz) at %.2f dB, median %.2f dB\n", carriers[c], best, low + step * best, db[best], median
        if (best < 0 || db[best] < median + 15) { print "carrier not found"; exit 1 }
        if (c == 1 && best != top) { print "the strongest bin is not the strongest carrier"; exit 1 }
      }
    }' "$csv" || fail "simulated carriers not where the scene put them"
  ;;
*)
  fail "unknown check $check"
  ;;
esac
echo "PASS: $check"
