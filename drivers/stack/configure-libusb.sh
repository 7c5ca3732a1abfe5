#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Configures libusb for a mingw-w64 host in a fresh copy of its unpacked
# release: bootstrap.sh (autoreconf) writes into the tree it runs in.
# Usage: configure-libusb.sh SOURCE_DIR TREE HOST CC PREFIX
set -euo pipefail
source_dir=$1 tree=$2 host=$3 cc=$4 prefix=$5
rm -rf "$tree"
cp -a "$source_dir" "$tree"
cd "$tree"
./bootstrap.sh
# -static-libgcc: a 32-bit DLL would import libgcc_s_dw2-1.dll otherwise.
./configure --host="$host" CC="$cc" CFLAGS="-O2" LDFLAGS="-static-libgcc" --prefix="$prefix" \
  --enable-shared --disable-static --disable-examples-build --disable-tests-build
