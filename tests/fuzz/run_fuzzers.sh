#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Runs every fuzz target for a while: the corpus in the repo seeds each run,
# and what a run finds goes to a scratch corpus in the build folder, so the
# repo's corpus stays small and only changes by hand. A crash leaves its
# input in <build>/tests/fuzz/artifacts and fails the run.
#   run_fuzzers.sh <fuzz build folder> <seconds per target>
#
# Long runs go in sessions of at most a minute, each starting from the
# corpus found so far: the fake driver keeps every handle it ever opened (so
# a stale pointer never aliases a new one), and a process that opens
# millions of them grows without end. For the same reason the targets on
# the fake run without libFuzzer's per-input leak check, which those kept
# handles would set off on every input; the soak checks the plug-in for
# leaks instead.
set -euo pipefail

build=${1:?fuzz build folder}
seconds=${2:?seconds per target}
here=$(cd "$(dirname "$0")" && pwd)
out=$build/tests/fuzz
mkdir -p "$out/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
session_seconds=60

status=0
for target in fuzz_decimal_text fuzz_settings fuzz_panel_texts; do
  leak_check=0
  [ "$target" = fuzz_decimal_text ] && leak_check=1
  scratch=$out/corpus/$target
  mkdir -p "$scratch"
  log=$out/$target.log
  : >"$log"
  echo "== $target: $seconds s"
  left=$seconds runs=0 failed=0
  while [ "$left" -gt 0 ]; do
    chunk=$(( left < session_seconds ? left : session_seconds ))
    if ! "$out/$target" "$scratch" "$here/corpus/$target" \
        -max_total_time="$chunk" -timeout=10 -rss_limit_mb=2048 -max_len=512 \
        -detect_leaks=$leak_check -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$target-" >>"$log" 2>&1; then
      failed=1
      break
    fi
    session_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    runs=$(( runs + session_runs ))
    left=$(( left - chunk ))
  done
  if [ "$failed" -eq 0 ]; then
    echo "   ok: $runs inputs, $(( runs / seconds ))/s, corpus now $(ls "$scratch" | wc -l) inputs"
  else
    status=1
    echo "   FAILED; the last lines of $log:"
    tail -n 30 "$log" | sed 's/^/   /'
  fi
done
exit $status
