#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Installs the Debian packages the build, the tests and the demo need, and
# only those that are missing, so a warm machine pays nothing. Runs as root
# (CI) or through sudo; never asks a question.
set -euo pipefail

# Native build and tests.
native_packages=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev
  libbenchmark-dev valgrind librtlsdr-dev rtl-sdr libusb-1.0-0-dev clang libclang-rt-14-dev
  clang-format-14)
# Stand-in host: WAV writer, FFT and drawing of the spectrum picture.
host_packages=(libsndfile1-dev libfftw3-dev libcairo2-dev)
# Windows DLLs, cross-compiled, and their tests under wine with a virtual display.
windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 xvfb
  x11-utils imagemagick wine32:i386)
# The driver stack built from source (libusb is autotools only), and the
# bundle test's unzip.
windows_packages+=(autoconf automake libtool unzip)

wanted=("${native_packages[@]}" "${host_packages[@]}")
case "${1:-all}" in
  native) ;;
  all) wanted+=("${windows_packages[@]}") ;;
  *) echo "usage: $0 [native|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# 32-bit wine comes from the i386 architecture; added once, and the
# apt-get update below then lists its packages.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
