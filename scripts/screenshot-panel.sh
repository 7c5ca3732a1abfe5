#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Takes a picture of the real control panel: the 64-bit DLL's dialog as
# wine draws it on an Xvfb display, inside a wine virtual desktop so that it
# has its frame and caption bar (without a window manager nothing else draws
# them), cut out to the panel's window and written as a PNG.
#
# Usage: scripts/screenshot-panel.sh [WINDOWS_BUILD_DIR [OUTPUT.png]]
# Defaults: build/windows/x64 and docs/panel.png (make windows builds the
# first). The session, its display and its prefix are gone afterwards.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows/x64}" && pwd)
output=${2:-$root/docs/panel.png}
program_dir="$build/tests/wine"
for file in brastovina_show_panel.exe ExtIO_Brastovinaradio.dll rtlsdr.dll; do
  [ -f "$program_dir/$file" ] || { echo "$0: $program_dir/$file is missing (run make windows)" >&2; exit 1; }
done
command -v import >/dev/null || { echo "$0: import (imagemagick) is missing (run make deps)" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")

# Inside the session: start the panel on a virtual desktop, wait until it
# reports where it is, photograph the screen, cut the panel out, stop it.
shoot() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  cd "$program_dir"
  wine explorer /desktop=panel,640x480 brastovina_show_panel.exe \
    "$(winepath -w "$work/geometry")" "$(winepath -w "$work/stop")" </dev/null >"$work/wine.log" 2>&1 &
  local shown=""
  for _ in $(seq 200); do
    [ -s "$work/geometry" ] && { shown=1; break; }
    sleep 0.1
  done
  if [ -z "$shown" ]; then
    cat "$work/wine.log" >&2
    echo "$0: the panel did not come up" >&2
    return 1
  fi
  local left top width height
  read -r left top width height <"$work/geometry"
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$output"
  touch "$work/stop"
  wait
}
export -f shoot
export program_dir output
bash "$root/scripts/wine-session.sh" win64 bash -c 'set -euo pipefail; shoot'
echo "panel picture: $output"
