// The version a user finds under the DLL's Properties: the build's version
// number in the fixed part and in the texts, with the product's name.
#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"

namespace wine_harness {
namespace {

// A text of the U.S. English, Unicode string table; empty when missing.
std::string versionText(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
  return narrow(static_cast<const wchar_t*>(value));
}

TEST(VersionResource, NamesTheProductAndTheBuildsVersion) {
  Plugin plugin;
  ASSERT_TRUE(plugin.load());
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(plugin.module(), path, MAX_PATH);
  plugin.unload();

  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  ASSERT_NE(size, 0u) << "no version resource";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));

  EXPECT_EQ(versionText(info, L"ProductName"), kProductName);
  EXPECT_EQ(versionText(info, L"ProductVersion"), BRASTOVINA_EXPECTED_VERSION);
  EXPECT_EQ(versionText(info, L"FileVersion"), BRASTOVINA_EXPECTED_VERSION);
  EXPECT_EQ(versionText(info, L"OriginalFilename"), narrow(kPluginFile));

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const std::string product_version = std::to_string(HIWORD(numbers->dwProductVersionMS)) + "." +
                                      std::to_string(LOWORD(numbers->dwProductVersionMS)) + "." +
                                      std::to_string(HIWORD(numbers->dwProductVersionLS));
  EXPECT_EQ(product_version, BRASTOVINA_EXPECTED_VERSION);
  EXPECT_EQ(numbers->dwFileType, static_cast<DWORD>(VFT_DLL));
}

}  // namespace
}  // namespace wine_harness
