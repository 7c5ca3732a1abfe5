#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Formats our C++ sources with the pinned clang-format, or checks that they
# are formatted. The driver's header in drivers/stack/third_party/ is not
# ours and is left as it comes.
#
# usage: format.sh check|fix
# check: shows, for every file that differs from the style, the lines that
# differ (a unified diff against the formatted file) and exits 1 if any does.
set -euo pipefail

clang_format=clang-format-14
mode=${1:-}
case "$mode" in
  check | fix) ;;
  *) echo "usage: $0 check|fix" >&2; exit 2 ;;
esac
command -v "$clang_format" >/dev/null || { echo "$clang_format is missing (scripts/install-deps.sh native)" >&2; exit 2; }

cd "$(dirname "$0")/.."
mapfile -t files < <(find bench drivers host res src tests -path drivers/stack/third_party -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print | sort)

if [ "$mode" = fix ]; then
  "$clang_format" -i --style=file "${files[@]}"
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  "$clang_format" --style=file --dry-run -Werror "$f" 2>/dev/null || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  for f in "${unformatted[@]}"; do
    diff -u --label "$f" --label "$f, formatted" "$f" <("$clang_format" --style=file "$f") >&2 || true
  done
  echo "Not formatted (make format fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "All ${#files[@]} C++ files are formatted."
