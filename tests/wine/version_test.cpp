// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The version a user finds under the DLL's Properties: the build's version
// number in the fixed part and in the texts, with the product's name.
#include <windows.h>

#include <string>

#include "harness.h"
#include "version_info.h"

namespace wine_harness {
namespace {

TEST(VersionResource, NamesTheProductAndTheBuildsVersion) {
  Plugin plugin;
  ASSERT_TRUE(plugin.load());
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(plugin.module(), path, MAX_PATH);
  plugin.unload();

  const VersionInfo info = readVersionInfo(path);
  ASSERT_TRUE(info.present) << "no version resource";
  EXPECT_EQ(info.product_name, kProductName);
  EXPECT_EQ(info.product_version, BRASTOVINA_EXPECTED_VERSION);
  EXPECT_EQ(info.file_version, BRASTOVINA_EXPECTED_VERSION);
  EXPECT_EQ(info.original_filename, narrow(kPluginFile));
  EXPECT_EQ(info.fixed_product_version, BRASTOVINA_EXPECTED_VERSION ".0");
  EXPECT_EQ(info.fixed_file_version, BRASTOVINA_EXPECTED_VERSION ".0");
  EXPECT_EQ(info.file_type, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
}  // namespace wine_harness
