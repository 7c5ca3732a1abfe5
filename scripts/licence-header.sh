#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Our licence header: the first two lines of every source file of ours (after
# a script's #! line), in the file's own comment syntax, before the comment
# that says what the file is for:
#
#   // SPDX-License-Identifier: GPL-2.0-or-later
#   // Copyright (C) 2026 The Brastovinaradio authors
#
# Sources are the C++ and resource files, the scripts, the CMake files, the
# Makefile, the linker maps and the sanitizer suppressions. Not ours or not
# sources: drivers/stack/third_party/ (the driver's header and export list,
# the release tarballs), the fuzz corpora, docs/, the texts for users (the
# READMEs, the install guide and its templates, the example server list) and
# LICENSE.
#
# usage: licence-header.sh check|fix
# check: lists every source file without the header and exits 1 if any.
# fix:   adds the header where it is missing.
set -euo pipefail

spdx="SPDX-License-Identifier: GPL-2.0-or-later"
copyright="Copyright (C) 2026 The Brastovinaradio authors"

mode=${1:-}
case "$mode" in
  check | fix) ;;
  *) echo "usage: $0 check|fix" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."
mapfile -t files < <(find . \( -path ./build -o -path ./.git -o -path ./drivers/stack/third_party -o -path ./docs \
  -o -path ./tests/fuzz/corpus \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.rc' -o -name '*.h.in' \
  -o -name '*.sh' -o -name '*.cmake' -o -name CMakeLists.txt -o -name Makefile \
  -o -name '*.map' -o -name '*.supp' -o -path ./.ci/run \) -print | sed 's|^\./||' | LC_ALL=C sort)

# The two header lines in the file's comment syntax.
header() {
  case "$1" in
    *.cpp | *.h | *.inc | *.h.in) printf '// %s\n// %s\n' "$spdx" "$copyright" ;;
    *.map | *.rc) printf '/* %s\n   %s */\n' "$spdx" "$copyright" ;;
    *) printf '# %s\n# %s\n' "$spdx" "$copyright" ;;
  esac
}

# Whether the file's first lines (after #!) are the header.
has_header() {
  local skip=0
  [ "$(head -c 2 "$1")" = '#!' ] && skip=1
  [ "$(tail -n +$((skip + 1)) "$1" | head -n 2)" = "$(header "$1")" ]
}

missing=()
for f in "${files[@]}"; do
  has_header "$f" || missing+=("$f")
done

if [ "$mode" = check ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Without the licence header (make format adds it):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
  echo "All ${#files[@]} source files carry the licence header."
  exit 0
fi

for f in "${missing[@]}"; do
  tmp=$(mktemp "$f.XXXXXX")
  if [ "$(head -c 2 "$f")" = '#!' ]; then
    { head -n 1 "$f"; header "$f"; tail -n +2 "$f"; } >"$tmp"
  else
    { header "$f"; cat "$f"; } >"$tmp"
  fi
  chmod --reference="$f" "$tmp"
  mv "$tmp" "$f"
  echo "added the licence header to $f"
done
