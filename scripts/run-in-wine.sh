#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Runs one Windows test program under wine: inside the wine session it was
# started in (scripts/wine-session.sh exports BRASTOVINA_WINE_SESSION), or
# else in a session of its own for just this program.
# Usage: run-in-wine.sh win64|win32 program.exe [arguments...]
set -euo pipefail
arch=$1
shift
if [ "${BRASTOVINA_WINE_SESSION:-}" = "$arch" ]; then
  exec wine "$@" </dev/null
fi
exec "$(dirname "$0")/wine-session.sh" "$arch" wine "$@" </dev/null
