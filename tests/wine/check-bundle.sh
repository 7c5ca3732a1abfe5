#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The bundle as a user gets it: unzipped into an empty folder, it holds the
# plug-in, the driver stack (all of one bitness) and the texts, and the
# Windows host loads the plug-in from there, which finds rtlsdr.dll and
# libusb-1.0.dll beside it. With no dongle attached the plug-in must show
# "No RTL-SDR devices found" and nothing else, and the host end at once
# with its status for a failed InitHW (3). Without libusb-1.0.dll the
# plug-in must not load at all (status 2, no box): so the first run did
# take the bundle's driver stack. With the network edition from network/
# in rtlsdr.dll's place and its server list beside it naming a server that
# is not there, the plug-in must read the list (a bad line named) and show
# "Couldn't open device!" (status 4 for the failed OpenHW). Its SOURCES.txt
# must name the source archive beside the bundle by its SHA-256, and a
# licence for each DLL. The two rtlsdr.dll must tell themselves apart by
# their version resources, as Properties, Details show them: the USB one
# with librtlsdr's version and this build's, the network edition with this
# version and "network edition (rtl_tcp)" in its description.
# Usage: check-bundle.sh RUN_IN_WINE win64|win32 OBJDUMP BOX_WATCH HOST VERSION_INFO BUNDLE
#        VERSION RTLSDR_VERSION
set -euo pipefail
runner=$1 arch=$2 objdump=$3 watch=$4 host=$5 version_info=$6 bundle=$7 version=$8 rtlsdr_version=$9

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$bundle" ] || { echo "FAIL: $bundle is missing (make dist writes it)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/brastovina-bundle.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder=$work/unzipped
mkdir "$folder"
unzip -q "$bundle" -d "$folder"

expected="Brastovinaradio-LICENSE.txt Brastovinaradio-install.txt ExtIO_Brastovinaradio.dll SOURCES.txt"
expected+=" libusb-1.0.dll libusb-LICENSE.txt network network/rtlsdr-servers.txt network/rtlsdr.dll"
expected+=" rtlsdr-LICENSE.txt rtlsdr.dll"
files=$(cd "$folder" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | xargs)
[ "$files" = "$expected" ] || fail "the bundle holds: $files"

case "$arch" in win64) format=pei-x86-64 ;; win32) format=pei-i386 ;; esac
for dll in ExtIO_Brastovinaradio.dll rtlsdr.dll libusb-1.0.dll network/rtlsdr.dll; do
  [ -f "$folder/$dll" ] || continue
  "$objdump" -f "$folder/$dll" | grep -q "file format $format\$" || fail "$dll is not $format"
done

sources=$(tr -d '\r' <"$folder/SOURCES.txt" 2>/dev/null || true)
archive=$(sed -n 's/^ *file: *//p' <<<"$sources")
archive_sha256=$(sed -n 's/^ *SHA-256: *//p' <<<"$sources")
if [ -z "$archive" ] || [ ! -f "$(dirname "$bundle")/$archive" ]; then
  fail "SOURCES.txt names no source archive beside the bundle (\"$archive\")"
elif [ "$(sha256sum <"$(dirname "$bundle")/$archive" | cut -d' ' -f1)" != "$archive_sha256" ]; then
  fail "$archive beside the bundle is not the one SOURCES.txt names (SHA-256 $archive_sha256)"
else
  # The archive's own SOURCES.txt lists the driver stack's tarballs by
  # their SHA-256, and they are in it.
  source=$work/source
  unzip -q "$(dirname "$bundle")/$archive" -d "$source"
  listed=$(cat "$source"/*/SOURCES.txt 2>/dev/null || true)
  tarballs=("$source"/*/drivers/stack/third_party/driver-sources/*.tar.gz)
  [ ${#tarballs[@]} -eq 2 ] || fail "$archive holds ${#tarballs[@]} driver tarballs, not 2"
  for tarball in "${tarballs[@]}"; do
    grep -q "SHA-256 $(sha256sum <"$tarball" | cut -d' ' -f1)" <<<"$listed" ||
      fail "$archive's SOURCES.txt does not list ${tarball##*/} by its SHA-256"
  done
