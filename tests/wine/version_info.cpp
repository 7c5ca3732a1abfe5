// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Reading a DLL's version resource; see version_info.h.
#include "version_info.h"

namespace wine_harness {
namespace {

// A text of the U.S. English, Unicode string table; empty when missing.
std::string versionText(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
  const auto* text = static_cast<const wchar_t*>(value);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

std::string numbers(DWORD most, DWORD least) {
  return std::to_string(HIWORD(most)) + "." + std::to_string(LOWORD(most)) + "." +
         std::to_string(HIWORD(least)) + "." + std::to_string(LOWORD(least));
}

}  // namespace

VersionInfo readVersionInfo(const std::wstring& file) {
  VersionInfo result;
  // A bare name would be looked for as a DLL is, the program's folder
  // first, not in the current one.
  wchar_t path[MAX_PATH] = {};
  if (GetFullPathNameW(file.c_str(), MAX_PATH, path, nullptr) == 0) return result;
  const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
  if (size == 0) return result;
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(path, 0, size, info.data())) return result;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return result;
  const auto* values = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  result.present = true;
  result.fixed_file_version = numbers(values->dwFileVersionMS, values->dwFileVersionLS);
  result.fixed_product_version = numbers(values->dwProductVersionMS, values->dwProductVersionLS);
  result.file_type = values->dwFileType;
  result.file_description = versionText(info, L"FileDescription");
  result.file_version = versionText(info, L"FileVersion");
  result.product_name = versionText(info, L"ProductName");
  result.product_version = versionText(info, L"ProductVersion");
  result.original_filename = versionText(info, L"OriginalFilename");
  result.comments = versionText(info, L"Comments");
  return result;
}

}  // namespace wine_harness
