#!/usr/bin/env bash
# Does the 64-bit Windows build get the same vectorised conversion as the
# native one? Compiles the conversion with Debian's g++ and with mingw-w64's
# (as the DLL is built: C++17, -O2, and -O3 for a Release build),
# disassembles stream::convertToS16 and compares the SSE instructions it
# uses, by kind and number. Register names, the calling convention and the
# scalar tail may differ; the vector work may not. Also tells what the 32-bit
# DLL gets (i686 has no SSE2 at the compiler's baseline: the portable loop).
#
# usage: windows_conversion_code.sh <src/stream/conversion.cpp>
# Exits 0 when both match, 1 when they do not, 77 without mingw-w64.
set -euo pipefail

source_file=${1:?usage: $0 <conversion.cpp>}
windows_prefix=x86_64-w64-mingw32-
if ! command -v ${windows_prefix}g++-posix >/dev/null; then
  echo "no ${windows_prefix}g++-posix: cannot look at the Windows build's code"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The SSE instructions of convertToS16 (lines naming an xmm register), one
# kind per line with its count. Moves between registers and memory are one
# kind whatever their alignment hint: the compilers choose those freely.
sse_profile() {
  local objdump=$1 object=$2
  "$objdump" -d --no-show-raw-insn -C "$object" |
    awk '/<stream::convertToS16\(/ {inside = 1; next} /^$/ {inside = 0} inside' |
    awk -F'\t' '$2 ~ /%xmm/ {split($2, word, " "); print word[1]}' |
    sed -E 's/^mov(dq[au]|[au]ps)$/mov128/' | sort | uniq -c | awk '{print $2 " " $1}'
}

compile() {
  local compiler=$1 flags=$2 object=$3
  "$compiler" -std=c++17 $flags -Wall -Wextra -Werror -c "$source_file" -o "$object"
}

status=0
for flags in -O2 -O3; do
  compile g++ "$flags" "$work/native.o"
  compile ${windows_prefix}g++-posix "$flags" "$work/windows.o"
  native=$(sse_profile objdump "$work/native.o")
  windows=$(sse_profile ${windows_prefix}objdump "$work/windows.o")
  echo "SSE instructions in stream::convertToS16 at $flags (kind count):"
  paste <(echo "$native" | sed 's/^/  native  /') <(echo "$windows" | sed 's/^/  windows /') |
    column -t -s $'\t'
  if [[ -z "$native" ]] || ! grep -q '^punpcklbw ' <<<"$native" || ! grep -q '^punpckhbw ' <<<"$native"; then
    echo "  the native build is not vectorised" && status=1
  elif [[ "$native" != "$windows" ]]; then
    echo "  the Windows build differs" && status=1
  else
    echo "  same vector code on both"
  fi
done

i686_compiler=i686-w64-mingw32-g++-posix
if command -v $i686_compiler >/dev/null; then
  compile $i686_compiler -O2 "$work/i686.o"
  count=$(i686-w64-mingw32-objdump -d --no-show-raw-insn -C "$work/i686.o" |
    awk '/<stream::convertToS16\(/ {inside = 1; next} /^$/ {inside = 0} inside' | grep -c '%xmm' || true)
  echo "32-bit Windows build: $count SSE instructions in stream::convertToS16 (0: the portable loop)"
fi
exit $status
