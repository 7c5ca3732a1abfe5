#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The vector code of the 16-bit conversion as built into the Windows DLLs
# (or any module built from the same sources), read from the module itself
# with objdump: for each, the SSE2 and the AVX2 kernel's vector instructions
# by kind and number, and convertToS16, the read callback's call, which must
# reach the kernel chosen at load by one indirect jump or call, with no
# feature check of its own. The SSE2 kernel must widen with
# punpcklbw/punpckhbw on xmm registers only; the AVX2 kernel must widen
# with vpmovzxbw into ymm registers, end with vzeroupper, and never move a
# ymm register to or from the stack: 64-bit Windows keeps its stack only
# 16-byte aligned, and mingw-w64's g++ does not realign it for them.
#
# usage: windows_conversion_code.sh <module>...
#   e.g. build/windows/x64/ExtIO_Brastovinaradio.dll build/windows/x86/ExtIO_Brastovinaradio.dll
# Exits 0 when every module has the code above, 1 when one does not, 77
# when no objdump reads them.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 <module>..." >&2; exit 2; }
objdump=
for candidate in x86_64-w64-mingw32-objdump objdump; do
  if command -v $candidate >/dev/null; then objdump=$candidate && break; fi
done
if [[ -z "$objdump" ]]; then
  echo "no objdump: cannot look at the modules' code"
  exit 77
fi

# The instructions of the functions whose demangled names start with $2 and
# an opening parenthesis, one per line without address or operands' bytes.
function_code() {
  local module=$1 name=$2
  "$objdump" -d --no-show-raw-insn -C "$module" |
    awk -v name="$name(" 'index($0, name) && /^[0-9a-f]+ <.*>:$/ {inside = 1; next} /^$/ {inside = 0}
                          inside' | cut -f2-
}

# Vector instructions (those naming an xmm or ymm register) by kind, with
# their number, on one line. Moves between registers and memory are one kind
# whatever their alignment hint: the compilers choose those freely.
vector_profile() {
  awk '/%[xy]mm/ {print $1}' |
    sed -E 's/^mov(dq[au]|[au]ps)$/movdq/; s/^vmov(dq[au]|[au]ps)$/vmovdq/' |
    sort | uniq -c | awk '{printf "%s%s %s", sep, $2, $1; sep = ", "} END {print ""}'
}

status=0
for module in "$@"; do
  if [[ ! -f "$module" ]]; then
    echo "$module: not built" && status=1 && continue
  fi
  format=$("$objdump" -f "$module" | awk '/file format/ {print $NF}')
  echo "$module ($format):"
  problems=()

  dispatch=$(function_code "$module" 'stream::convertToS16')
  if grep -qE '^(rex\.W )?(jmp|call)[a-z]* +\*' <<<"$dispatch" && ! grep -qE 'cpuid|xgetbv|cpu_indicator|processorHas' <<<"$dispatch"; then
    echo "  convertToS16: $(grep -cv '^\s*$' <<<"$dispatch") instructions, one indirect jump to the kernel chosen at load: $(grep -E '^(rex\.W )?(jmp|call)[a-z]* +\*' <<<"$dispatch" | head -n 1 | tr -s ' ')"
  else
    problems+=("convertToS16 does not jump to a kernel chosen at load")
    echo "  convertToS16:" && sed 's/^/    /' <<<"$dispatch"
  fi

  sse2=$(function_code "$module" 'stream::(anonymous namespace)::convertToS16Sse2')
  echo "  SSE2 kernel: $(vector_profile <<<"$sse2")"
  if [[ -z "$sse2" ]]; then
    problems+=("no SSE2 kernel")
  elif ! grep -qE '^punpcklbw .*%xmm' <<<"$sse2" || ! grep -qE '^punpckhbw .*%xmm' <<<"$sse2"; then
    problems+=("the SSE2 kernel does not widen with punpcklbw/punpckhbw")
  elif grep -q '%ymm' <<<"$sse2"; then
    problems+=("the SSE2 kernel uses AVX registers")
  fi

  avx2=$(function_code "$module" 'stream::(anonymous namespace)::convertToS16Avx2')
  echo "  AVX2 kernel: $(vector_profile <<<"$avx2")"
  if [[ -z "$avx2" ]]; then
    problems+=("no AVX2 kernel")
  elif ! grep -qE '^vpmovzxbw .*%ymm' <<<"$avx2"; then
    problems+=("the AVX2 kernel does not widen with vpmovzxbw into ymm registers")
  elif ! grep -q '^vzeroupper' <<<"$avx2"; then
    problems+=("the AVX2 kernel does not end with vzeroupper")
  elif grep -E '%ymm' <<<"$avx2" | grep -qE '\(%[er](sp|bp)'; then
    problems+=("the AVX2 kernel moves ymm registers to or from the stack")
  fi

  if [[ ${#problems[@]} -eq 0 ]]; then
    echo "  both kernels as they should be"
  else
    printf '  WRONG: %s\n' "${problems[@]}"
    status=1
  fi
done
exit $status
