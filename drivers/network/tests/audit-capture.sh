#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Counts the simulated dongle's transfers in a capture that went through an
# rtl_tcp server. With its `sequence` fault the dongle writes each
# transfer's number (little-endian, counting from 0 when the server's read
# loop starts) into the transfer's first four bytes, and the server sends
# its 262144-byte transfers whole; the network edition starts a stream on
# such a boundary. So the capture holds consecutive numbers every 262144
# bytes, and any gap is a transfer lost somewhere on the way. A partial last
# transfer is fine. Prints one line; exits 0 when at least MIN transfers
# arrived and none was lost or repeated.
# Usage: audit-capture.sh FILE MIN
set -euo pipefail
file=$1 min=$2
transfer=262144
bytes=$(stat -c %s "$file")
count=0 missing=0 disordered=0 first="" next=""
for ((offset = 0; offset + 4 <= bytes; offset += transfer)); do
  number=$(od -A n -t u4 --endian=little -j "$offset" -N 4 "$file" | tr -d ' ')
  if [ -z "$first" ]; then
    first=$number
  elif [ "$number" -lt "$next" ]; then
    disordered=$((disordered + 1))
  else
    missing=$((missing + number - next))
  fi
  next=$((number + 1))
  count=$((count + 1))
done
echo "capture $file: $bytes bytes, $count transfers (numbers ${first:-none} to $((${next:-1} - 1))), missing $missing, repeated or out of order $disordered"
[ "$count" -ge "$min" ] && [ "$missing" -eq 0 ] && [ "$disordered" -eq 0 ]
