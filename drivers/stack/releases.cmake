# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# The driver stack's two pinned releases, one record per library: the
# build of the DLLs, their licence files in the bundle and the source
# archive beside it all read them from here.
set(BRASTOVINA_DRIVER_LIBRARIES libusb rtlsdr)

set(libusb_version 1.0.30)
set(libusb_title "libusb ${libusb_version}")
set(libusb_homepage https://github.com/libusb/libusb)
set(libusb_tag v${libusb_version})
set(libusb_commit 87a55632db62c9bdc58cd31d3ccfa673f1bb017f)
set(libusb_file libusb-${libusb_version}.tar.gz)
set(libusb_sha256 977d042b25a7ee7c18d2646ed39169f764bdcf48e128ec5620d68e981f5a32f1)
set(libusb_dll libusb-1.0.dll)
set(libusb_spdx LGPL-2.1-or-later)
set(libusb_licence "GNU Lesser General Public License, version 2.1 or any later version (LGPL-2.1-or-later)")

set(rtlsdr_version 2.0.2)
set(rtlsdr_title "librtlsdr ${rtlsdr_version} (osmocom rtl-sdr)")
set(rtlsdr_homepage https://github.com/osmocom/rtl-sdr)
set(rtlsdr_tag v${rtlsdr_version})
set(rtlsdr_commit 619ac3186ea0ffc092615e1f59f7397e5e6f668c)
set(rtlsdr_file rtl-sdr-${rtlsdr_version}.tar.gz)
set(rtlsdr_sha256 8f0f5305aedc3781c51132a0517a1ff99109cb8c79e1cee5b651651287685cd1)
set(rtlsdr_dll rtlsdr.dll)
set(rtlsdr_spdx GPL-2.0-or-later)
set(rtlsdr_licence "GNU General Public License, version 2 or any later version (GPL-2.0-or-later)")
