#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Instructions the 16-bit conversion executes per input byte on each of its
# paths, counted by valgrind's callgrind (exact and repeatable, unlike
# timings on a busy machine). Each path is forced by BRASTOVINA_CONVERSION;
# a path this machine lacks is reported and left out. Collects inside
# stream::convertToS16 only, so the workload's own set-up does not count;
# the call itself, the jump to the path's kernel and the tail of a block do.
#
# usage: count_instructions.sh <conversion_workload binary>
set -euo pipefail

workload=${1:?usage: $0 <conversion_workload binary>}
blocks=32
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: no instruction counts" >&2
  exit 1
fi
out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT

# The goal of each path; the portable loop has none.
declare -A goals=([portable]="" [sse2]=0.7 [avx2]=0.3)

echo "Instructions per input byte of the 16-bit conversion (callgrind):"
for path in portable sse2 avx2; do
  goal=${goals[$path]}
  echo "  $path path${goal:+ (goal <= $goal)}:"
  for block_bytes in 1024 16384 65536 262144; do
    out="$out_dir/callgrind.$path.$block_bytes"
    taken=$(BRASTOVINA_CONVERSION=$path valgrind --tool=callgrind --callgrind-out-file="$out" \
      --toggle-collect='stream::convertToS16(*' \
      "$workload" "$block_bytes" "$blocks" 2>/dev/null | awk '{print $2}')
    if [[ "$taken" != "$path" ]]; then
      echo "    not on this machine (the workload took the $taken path)"
      break
    fi
    instructions=$(awk '/^totals:/ {print $2}' "$out")
    awk -v ir="$instructions" -v bytes=$((block_bytes * blocks)) -v b="$block_bytes" -v goal="$goal" \
      'BEGIN {
         per_byte = ir / bytes
         printf "    B = %3d KiB: %d instructions for %d bytes -> %.3f per byte", b / 1024, ir, bytes, per_byte
         if (goal != "") printf ", %.2f of the goal  %s", per_byte / goal, (per_byte <= goal ? "met" : "NOT MET")
         printf "\n"
       }'
  done
done