fi
for licence in "ExtIO_Brastovinaradio.dll GPL-2.0-or-later Brastovinaradio-LICENSE.txt" \
  "rtlsdr.dll GPL-2.0-or-later rtlsdr-LICENSE.txt" "libusb-1.0.dll LGPL-2.1-or-later libusb-LICENSE.txt" \
  'network\\rtlsdr.dll GPL-2.0-or-later Brastovinaradio-LICENSE.txt'; do
  grep -Eq "^  ${licence// / +}\$" <<<"$sources" || fail "SOURCES.txt does not give: $licence"
done

(cd "$folder" && "$runner" "$arch" "$version_info" ExtIO_Brastovinaradio.dll rtlsdr.dll 'network\rtlsdr.dll') 2>&1 |
  tr -d '\r' >"$work/versions.log" || true
sed 's/^/  | /' "$work/versions.log"
# version_of FILE KEY: the text Properties, Details show.
version_of() {
  head="$1 | $2: " awk 'index($0, ENVIRON["head"]) == 1 { print substr($0, length(ENVIRON["head"]) + 1) }' \
    "$work/versions.log"
}
[ "$(version_of ExtIO_Brastovinaradio.dll FileVersion)" = "$version" ] ||
  fail "the plug-in's FileVersion is not $version"
[ "$(version_of rtlsdr.dll FileVersion)" = "$rtlsdr_version" ] ||
  fail "rtlsdr.dll's FileVersion is not librtlsdr's $rtlsdr_version"
[[ "$(version_of rtlsdr.dll ProductVersion)" == *"Brastovinaradio $version build"* ]] ||
  fail "rtlsdr.dll's ProductVersion does not name this build, Brastovinaradio $version"
[[ "$(version_of rtlsdr.dll FileDescription)" == *"USB"* ]] || fail "rtlsdr.dll's FileDescription does not say USB"
[ "$(version_of 'network\rtlsdr.dll' FileVersion)" = "$version" ] ||
  fail "network\\rtlsdr.dll's FileVersion is not $version"
[[ "$(version_of 'network\rtlsdr.dll' FileDescription)" == *"network edition (rtl_tcp)"* ]] ||
  fail "network\\rtlsdr.dll's FileDescription does not say \"network edition (rtl_tcp)\""

# The host runs under the box watcher, which prints every box and the
# host's exit status and stops a host that hangs.
run_host() {
  local plugin="Z:${folder//\//\\}\\ExtIO_Brastovinaradio.dll"
  # Windows programs end their lines with CR LF.
  "$runner" "$arch" "$watch" 60 "$host" --plugin "$plugin" 2>&1 | tr -d '\r' >"$work/run.log" || true
  sed 's/^/  | /' "$work/run.log"
}
boxes() { grep '^box: ' "$work/run.log" || true; }
exit_line() { grep '^exit: \|^timeout: ' "$work/run.log" | tail -n 1; }

echo "run 1: the bundle as unzipped"
run_host
[ "$(boxes)" = "box: Brastovinaradio | No RTL-SDR devices found | owner=0 ok-only=1 topmost=1 foreground=1" ] ||
  fail "expected exactly the box \"No RTL-SDR devices found\", saw: $(boxes)"
[ "$(exit_line)" = "exit: 3" ] || fail "expected the host's status for a failed InitHW (exit: 3), got: $(exit_line)"

echo "run 2: without libusb-1.0.dll"
rm "$folder/libusb-1.0.dll"
run_host
[ -z "$(boxes)" ] || fail "expected no box, saw: $(boxes)"
[ "$(exit_line)" = "exit: 2" ] || fail "expected the plug-in not to load (exit: 2), got: $(exit_line)"

echo "run 3: the network edition, its server not there"
cp "$folder/network/rtlsdr.dll" "$folder/rtlsdr.dll"
# Port 9 (discard) has no listener: the connection is refused at once.
printf '# nothing listens there\r\n127.0.0.1:9\r\nattic\r\n' >"$folder/rtlsdr-servers.txt"
run_host
grep -q 'line 3: "attic" is not host:port, skipped' "$work/run.log" ||
  fail "the server list beside rtlsdr.dll was not read"
[ "$(boxes)" = "box: Brastovinaradio | Couldn't open device! | owner=0 ok-only=1 topmost=1 foreground=1" ] ||
  fail "expected exactly the box \"Couldn't open device!\", saw: $(boxes)"
[ "$(exit_line)" = "exit: 4" ] || fail "expected the host's status for a failed OpenHW (exit: 4), got: $(exit_line)"

[ $failures -eq 0 ] && echo "PASS" || exit 1
