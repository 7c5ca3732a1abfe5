// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A DLL's version resource as Windows shows it under Properties, Details:
// read from the file with the version API, for the scenario that checks
// the plug-in's and for brastovina_version_info, which prints a bundle's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wine_harness {

struct VersionInfo {
  bool present = false;  // false when the file has no version resource
  std::string file_description;
  std::string file_version;
  std::string product_name;
  std::string product_version;
  std::string original_filename;
  std::string comments;
  std::string fixed_file_version;     // the numbers, "a.b.c.d"
  std::string fixed_product_version;  // the numbers, "a.b.c.d"
  DWORD file_type = 0;
};

// `file` may be relative to the current folder.
VersionInfo readVersionInfo(const std::wstring& file);

}  // namespace wine_harness
