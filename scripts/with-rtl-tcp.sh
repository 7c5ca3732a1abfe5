#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Runs one command beside Debian's rtl_tcp server, which serves the
# simulated dongle (the library in SIM_LIB_DIR, through LD_LIBRARY_PATH) on
# 127.0.0.1 at a free port. The server is started here and stopped here (by
# its own PID), however the command ends; the command's exit status is
# returned. BRASTOVINA_SIM_* variables reach the server's simulated dongle.
#
# Inside, BRASTOVINA_REMOTE_SERVERS names the server for the network
# edition, BRASTOVINA_RTL_TCP_PID is the server's PID (a test may kill it)
# and BRASTOVINA_RTL_TCP_LOG its output.
#
# Usage: scripts/with-rtl-tcp.sh SIM_LIB_DIR command [arguments...]
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 SIM_LIB_DIR command [arguments...]" >&2; exit 2; }
sim_lib_dir=$1
shift
for tool in rtl_tcp stdbuf; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make deps installs it)" >&2; exit 2; }
done
[ -e "$sim_lib_dir/librtlsdr.so.0" ] || { echo "$0: no librtlsdr.so.0 in $sim_lib_dir" >&2; exit 2; }

session=$(mktemp -d "${TMPDIR:-/tmp}/brastovina-rtl-tcp.XXXXXX")
log=$session/rtl_tcp.log
server_pid=""
stop_server() {
  [ -n "$server_pid" ] || return 0
  if kill -0 "$server_pid" 2>/dev/null; then
    # SIGINT is the server's own way out; it looks at it about once a second.
    kill -INT "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_server
  rm -rf "$session"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A port another program holds makes the server print a bind error (and
# then listen on a port of the kernel's choosing): try another one.
port=""
for _ in $(seq 20); do
  candidate=$((20000 + RANDOM % 40000))
  : >"$log"
  LD_LIBRARY_PATH="$sim_lib_dir" stdbuf -oL -eL rtl_tcp -a 127.0.0.1 -p "$candidate" \
    </dev/null >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q -e 'listening' -e 'bind error' "$log" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q 'listening' "$log" && ! grep -q 'bind error' "$log"; then
    port=$candidate
    break
  fi
  stop_server
done
if [ -z "$port" ]; then
  cat "$log" >&2
  echo "$0: rtl_tcp did not start listening" >&2
  exit 1
fi

export BRASTOVINA_REMOTE_SERVERS="127.0.0.1:$port"
export BRASTOVINA_RTL_TCP_PID=$server_pid
export BRASTOVINA_RTL_TCP_LOG=$log
set +e
"$@"
status=$?
set -e
exit $status
