#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Checks of the network edition against servers that misbehave
# (hostile_rtl_tcp, the stand-in server as a program), with other programs
# as clients. Every wait is a hang guard, never a tight limit; the measured
# times are printed (the bounds are in drivers/network/README.md).
# Usage: run_hostile_check.sh CHECK WORK_DIR HOSTILE_SERVER REMOTE_LIB_DIR [FEED... -- CLIENT...]
#   rtl_sdr_sigint: Debian's rtl_sdr, asynchronous and with -S, on every
#     hostile server: it exits after SIGINT.
#   host_told: the stand-in host (CLIENT: natively brastovina-host on the
#     network edition, under wine run-in-wine.sh and the Windows host) with
#     the plug-in on a server serving FEEDs (one per client in turn): no
#     whole block comes, the host is told once (108) and stops. With
#     BRASTOVINA_BOUND_MS set, the 108 must come within it of the last
#     client's connection.
#   calls: a program that checks the library's calls (CLIENT: under wine
#     run-in-wine.sh and remote_windows_deadline_checks) on a server serving
#     FEEDs; it passes when the program does.
set -euo pipefail

check=$1 work_dir=$2 hostile=$3 remote_lib=$4
shift 4
feeds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  feeds+=("$1")
  shift
done
[ $# -gt 0 ] && shift
client=("$@")
mkdir -p "$work_dir"
rm -f "$work_dir"/*

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits up to $2 tenths of a second for process $1 to end; false if it runs on.
ends_within() {
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

# Waits up to $4 twentieths of a second, while process $1 runs, for a line
# of file $2 that matches $3; false if none came.
line_comes() {
  for _ in $(seq "$4"); do
    grep -q -e "$3" "$2" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  grep -q -e "$3" "$2" 2>/dev/null
}

server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  kill -TERM "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
trap stop_server EXIT

# Starts the hostile server with the feeds given; exports its address.
start_server() {
  stop_server
  "$hostile" "$@" >"$work_dir/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on ' "$work_dir/server.log" && break
    sleep 0.1
  done
  local address
  address=$(sed -n 's/^listening on //p' "$work_dir/server.log")
  [ -n "$address" ] || fail "the hostile server did not start"
  export BRASTOVINA_REMOTE_SERVERS=$address
}

case $check in
rtl_sdr_sigint)
  # name, then the feeds: a trickle (a byte every 10 ms, and one a second),
  # a slow link (48 KB/s), silence after the greeting, and a good stream
  # that breaks off with a trickle for the next client (rtl_sdr, which
  # comes after a client that took the good stream to its end).
  servers=(
    "trickle-10ms 1/10"
    "trickle-1s 1/1000"
    "slow-48KBps 4800/100"
    "silent 0/0"
    "reconnect-trickle 65536/10/2000000 1/100"
  )
  for entry in "${servers[@]}"; do
    read -r -a fields <<<"$entry"
    name=${fields[0]}
    for mode in async sync; do
      start_server "${fields[@]:1}"
      if [ "${#fields[@]}" -gt 2 ]; then
        timeout 20 cat </dev/tcp/127.0.0.1/"${BRASTOVINA_REMOTE_SERVERS##*:}" >/dev/null ||
          fail "$name: the first client's stream did not end"
      fi
      flags=()
      [ "$mode" = sync ] && flags=(-S)
      log=$work_dir/$name-$mode.log
      LD_LIBRARY_PATH="$remote_lib" rtl_sdr "${flags[@]}" -f 100e6 "$work_dir/capture.cu8" >"$log" 2>&1 &
      pid=$!
      line_comes "$pid" "$log" '^Reading samples in' 400 ||
        { kill -KILL "$pid"; cat "$log"; fail "$name $mode: rtl_sdr did not start reading within 20 s"; }
      # Into the read itself.
      sleep 0.5
      start=$(now_ms)
      # One that broke off may have ended rtl_sdr already, with its error.
      how="by itself, before SIGINT"
      kill -INT "$pid" 2>/dev/null && how="after SIGINT"
      if ! ends_within "$pid" 300; then
        kill -KILL "$pid"
        cat "$log"
        fail "$name $mode: rtl_sdr still runs 30 s after SIGINT"
      fi
      status=0
      wait "$pid" || status=$?
      echo "$name, rtl_sdr $mode: exited ($status) $how, $(($(now_ms) - start)) ms after the signal"
    done
  done
  ;;
host_told)
  # The plug-in opens (and reopens after a break), resets, finds no whole
  # block within its stall limit and tells the host.
  start_server "${feeds[@]}"
  expected_clients=${#feeds[@]}
  LD_LIBRARY_PATH="$remote_lib" "${client[@]}" --rate 2400000 --duration 30 \
    --output "$work_dir/capture.cu8" >"$work_dir/host.out" 2>"$work_dir/host.err" &
  host_pid=$!
  line_comes "$host_pid" "$work_dir/server.log" "^client $expected_clients accepted" 600 ||
    { cat "$work_dir/server.log" "$work_dir/host.err"; fail "the plug-in did not connect $expected_clients times"; }
  connected=$(now_ms)
  told=""
  line_comes "$host_pid" "$work_dir/host.err" '(108)' 600 && told=$(now_ms)
  if ! ends_within "$host_pid" 300; then
    kill -KILL "$host_pid"
    cat "$work_dir/host.out" "$work_dir/host.err"
    fail "the host still runs 30 s after the plug-in's last connection"
  fi
  status=0
  wait "$host_pid" || status=$?
  [ -n "$told" ] || told=$(now_ms)
  sed -i 's/\r$//' "$work_dir/host.out" "$work_dir/host.err"
  cat "$work_dir/host.out" "$work_dir/host.err"
  echo "the host was told $((told - connected)) ms after the plug-in's connection $expected_clients"
  [ "$status" -eq 7 ] || fail "the host exited with $status, not 7 (capture incomplete)"
  grep -q "^notifications .* 108: 1," "$work_dir/host.out" || fail "the host was not told once (108)"
  if [ -n "${BRASTOVINA_BOUND_MS:-}" ] && [ $((told - connected)) -gt "$BRASTOVINA_BOUND_MS" ]; then
    fail "told after $((told - connected)) ms, more than $BRASTOVINA_BOUND_MS"
  fi
  ;;
calls)
  start_server "${feeds[@]}"
  "${client[@]}" || fail "the calls' checks failed"
  ;;
*)
  echo "unknown check $check" >&2
  exit 2
  ;;
esac
echo "PASS: $check"
