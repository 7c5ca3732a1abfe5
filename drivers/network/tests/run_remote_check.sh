#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# One check of the network edition against Debian's rtl_tcp serving the
# simulated dongle (scripts/with-rtl-tcp.sh starts it around this script and
# exports BRASTOVINA_REMOTE_SERVERS), with Debian's tools or the stand-in
# host as the client, all on the network edition through LD_LIBRARY_PATH.
# Block counts come from the simulated dongle's sequence numbers
# (BRASTOVINA_SIM_SEQUENCE=on for the server). Waits are limits on hangs,
# never tight.
# Usage: run_remote_check.sh CHECK WORK_DIR REMOTE_LIB_DIR HOST_COMMAND...
#   CHECK: rtl_sdr_capture | rtl_test | host | host_server_killed | server_absent
#   HOST_COMMAND: how to start the stand-in host on the network edition
#   (natively brastovina-host, which LD_LIBRARY_PATH points at the edition;
#   under wine run-in-wine.sh and the Windows host with its --sim-lib)
set -euo pipefail

check=$1 work_dir=$2 remote_lib=$3
shift 3
host=("$@")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work_dir"
rm -f "$work_dir"/*

fail() {
  echo "FAIL: $*" >&2
  [ -n "${BRASTOVINA_RTL_TCP_LOG:-}" ] && { echo "--- rtl_tcp said:" >&2; tail -n 20 "$BRASTOVINA_RTL_TCP_LOG" >&2; }
  exit 1
}
ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }

case $check in
rtl_sdr_capture)
  # Two seconds at 2.4 MS/s: 36 whole transfers and a part.
  status=0
  timeout 60 env LD_LIBRARY_PATH="$remote_lib" rtl_sdr -f 100e6 -s 2400000 -n 4800000 \
    "$work_dir/capture.cu8" >"$work_dir/rtl_sdr.log" 2>&1 || status=$?
  cat "$work_dir/rtl_sdr.log"
  [ "$status" -eq 0 ] || fail "rtl_sdr exited with $status"
  grep -qx "Using device 0: $BRASTOVINA_REMOTE_SERVERS" "$work_dir/rtl_sdr.log" || fail "device not named after the server"
  grep -qx 'Found Rafael Micro R820T tuner' "$work_dir/rtl_sdr.log" || fail "tuner not from the greeting"
  [ "$(stat -c %s "$work_dir/capture.cu8")" -eq 9600000 ] || fail "capture is not 4800000 samples"
  bash "$here/audit-capture.sh" "$work_dir/capture.cu8" 37 || fail "transfers lost"
  ;;
rtl_test)
  # rtl_test switches on test mode: the dongle sends a byte counter, which
  # rtl_test checks across buffers. The gain list and rate come from the
  # driver's rules.
  status=0
  timeout --preserve-status -s INT 4 env LD_LIBRARY_PATH="$remote_lib" rtl_test -s 2400000 >"$work_dir/rtl_test.log" 2>&1 || status=$?
  cat "$work_dir/rtl_test.log"
  [ "$status" -eq 0 ] || fail "rtl_test exited with $status"
  grep -qx 'Supported gain values (29): 0.0 0.9 1.4 2.7 3.7 7.7 8.7 12.5 14.4 15.7 16.6 19.7 20.7 22.9 25.4 28.0 29.7 32.8 33.8 36.4 37.2 38.6 40.2 42.1 43.4 43.9 44.5 48.0 49.6 *' \
    "$work_dir/rtl_test.log" || fail "R820T gain list missing or wrong"
  grep -qx 'Sampling at 2400000 S/s.' "$work_dir/rtl_test.log" || fail "rate not taken"
  grep -q 'Samples per million lost (minimum): ' "$work_dir/rtl_test.log" || fail "rtl_test did not stream"
  # The stream after reset_buffer holds only bytes the dongle made after
  # it, all counter; nothing may be lost.
  losses=$(grep -c '^lost at least' "$work_dir/rtl_test.log" || true)
  [ "$losses" -eq 0 ] || fail "$losses losses reported"
  ;;
host)
  # The native plug-in in the stand-in host: three seconds at 2.4 MS/s.
  status=0
  start=$(date +%s%N)
  timeout 60 env LD_LIBRARY_PATH="$remote_lib" "${host[@]}" --freq 100.1M --rate 2400000 --duration 3 \
    --output "$work_dir/capture.cu8" >"$work_dir/host.out" 2>"$work_dir/host.err" || status=$?
  sed -i 's/\r$//' "$work_dir/host.out" "$work_dir/host.err"
  cat "$work_dir/host.out" "$work_dir/host.err"
  [ "$status" -eq 0 ] || fail "the host exited with $status"
  grep -Eqx 'dropped +0 blocks' "$work_dir/host.out" || fail "the host dropped blocks"
  # 3 s at 2.4 MS/s is 14.4 MB: 54 transfers; allow for the start and the stop.
  bash "$here/audit-capture.sh" "$work_dir/capture.cu8" 50 || fail "transfers lost"
  echo "host run: $(ms_since "$start") ms"
  ;;
host_server_killed)
  # The server dies mid-stream: the driver's loop ends with an error, the
  # plug-in finds no server to reopen and tells the host once (108), and the
  # host stops, keeping what arrived (numbered without a gap); nothing hangs.
  start=$(date +%s%N)
  env LD_LIBRARY_PATH="$remote_lib" "${host[@]}" --rate 2400000 --duration 20 \
    --output "$work_dir/capture.cu8" >"$work_dir/host.out" 2>"$work_dir/host.err" &
  host_pid=$!
  # Killed once the stream has run for a while (a Windows host under wine
  # takes a moment to start).
  for _ in $(seq 300); do
    [ "$(stat -c %s "$work_dir/capture.cu8.part" 2>/dev/null || echo 0)" -gt 5000000 ] && break
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$BRASTOVINA_RTL_TCP_PID"
  status=0
  for _ in $(seq 300); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$host_pid" 2>/dev/null; then
    kill -KILL "$host_pid"
    fail "the host still runs 30 s after the server died"
  fi
  wait "$host_pid" || status=$?
  sed -i 's/\r$//' "$work_dir/host.out" "$work_dir/host.err"
  cat "$work_dir/host.out" "$work_dir/host.err"
  echo "host ended $(ms_since "$start") ms after its start"
  [ "$status" -eq 7 ] || fail "the host exited with $status, not 7 (capture incomplete)"
  grep -q "rtl_tcp server $BRASTOVINA_REMOTE_SERVERS: .*; the dongle is lost" "$work_dir/host.err" ||
    fail "the driver did not say the dongle is lost"
  grep -q "^notifications .* 108: 1," "$work_dir/host.out" || fail "the host was not told once (108)"
  grep -q "the plug-in reported its dongle lost (108)" "$work_dir/host.err" ||
    fail "the host did not stop on the plug-in's 108"
  [ -e "$work_dir/capture.cu8.part" ] || fail "no partial capture"
  bash "$here/audit-capture.sh" "$work_dir/capture.cu8.part" 20 || fail "transfers lost before the end"
  ;;
server_absent)
  # Nobody listens at that port: a clear failure at open, within the timeout.
  export BRASTOVINA_REMOTE_SERVERS=127.0.0.1:9
  start=$(date +%s%N)
  status=0
  timeout 30 env LD_LIBRARY_PATH="$remote_lib" rtl_sdr -n 1000 "$work_dir/none.cu8" >"$work_dir/rtl_sdr.log" 2>&1 || status=$?
  cat "$work_dir/rtl_sdr.log"
  [ "$status" -eq 1 ] || fail "rtl_sdr exited with $status"
  grep -qx 'rtl_tcp server 127.0.0.1:9: cannot connect: Connection refused' "$work_dir/rtl_sdr.log" ||
    fail "no clear reason"
  grep -qx 'Failed to open rtlsdr device #0.' "$work_dir/rtl_sdr.log" || fail "open did not fail"
  status=0
  timeout 30 env LD_LIBRARY_PATH="$remote_lib" "${host[@]}" --duration 1 >"$work_dir/host.out" 2>"$work_dir/host.err" || status=$?
  cat "$work_dir/host.out" "$work_dir/host.err"
  [ "$status" -eq 4 ] || fail "the host exited with $status, not 4 (OpenHW failed)"
  grep -q 'rtl_tcp server 127.0.0.1:9: cannot connect' "$work_dir/host.err" || fail "no clear reason"
  echo "both failed within $(ms_since "$start") ms"
  ;;
*)
  echo "unknown check $check" >&2
  exit 2
  ;;
esac
echo "PASS: $check"
