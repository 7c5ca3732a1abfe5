# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Stages the bundle's files under the names a user finds them by and zips
# them. The DLLs go without their symbols and debug sections (a third of
# their size; the build tree keeps them for debugging and disassembly).
# SOURCES.txt gets the SHA-256 of the source archive it names. Texts get
# Windows line ends, for any editor there. The zip is written beside its
# final name and renamed when whole.
#   cmake -DPLUGIN=... -DRTLSDR=... -DLIBUSB=... -DREMOTE=... -DGUIDE=... -DSOURCES=...
#         -DSOURCE_ARCHIVE=... -DLICENSE=... -DRTLSDR_LICENSE=... -DLIBUSB_LICENSE=...
#         -DSERVERS=... -DSTRIP=... -DSTAGE=... -DBUNDLE=...
#         -P make-bundle.cmake
set(binaries
  "${PLUGIN}" ExtIO_Brastovinaradio.dll
  "${RTLSDR}" rtlsdr.dll
  "${LIBUSB}" libusb-1.0.dll
  "${REMOTE}" network/rtlsdr.dll)
if(NOT EXISTS "${SOURCE_ARCHIVE}")
  message(FATAL_ERROR "${SOURCE_ARCHIVE} is missing: the bundle names it as its source")
endif()
file(SHA256 "${SOURCE_ARCHIVE}" SOURCE_ARCHIVE_SHA256)
set(sources "${STAGE}.sources.txt")
configure_file("${SOURCES}" "${sources}" @ONLY)

set(texts
  "${GUIDE}" Brastovinaradio-install.txt
  "${sources}" SOURCES.txt
  "${LICENSE}" Brastovinaradio-LICENSE.txt
  "${RTLSDR_LICENSE}" rtlsdr-LICENSE.txt
  "${LIBUSB_LICENSE}" libusb-LICENSE.txt
  "${SERVERS}" network/rtlsdr-servers.txt)

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}" "${STAGE}/network")
set(names "")
while(binaries)
  list(POP_FRONT binaries source name)
  file(COPY_FILE "${source}" "${STAGE}/${name}")
  execute_process(COMMAND "${STRIP}" --strip-all "${STAGE}/${name}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${name}")
  endif()
  list(APPEND names ${name})
endwhile()
while(texts)
  list(POP_FRONT texts source name)
  file(READ "${source}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${STAGE}/${name}" "${text}")
  list(APPEND names ${name})
endwhile()

get_filename_component(folder "${BUNDLE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${BUNDLE}.part" --format=zip -- ${names}
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${BUNDLE}.part")
  message(FATAL_ERROR "could not write ${BUNDLE}")
endif()
file(RENAME "${BUNDLE}.part" "${BUNDLE}")
