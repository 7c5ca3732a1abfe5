#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Figures of the network edition beside the simulated dongle (the USB
# edition's stand-in), measured in the same run with Debian's rtl_sdr as the
# client:
#  - the CPU cost of receiving 3.2 MS/s in real time: the client process's
#    user+system seconds per second of stream on the network edition (via
#    Debian's rtl_tcp serving the simulated dongle on 127.0.0.1) and on the
#    simulated dongle directly (which also makes the samples), and the
#    server's (rtl_tcp with the simulated dongle) for the network path;
#  - the loopback throughput when the dongle does not pace its stream: how
#    many MB/s reach the client, and how many of the server's transfers it
#    dropped on the way (counted by their sequence numbers).
# Medians of RUNS runs (default 3). Nothing fails on a slow machine.
# Usage: bench-remote.sh NATIVE_BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
with_rtl_tcp=$here/../../../scripts/with-rtl-tcp.sh
sim_lib=$build/drivers/sim/lib
remote_lib=$build/drivers/network/lib
work=$(mktemp -d "${TMPDIR:-/tmp}/brastovina-bench-remote.XXXXXX")
trap 'rm -rf "$work"' EXIT
export BRASTOVINA_SIM_CONFIG=
tick=$(getconf CLK_TCK)

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# user+system and wall seconds of one rtl_sdr run on the library in $1.
client_run() {
  local lib=$1 samples=$2
  LD_LIBRARY_PATH="$lib" /usr/bin/time -f '%U %S %e' -o "$work/time" \
    rtl_sdr -s 3200000 -f 100e6 -n "$samples" "$work/capture.cu8" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$work/time"
}

server_ticks() { awk '{ print $14 + $15 }' "/proc/$BRASTOVINA_RTL_TCP_PID/stat"; }

# Inside with-rtl-tcp.sh: the network edition's runs, with the server's CPU.
network_runs() {
  local samples=$1 out=$2
  for _ in $(seq "$runs"); do
    local before after
    before=$(server_ticks)
    read -r cpu wall < <(client_run "$remote_lib" "$samples")
    after=$(server_ticks)
    echo "$cpu $wall $(awk -v t=$((after - before)) -v k="$tick" 'BEGIN { printf "%.3f", t / k }')" >>"$out"
    if [ "${BRASTOVINA_SIM_PACING:-on}" = off ]; then
      bash "$here/../tests/audit-capture.sh" "$work/capture.cu8" 0 | sed 's/.*missing \([0-9]*\).*/\1/' >>"$out.dropped" || true
    fi
  done
}
export -f network_runs client_run server_ticks
export work runs remote_lib tick here

seconds=10
samples=$((3200000 * seconds))
echo "== CPU at 3.2 MS/s, $seconds s per run, median of $runs runs"
: >"$work/sim"
for _ in $(seq "$runs"); do client_run "$sim_lib" "$samples" >>"$work/sim"; done
: >"$work/net"
bash "$with_rtl_tcp" "$sim_lib" bash -c "network_runs $samples $work/net"
sim_cpu=$(awk '{ print $1 }' "$work/sim" | median)
net_cpu=$(awk '{ print $1 }' "$work/net" | median)
server_cpu=$(awk '{ print $3 }' "$work/net" | median)
printf '%-52s %6.2f %% of a core\n' "client on the simulated dongle (makes the samples)" \
  "$(echo "$sim_cpu $seconds" | awk '{ print 100 * $1 / $2 }')"
printf '%-52s %6.2f %% of a core\n' "client on the network edition" \
  "$(echo "$net_cpu $seconds" | awk '{ print 100 * $1 / $2 }')"
printf '%-52s %6.2f %% of a core\n' "server: rtl_tcp with the simulated dongle" \
  "$(echo "$server_cpu $seconds" | awk '{ print 100 * $1 / $2 }')"

echo "== loopback throughput, unpaced, 256 MB per run (written to a file), median of $runs runs"
# Not a whole number of transfers: rtl_sdr never stops on one.
samples=$((128 * 1024 * 1024 + 1000))
export BRASTOVINA_SIM_PACING=off BRASTOVINA_SIM_SEQUENCE=on
: >"$work/sim"
for _ in $(seq "$runs"); do client_run "$sim_lib" "$samples" >>"$work/sim"; done
: >"$work/net"
: >"$work/net.dropped"
bash "$with_rtl_tcp" "$sim_lib" bash -c "network_runs $samples $work/net"
bytes=$((2 * samples))
for what in sim net; do
  wall=$(awk '{ print $2 }' "$work/$what" | median)
  label="simulated dongle directly"
  [ "$what" = net ] && label="network edition via rtl_tcp"
  printf '%-52s %7.0f MB/s (%5.1f MS/s)\n' "$label" "$(awk -v b=$bytes -v w="$wall" 'BEGIN { print b / w / 1e6 }')" \
    "$(awk -v b=$bytes -v w="$wall" 'BEGIN { print b / 2 / w / 1e6 }')"
done
echo "server transfers dropped per run (network edition): $(tr '\n' ' ' <"$work/net.dropped")"
