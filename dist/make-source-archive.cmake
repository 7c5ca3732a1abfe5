# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Brastovinaradio authors
# Writes the corresponding source of the bundles: one zip holding this
# project's tree as it was built, its driver stack's release tarballs
# (drivers/stack/third_party/driver-sources/) among it, and a SOURCES.txt
# at its top that says what the tree is.
#
# The tree is what git shows in a checkout: the files it tracks, as they
# are in the working tree, and those it does not track but does not
# ignore, so that a build with uncommitted changes is shipped with the
# source it was built from; SOURCES.txt then says so beside the commit.
# Outside a git checkout (an unpacked source archive, a copy) it is every
# file of the folder but build/, .git/ and any build folder in it.
#
# Both architectures' builds run this at once under `make dist`: a lock
# keeps them apart, and the zip is rewritten only when the files in it
# have changed, so both bundles name the same archive with the same hash.
#
#   cmake -DSOURCE_DIR=... -DARCHIVE=.../NAME.zip -DSTAGE=... -DPRODUCT=... -DVERSION=...
#         [-DGIT=git]
#         -P make-source-archive.cmake
cmake_minimum_required(VERSION 3.20)
include(${SOURCE_DIR}/drivers/stack/releases.cmake)

get_filename_component(name "${ARCHIVE}" NAME_WLE)
get_filename_component(folder "${ARCHIVE}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(LOCK "${folder}/.${name}.lock" GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "could not lock ${folder}/.${name}.lock: ${locked}")
endif()

function(git_output variable)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" -c core.quotePath=off ${ARGN}
    OUTPUT_VARIABLE output RESULT_VARIABLE result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    set(output "")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()

set(top "")
if(GIT)
  git_output(top rev-parse --show-toplevel)
endif()
get_filename_component(source_real "${SOURCE_DIR}" REALPATH)
if(top)
  get_filename_component(top "${top}" REALPATH)
endif()

if(top STREQUAL source_real)
  set(ENV{TZ} UTC)
  git_output(commit rev-parse HEAD)
  git_output(changes status --porcelain)
  git_output(date log -1 --format=%cd "--date=format-local:%Y-%m-%d %H:%M:%S")
  git_output(listing ls-files --cached --others --exclude-standard)
  string(REPLACE "\n" ";" candidates "${listing}")
  if(changes)
    set(tree "git commit ${commit}, with the changes in the working tree\n  that were not yet committed when it was built")
  else()
    set(tree "git commit ${commit}, unchanged")
  endif()
else()
  file(GLOB_RECURSE candidates LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
  file(GLOB_RECURSE caches RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/CMakeCache.txt")
  list(FILTER candidates EXCLUDE REGEX "^(build|\\.git)/")
  foreach(cache ${caches})
    get_filename_component(build_folder "${cache}" DIRECTORY)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" build_folder "${build_folder}")
    list(FILTER candidates EXCLUDE REGEX "^${build_folder}/")
  endforeach()
  string(TIMESTAMP date "%Y-%m-%d %H:%M:%S" UTC)
  set(tree "a folder that is not a git checkout, as it was\n  when it was built")
endif()

# SOURCES.txt at the top is this script's; one left from an unpacked
# archive is written anew.
list(REMOVE_ITEM candidates SOURCES.txt)
list(SORT candidates)
set(files "")
set(manifest "${tree}\n")
foreach(file ${candidates})
  if(EXISTS "${SOURCE_DIR}/${file}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${file}")
    file(SHA256 "${SOURCE_DIR}/${file}" hash)
    string(APPEND manifest "${hash}  ${file}\n")
    list(APPEND files "${file}")
  endif()
endforeach()

# The release tarballs must be the pinned ones: they are what the DLLs in
# the bundles were built from.
set(driver_lines "")
foreach(library ${BRASTOVINA_DRIVER_LIBRARIES})
  set(tarball drivers/stack/third_party/driver-sources/${${library}_file})
  if(NOT "${tarball}" IN_LIST files)
    message(FATAL_ERROR "${tarball} is missing from the source tree")
  endif()
  file(SHA256 "${SOURCE_DIR}/${tarball}" hash)
  if(NOT hash STREQUAL ${library}_sha256)
    message(FATAL_ERROR "${tarball} is not the pinned release (SHA-256 ${hash})")
  endif()
  string(APPEND driver_lines
    "  ${tarball}\n"
    "      ${${library}_title}, the source of ${${library}_dll}\n"
    "      tag ${${library}_tag}, commit ${${library}_commit}\n"
    "      SHA-256 ${hash}\n"
    "      licence ${${library}_spdx} (COPYING in the tarball)\n")
endforeach()

# The manifest ends with the archive's own SHA-256, so an archive changed
# since is written anew too.
set(manifest_file "${folder}/.${name}.manifest")
if(EXISTS "${ARCHIVE}" AND EXISTS "${manifest_file}")
  file(READ "${manifest_file}" previous)
  file(SHA256 "${ARCHIVE}" archive_hash)
  if(previous STREQUAL "${manifest}${archive_hash}\n")
    return()
  endif()
endif()

set(root "${STAGE}/${name}")
file(REMOVE_RECURSE "${STAGE}")
foreach(file ${files})
  get_filename_component(subfolder "${file}" DIRECTORY)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${root}/${subfolder}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/source-archive.txt.in "${root}/SOURCES.txt" @ONLY)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${ARCHIVE}.part" --format=zip "--mtime=${date} UTC"
  -- "${name}" WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${ARCHIVE}.part")
  message(FATAL_ERROR "could not write ${ARCHIVE}")
endif()
file(RENAME "${ARCHIVE}.part" "${ARCHIVE}")
file(SHA256 "${ARCHIVE}" archive_hash)
file(WRITE "${manifest_file}" "${manifest}${archive_hash}\n")
list(LENGTH files count)
message(STATUS "Source archive ${ARCHIVE}: ${count} files, ${tree}")
