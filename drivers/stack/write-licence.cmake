# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Writes a library's licence file for the bundle: where the DLL's source
# comes from (the pinned release record), then the source's own licence
# text. Run by the library's install step, once the source is unpacked.
#   cmake -DOUTPUT=... -DCOPYING=... -DDLL=... -DTITLE=... -DHOMEPAGE=... -DTAG=...
#         -DCOMMIT=... -DARCHIVE=... -DSHA256=... -DLICENCE=... -P write-licence.cmake
file(READ ${COPYING} text)
file(WRITE ${OUTPUT}
  "${DLL} in this bundle is ${TITLE},\n"
  "built with mingw-w64 from its release source, unchanged:\n"
  "\n"
  "  project:  ${HOMEPAGE}\n"
  "  release:  tag ${TAG}, commit ${COMMIT}\n"
  "  source:   ${ARCHIVE} (git archive of that tag), SHA-256\n"
  "            ${SHA256}\n"
  "\n"
  "Licence:  ${LICENCE};\n"
  "          its text, the file COPYING of that source, follows.\n"
  "\n"
  "------------------------------------------------------------------------\n"
  "\n"
  "${text}")
