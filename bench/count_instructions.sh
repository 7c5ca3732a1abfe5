#!/usr/bin/env bash
# Instructions the 16-bit conversion executes per input byte, counted by
# valgrind's callgrind (exact and repeatable, unlike timings on a busy
# machine). Collects inside stream::convertToS16 only, so the workload's own
# set-up does not count; the call itself and the tail of a block do.
#
# usage: count_instructions.sh <conversion_workload binary>
set -euo pipefail

workload=${1:?usage: $0 <conversion_workload binary>}
goal=0.7
blocks=32
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: no instruction counts" >&2
  exit 1
fi
out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT

echo "Instructions per input byte of the 16-bit conversion (callgrind, goal <= $goal):"
for block_bytes in 1024 16384 65536 262144; do
  out="$out_dir/callgrind.$block_bytes"
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='stream::convertToS16(*' \
    "$workload" "$block_bytes" "$blocks" >/dev/null 2>&1
  instructions=$(awk '/^totals:/ {print $2}' "$out")
  awk -v ir="$instructions" -v bytes=$((block_bytes * blocks)) -v b="$block_bytes" -v goal="$goal" \
    'BEGIN {
       per_byte = ir / bytes
       printf "  B = %3d KiB: %d instructions for %d bytes -> %.3f per byte, %.2f of the goal  %s\n",
              b / 1024, ir, bytes, per_byte, per_byte / goal, (per_byte <= goal ? "met" : "NOT MET")
     }'
done
