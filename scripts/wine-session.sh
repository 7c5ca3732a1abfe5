#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Runs one command inside a throw-away wine session: a private X display
# (Xvfb on a display number it finds free) and a fresh wine prefix of the
# given architecture, with a persistent wineserver so that every wine
# program of the command starts quickly. When the command ends, however it
# ends, the wineserver and the Xvfb started here (by their own PIDs) are
# stopped and the prefix is removed. The command's exit status is returned.
#
# Inside, DISPLAY, WINEPREFIX, WINEARCH and BRASTOVINA_WINE_SESSION (the
# architecture) are set; WINEDEBUG=-all keeps wine quiet, and the .NET and
# HTML runtimes are left out so that no installer ever asks a question.
#
# Usage: scripts/wine-session.sh win64|win32 command [arguments...]
set -euo pipefail

usage() { echo "usage: $0 win64|win32 command [arguments...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
arch=$1
shift
case "$arch" in win64 | win32) ;; *) usage ;; esac
for tool in Xvfb wine wineserver wineboot; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make deps installs it)" >&2; exit 2; }
done

session=$(mktemp -d "${TMPDIR:-/tmp}/brastovina-wine-$arch.XXXXXX")
xvfb_pid=""
prefix_made=""
cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$prefix_made" ]; then
    WINEPREFIX="$session/prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$session/prefix" wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$session"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# -displayfd: Xvfb picks a free display number and writes it once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$session/display" </dev/null >"$session/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$session/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$session/xvfb.log" >&2; echo "$0: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$session/display" ] || { echo "$0: Xvfb gave no display number" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$session/display")"
export WINEPREFIX="$session/prefix"
export WINEARCH="$arch"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export BRASTOVINA_WINE_SESSION="$arch"

mkdir "$WINEPREFIX"
prefix_made=1
wineserver -p
wineboot -i </dev/null >"$session/wineboot.log" 2>&1 || { cat "$session/wineboot.log" >&2; exit 1; }
# Windows not managed by an X window manager: there is none, and wine would
# wait two seconds on every hide for one to answer.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$session/wineboot.log" 2>&1

set +e
"$@"
status=$?
set -e
exit $status
