#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Runs the soak program of one build folder and keeps its figures: the
# program prints them and writes them to <build>/soak-report.txt; the
# dongle's and the driver's chatter on stderr goes to <build>/soak.log,
# shown only when the soak fails. Extra arguments go to the program (e.g.
# --u8). SOAK_WRAPPER, when set, is put in front of the program (valgrind).
#   run_soak.sh <build folder> <seconds> <cycles> [soak arguments...]
set -uo pipefail

build=${1:?build folder}
seconds=${2:?seconds of streaming}
cycles=${3:?open/start/stop/close cycles}
shift 3
program=$build/tests/soak/brastovina_soak
label=${SOAK_WRAPPER:+-${SOAK_WRAPPER%% *}}
report=$build/soak-report$label.txt
log=$build/soak$label.log

echo "== soak in $build${SOAK_WRAPPER:+ under ${SOAK_WRAPPER%% *}}: $seconds s streaming, $cycles cycles $*"
${SOAK_WRAPPER:-} "$program" --seconds "$seconds" --cycles "$cycles" --report "$report" "$@" 2>"$log"
status=$?
# valgrind's verdict, when it ran: the heap in use at exit and the errors.
grep -h -e 'in use at exit' -e 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== */   valgrind: /'
if [ "$status" -ne 0 ]; then
  echo "   FAILED (exit $status); the last lines of $log:"
  grep -v -e 'PLL not locked' -e '^Found ' -e 'direct sampling mode' -e '^Exact sample rate' \
    "$log" | tail -n 30 | sed 's/^/   /'
fi
exit $status
