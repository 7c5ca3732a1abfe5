// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// brastovina_version_info: prints what Properties, Details show of each
// file it is given, one "FILE | KEY: VALUE" line per text, or
// "FILE | none" for a file without a version resource.
//
// Usage: brastovina_version_info FILE...
#include <cstdio>
#include <string>

#include "message_boxes.h"
#include "version_info.h"

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string file = wine_harness::narrow(argv[i]);
    const wine_harness::VersionInfo info = wine_harness::readVersionInfo(argv[i]);
    if (!info.present) {
      std::printf("%s | none\n", file.c_str());
      continue;
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"FileDescription", &info.file_description},
        {"FileVersion", &info.file_version},
        {"ProductName", &info.product_name},
        {"ProductVersion", &info.product_version},
        {"OriginalFilename", &info.original_filename},
        {"Comments", &info.comments},
        {"fixed FileVersion", &info.fixed_file_version},
        {"fixed ProductVersion", &info.fixed_product_version}};
    for (const auto& [key, value] : texts) {
      std::printf("%s | %s: %s\n", file.c_str(), key, value->c_str());
    }
  }
  return 0;
}
