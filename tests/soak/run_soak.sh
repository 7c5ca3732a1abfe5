#!/usr/bin/env bash
# Runs the soak program of one build folder and keeps its figures: the
# program prints them and writes them to <build>/soak-report.txt; the
# dongle's and the driver's chatter on stderr goes to <build>/soak.log,
# shown only when the soak fails. Extra arguments go to the program (e.g.
# --u8).
#   run_soak.sh <build folder> <seconds> <cycles> [soak arguments...]
set -uo pipefail

build=${1:?build folder}
seconds=${2:?seconds of streaming}
cycles=${3:?open/start/stop/close cycles}
shift 3
program=$build/tests/soak/brastovina_soak
report=$build/soak-report.txt
log=$build/soak.log

echo "== soak in $build: $seconds s streaming, $cycles cycles $*"
"$program" --seconds "$seconds" --cycles "$cycles" --report "$report" "$@" 2>"$log"
status=$?
if [ "$status" -ne 0 ]; then
  echo "   FAILED (exit $status); the last lines of $log:"
  grep -v -e 'PLL not locked' -e '^Found ' -e 'direct sampling mode' -e '^Exact sample rate' \
    "$log" | tail -n 30 | sed 's/^/   /'
fi
exit $status
